// The web site's copy and the new year when the bills are on a database server: a real
// PostgreSQL cluster, a real FTP server and real extract files.
#include "bills/bill_table_copy.h"
#include "db/database_connection.h"
#include "test_cli.h"
#include "test_extract.h"
#include "transfer/extract_upload.h"
#include "transfer/new_year_download.h"
#include "transfer_fixture.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace pavlon::test {
namespace {

// The year of the bills being kept; it has to agree with kKeptTable and with the name Archive
// spells out.
constexpr int kYear = 2026;
// Lower case, since PostgreSQL folds unquoted names and pg_tables is searched by this exact name.
const std::string kKeptTable = "arlmyr_2026";

// Decides how RowsQuery renders a column, so both databases print the same text for the same cell.
enum class Kind { kText, kWhole, kAmount };
struct Column {
  const char* name;
  Kind kind;
};
// The bill table's columns as the fixtures define them.
const std::vector<Column> kColumns = {
    {"SblPrt", Kind::kText},    {"Bill_No", Kind::kWhole},   {"Addr_No", Kind::kText},    {"Addr_Name", Kind::kText},
    {"Paid_Date", Kind::kText}, {"TotalTax", Kind::kAmount}, {"Own1", Kind::kText},       {"BillAmt", Kind::kAmount},
    {"TaxYr", Kind::kText},     {"DescCode", Kind::kText},   {"SchoolCode", Kind::kText}, {"Credit", Kind::kAmount},
    {"FileKey", Kind::kText},   {"Penalty", Kind::kAmount},  {"Paid_Flag", Kind::kText},  {"Post_Date", Kind::kText},
    {"Teller", Kind::kText},    {"CashAmt", Kind::kAmount},  {"CreditNo", Kind::kText},   {"BalDue", Kind::kAmount},
    {"DueDate", Kind::kText},   {"PayDue1", Kind::kAmount},  {"DueDate1", Kind::kText},   {"PayDue2", Kind::kAmount},
    {"DueDate2", Kind::kText},  {"Fees", Kind::kAmount}};

// Every row of a bill table as one line of text, in bill-number order: amounts to the cent,
// texts exactly, NULL as <null>. The same text from either database means the same cells.
std::string RowsQuery(bool postgres, const std::string& table = "ARLMYR") {
  // Builds one text cell per column and concatenates them with '|' into a single value per row.
  std::string cells;
  for (const Column& column : kColumns) {
    const std::string name = column.name;
    std::string cell;
    switch (column.kind) {
      case Kind::kText: cell = name; break;
      // The whole number is cast to text so it can be concatenated.
      case Kind::kWhole: cell = "CAST(" + name + " AS TEXT)"; break;
      case Kind::kAmount:
        // Amounts go to two decimals on both sides: 0.1 becomes "0.10" through NUMERIC(12,2) in
        // PostgreSQL and through printf('%.2f') in SQLite. The CASE keeps a NULL amount NULL, so
        // it becomes <null> below rather than a number.
        cell = postgres ? "CAST(CAST(" + name + " AS NUMERIC(12,2)) AS TEXT)"
                        : "CASE WHEN " + name + " IS NULL THEN NULL ELSE printf('%.2f', " + name + ") END";
        break;
    }
    // COALESCE is needed because a single NULL would make the whole || chain NULL in either
    // database. With it, the first server bill reads "1.00-1-1|1|<null>|O'Brien Rd|...", and a
    // blank text stays distinct from a missing one.
    cells += (cells.empty() ? "" : " || '|' || ") + ("COALESCE(" + cell + ", '<null>')");
  }
  // Ordered by Bill_No so the rows from both databases line up for a plain string comparison.
  return "SELECT " + cells + " FROM " + table + " ORDER BY Bill_No";
}

std::string SqliteRows(const QString& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Opened read-only, so reading the local extract cannot change the bytes the upload test
  // compares afterwards.
  EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // Failures are recorded but not fatal; a statement that failed to prepare yields an empty string
  // here.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // Rows are joined by newlines, and a NULL in the single selected column reads as <null>.
    rows += (rows.empty() ? "" : "\n") + std::string(text != nullptr ? text : "<null>");
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

void ExecSqlite(const QString& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it is missing, which WriteTemplate relies on after removing
  // it.
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* error = nullptr;
  // sqlite3_exec runs every semicolon-separated statement in turn, so one call can create tables
  // and insert rows.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// The web site's template: the bill table, its index and a table of the site's own.
void WriteTemplate(const QString& path, const std::string& rows) {
  // Removed first so the template is built in a fresh database rather than added to an old one.
  QFile::remove(path);
  // The SiteNotes table, with one row holding 'kept', lets the upload test check that the copy
  // sent keeps tables other than the bills. rows may be empty, which leaves the bill table empty.
  ExecSqlite(path, BillTableDefinition(false) + "; CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No);" +
                       "CREATE TABLE SiteNotes (Id INTEGER, Note TEXT); INSERT INTO SiteNotes VALUES (1, 'kept');" +
                       rows);
}

// Bills with the cells that go wrong in a copy: cents, NULLs, quotes, non-ASCII and blank texts.
const char* const kServerBills =
    "INSERT INTO ARLMYR (SblPrt, Bill_No, Addr_Name, Own1, BillAmt, TotalTax, Paid_Flag, Paid_Date, BalDue, "
    "PayDue1, Fees, Credit, Teller, DueDate) VALUES "
    "('1.00-1-1', 1, 'O''Brien Rd', 'Zoë Ñúñez', 0.10, 0.10, 'P', '03/01/2026', NULL, NULL, 0.00, 0.00, 'LC', '  '),"
    "('1.00-1-2', 2, '', '  ', 1234567.89, NULL, ' ', NULL, 99.99, 50.01, NULL, 0.05, ' ', NULL),"
    "(NULL, 3, 'Main St', 'Owner', 100.00, 0.00, NULL, '', 100.00, 0.00, 12.34, NULL, NULL, '04/30/26');";

class ServerBills : public TransferTest {
 protected:
  // Skips the test when no PostgreSQL server is available; otherwise each test gets its own
  // TestPostgres.
  void SetUp() override {
    std::string reason;
    if (!TestPostgres::Available(&reason)) GTEST_SKIP() << "no PostgreSQL server: " << reason;
    TransferTest::SetUp();
    server_ = std::make_unique<TestPostgres>();
    // A year table left over from an earlier test or run would otherwise make the keep-as-year
    // step refuse, as the "year kept already" case shows.
    server_->Exec("DROP TABLE IF EXISTS " + kKeptTable);
  }
  QString Extract() const { return PavlonFile(kExtractName); }
  QString Server() const { return server_->ConnectionString(); }
  std::string ServerRows(const std::string& table = "ARLMYR") const { return server_->Query(RowsQuery(true, table)); }

  std::unique_ptr<TestPostgres> server_;
};

TEST_F(ServerBills, UploadSendsTheServersBillsInACopyOfTheExtract) {
  server_->RunScript(kServerBills);
  // The template's one stale bill must not reach the web site; the copy sent carries the server's
  // three bills instead.
  WriteTemplate(Extract(), "INSERT INTO ARLMYR (Bill_No, SblPrt, BillAmt, Paid_Flag) VALUES (1, 'stale', 5, ' ');");
  const QByteArray localBefore = *ReadFile(Extract());

  const TransferResult result =
      UploadExtract({Account(account::kWriter), kExtractName, Extract(), Server()}, FastOptions());

  ASSERT_TRUE(result.Ok()) << result.text.toStdString();
  const QString sent = UploadHome() + u'/' + kExtractName;
  // The copy sent must hold exactly the server's rows, compared cell by cell through the same
  // rendering.
  EXPECT_EQ(SqliteRows(sent, RowsQuery(false)), ServerRows());
  EXPECT_EQ(SqliteRows(sent, "SELECT Note FROM SiteNotes"), "kept");
  // The bill table's definition in the copy sent must match the template's, so the server's rows
  // go into the site's own schema.
  EXPECT_EQ(SqliteRows(sent, "SELECT sql FROM sqlite_master WHERE name = 'ARLMYR'"),
            SqliteRows(Extract(), "SELECT sql FROM sqlite_master WHERE name = 'ARLMYR'"));
  EXPECT_EQ(*ReadFile(Extract()), localBefore) << "the local extract is never changed";
  // No snapshot file may be left beside the local extract after the upload.
  EXPECT_FALSE(QFile::exists(Extract() + QStringLiteral(".snapshot")));
  // section(u' ', 0, 3) keeps the first four space-separated words, here "3 bills from Server:",
  // and drops the rest.
  EXPECT_EQ(result.bills.section(u' ', 0, 3).toStdString(), "3 bills from Server:");
  EXPECT_TRUE(result.text.contains(QStringLiteral(" as of "))) << result.text.toStdString();
}

// Each failure before the send leaves the web site's copy as it was and says so.
TEST_F(ServerBills, UploadThatCannotReadTheServerSendsNothing) {
  server_->RunScript(kServerBills);
  WriteTemplate(Extract(), "");
  const QString sent = UploadHome() + u'/' + kExtractName;
  // Marker content, so any overwrite of the web site's copy shows.
  WriteFile(sent, "the web site's copy");
  struct Case {
    const char* label;
    QString source;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {"no bill table", Server(), "relation \"arlmyr\" does not exist"},
      {"unreachable", QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=/nonexistent;Port=1;Database=x;UID=x"),
       "cannot connect"},
  };
  // The rename makes the first case fail with relation "arlmyr" does not exist, in lower case as
  // PostgreSQL folds it. The loop only uses EXPECT checks, so the rename back after the loop is
  // always reached.
  server_->Exec("ALTER TABLE ARLMYR RENAME TO arlmyr_elsewhere");
  for (const Case& c : cases) {
    const TransferResult result =
        UploadExtract({Account(account::kWriter), kExtractName, Extract(), c.source}, FastOptions());
    EXPECT_FALSE(result.Ok()) << c.label;
    EXPECT_EQ(result.error, FtpError::kDataSource) << c.label;
    EXPECT_TRUE(result.text.contains(QString::fromLatin1(c.mentions))) << c.label << ": " << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("Nothing on the server was changed"))) << c.label;
    EXPECT_EQ(*ReadFile(sent), "the web site's copy") << c.label;
    // Only the marker file may be in the upload home, so nothing staged was left.
    EXPECT_EQ(QDir(UploadHome()).entryList(QDir::Files).size(), 1) << c.label;
  }
  server_->Exec("ALTER TABLE arlmyr_elsewhere RENAME TO ARLMYR");
}

// A posting committed while the snapshot is read, to a bill already read and one not yet read,
// is wholly out of the snapshot: it holds the table as it was when the read began.
TEST_F(ServerBills, PostingCommittedDuringTheSnapshotIsWhollyOut) {
  constexpr int kBills = 25000;  // more than one fetch and more than one progress report
  // Inserts bill numbers 1 to 25000, each with SblPrt 'S' followed by its number.
  server_->Exec(
      "INSERT INTO ARLMYR (SblPrt, Bill_No, BillAmt, Paid_Flag) SELECT 'S' || n, n, 100.00, ' ' "
      "FROM generate_series(1, " +
      std::to_string(kBills) + ") AS n");
  WriteTemplate(Extract(), "");
  DatabaseConnection connection;
  ASSERT_EQ(connection.Connect(Server()).Error().message, QString());
  bool posted = false;

  // The progress callback posts only once, at the first report. It updates bill 1, which has been
  // read by then, and the last bill, which has not; both must come out unpaid in the snapshot.
  const ServerSnapshot snapshot = WriteServerSnapshot(connection.Database(), Extract(), [&](qint64) {
    if (posted) return;
    server_->Exec("UPDATE ARLMYR SET Paid_Flag = 'P', TotalTax = 100.00 WHERE Bill_No IN (1, " +
                  std::to_string(kBills) + ")");
    posted = true;
  });

  // Without a progress report the posting never ran, and the test would prove nothing.
  ASSERT_TRUE(posted);
  EXPECT_EQ(snapshot.rows, kBills);
  // The server has both bills paid, yet the snapshot has none of them and all 25000 rows.
  EXPECT_EQ(server_->Count("Paid_Flag = 'P'"), 2);
  EXPECT_EQ(SqliteRows(Extract(), "SELECT count(*) FROM ARLMYR WHERE Paid_Flag = 'P'"), "0");
  EXPECT_EQ(SqliteRows(Extract(), "SELECT count(*) FROM ARLMYR"), std::to_string(kBills));
}

// The new year's extract, offered on the FTP server, with bills of the new year.
const char* const kNewYearBills =
    "INSERT INTO ARLMYR (SblPrt, Bill_No, Own1, BillAmt, TaxYr, Paid_Flag, BalDue) VALUES "
    "('2.00-1-1', 101, 'A long owner name of the new year', 321.09, '2027', ' ', NULL),"
    "('2.00-1-2', 102, NULL, 0.01, '2027', ' ', 0.01);";

class NewYearOnServer : public ServerBills {
 protected:
  void SetUp() override {
    ServerBills::SetUp();
    // ServerBills::SetUp may have skipped, and GTEST_SKIP only returns from that function. This
    // check stops the rest of set-up from using a null server_.
    if (IsSkipped()) return;
    server_->RunScript(kServerBills);
    // The server's rows before the fetch, compared afterwards with the kept year table or with the
    // server after a refused load.
    oldServerRows_ = ServerRows();
    WriteTemplate(Extract(), "");
    oldExtract_ = *ReadFile(Extract());
    QDir().mkpath(DownloadHome() + QStringLiteral("/Data"));
    // The new year's copy is placed in the FTP server's Data folder, where the download fetches
    // it.
    const QString offered = ServerDataFile(kExtractName);
    WriteTemplate(offered, kNewYearBills);
    newExtract_ = *ReadFile(offered);
  }
  TransferResult FetchNewYear() const {
    // Uses the fetcher account and passes Server(), so the new bills are loaded into PostgreSQL.
    return DownloadNewYear({Account(account::kFetcher), kExtractName, Extract(), kYear, Server()}, FastOptions());
  }
  // Spelled out rather than computed, so it has to follow kYear.
  QString Archive() const { return PavlonFile(QStringLiteral("TaxInfoVellmark-2026.mdb")); }

  std::string oldServerRows_;
  QByteArray oldExtract_;
  QByteArray newExtract_;
};

TEST_F(NewYearOnServer, LoadsTheNewBillsAndKeepsTheOldOnesByYear) {
  const TransferResult result = FetchNewYear();

  ASSERT_TRUE(result.Ok()) << result.text.toStdString();
  // The server now holds the bills of the file that remains in the server's Data folder after the
  // fetch, under the name this line gives.
  EXPECT_EQ(ServerRows(), SqliteRows(ServerDataFile(QStringLiteral("TaxInfoVellmark.orvel")), RowsQuery(false)));
  EXPECT_EQ(server_->Count(), 2);
  // The previous three bills are kept, unchanged, in arlmyr_2026.
  EXPECT_EQ(ServerRows(kKeptTable), oldServerRows_);
  EXPECT_EQ(*ReadFile(Extract()), newExtract_);
  EXPECT_EQ(*ReadFile(Archive()), oldExtract_);
  EXPECT_TRUE(result.text.contains(QStringLiteral("2 bills loaded into"))) << result.text.toStdString();
  EXPECT_TRUE(result.text.contains(QStringLiteral("previous 3 kept in arlmyr_2026"))) << result.text.toStdString();
}

// The server refuses the load part-way (an owner name too long for its column there), or the
// year's table is taken already: the server's tables, the local files and the offered copy stay.
TEST_F(NewYearOnServer, RefusedLoadLeavesEverythingAsItWas) {
  struct Case {
    const char* label;
    std::string prepare;
    std::string undo;
    const char* mentions;
  };
  // The new year's long owner name is 33 characters, more than VARCHAR(12) allows, so the load
  // fails part-way. The second case makes the year's table exist before the fetch.
  const std::vector<Case> cases = {
      {"column too narrow", "ALTER TABLE ARLMYR ALTER COLUMN Own1 TYPE VARCHAR(12)",
       "ALTER TABLE ARLMYR ALTER COLUMN Own1 TYPE VARCHAR(40)", "value too long"},
      {"year kept already", "CREATE TABLE " + kKeptTable + " (Bill_No BIGINT)", "DROP TABLE " + kKeptTable,
       "Cannot keep the server's bills in a table arlmyr_2026"},
  };
  for (const Case& c : cases) {
    server_->Exec(c.prepare);
    // Counted before each case, since the second case creates the table itself; the check after
    // the fetch compares with 1 there and with 0 in the first case.
    const std::string keptBefore =
        server_->Query("SELECT count(*) FROM pg_tables WHERE tablename = '" + kKeptTable + "'");

    const TransferResult result = FetchNewYear();

    EXPECT_FALSE(result.Ok()) << c.label;
    EXPECT_EQ(result.error, FtpError::kDataSource) << c.label;
    EXPECT_TRUE(result.text.contains(QString::fromLatin1(c.mentions))) << c.label << ": " << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("are as they were")))
        << c.label << ": " << result.text.toStdString();
    EXPECT_EQ(ServerRows(), oldServerRows_) << c.label;
    EXPECT_EQ(server_->Query("SELECT count(*) FROM pg_tables WHERE tablename = '" + kKeptTable + "'"), keptBefore)
        << c.label;
    EXPECT_EQ(*ReadFile(Extract()), oldExtract_) << c.label;
    // No archive may be made when the load is refused.
    EXPECT_FALSE(QFile::exists(Archive())) << c.label;
    EXPECT_EQ(ReadFile(ServerDataFile(kExtractName)), newExtract_) << c.label << ": the copy can be fetched again";
    // Each case is undone, so the next one starts from the fixture's server.
    server_->Exec(c.undo);
  }
}

// The connection to the server is killed in the middle of the new year's load: the server rolls
// the whole load back, the year's table included.
TEST_F(ServerBills, LoadCutOffMidwayLeavesTheServerAsItWas) {
  server_->RunScript(kServerBills);
  const std::string before = ServerRows();
  // 12000 bills, built by a recursive CTE, give the load enough rows to report progress before it
  // ends.
  WriteTemplate(Extract(),
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                "INSERT INTO ARLMYR (SblPrt, Bill_No, BillAmt) SELECT 'S' || i, i, 10.00 FROM n;");
  DatabaseConnection connection;
  ASSERT_EQ(connection.Connect(Server()).Error().message, QString());
  bool killed = false;

  // At the first progress report, the callback terminates every other client backend, the load's
  // connection among them. pg_backend_pid() excludes server_'s own connection. The load then
  // throws DatabaseError.
  EXPECT_THROW(static_cast<void>(
                   LoadExtractIntoServer(Extract(), connection.Database(), {ServerBillsHeld::kKeepAsYear, kYear},
                                         [&](qint64) {
                                           if (killed) return;
                                           server_->Query(
                                               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> "
                                               "pg_backend_pid() AND backend_type = 'client backend'");
                                           killed = true;
                                         })),
               DatabaseError);

  ASSERT_TRUE(killed);
  EXPECT_EQ(ServerRows(), before);
  // No arlmyr_2026 remains, so keeping the old bills under the year was rolled back with the load.
  EXPECT_EQ(server_->Query("SELECT count(*) FROM pg_tables WHERE tablename = '" + kKeptTable + "'"), "0");
}

// The first set-up: pavlon-cli server-load on an empty database, again (refused), and with --replace.
TEST_F(ServerBills, ServerLoadCreatesLoadsRefusesAndReplaces) {
  // Dropping ARLMYR gives server-load an empty database, as at the first set-up.
  server_->Exec("DROP TABLE ARLMYR");
  const QString extract = Extract();
  WriteTemplate(extract, kNewYearBills);
  // PAVLON_CLI is a macro holding the path to the command-line program.
  const QString cli = QStringLiteral(PAVLON_CLI);

  const CliRun first = RunProgram(cli, {"server-load", extract, "--connect", Server()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("Loaded 2 bills"), std::string::npos) << first.out;
  EXPECT_EQ(ServerRows(), SqliteRows(extract, RowsQuery(false)));
  // data_type followed by precision and scale, so "numeric12,2" means BillAmt was created as
  // NUMERIC(12,2).
  EXPECT_EQ(server_->Query("SELECT data_type || coalesce(numeric_precision::text || ',' || numeric_scale, '') FROM "
                           "information_schema.columns WHERE table_name = 'arlmyr' AND column_name = 'billamt'"),
            "numeric12,2");
  // Both indexes, with their names in lower case, joined by ';' in index-name order.
  EXPECT_EQ(server_->Query("SELECT string_agg(indexdef, ';' ORDER BY indexname) FROM pg_indexes WHERE tablename = "
                           "'arlmyr'"),
            "CREATE UNIQUE INDEX arlmyr_bill_no ON public.arlmyr USING btree (bill_no);"
            "CREATE INDEX arlmyr_sblprt ON public.arlmyr USING btree (sblprt)");

  // Removing bill 102 lets the replaced load be told apart from the first: one bill instead of
  // two.
  ExecSqlite(extract, "DELETE FROM ARLMYR WHERE Bill_No = 102");
  const CliRun again = RunProgram(cli, {"server-load", extract, "--connect", Server()});
  // Without --replace the second load is refused with exit code 1. Its message names the 2 bills
  // held and the option, and the server keeps its 2 bills.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already holds 2 bills"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  EXPECT_EQ(server_->Count(), 2);

  const CliRun replaced = RunProgram(cli, {"server-load", extract, "--connect", Server(), "--replace"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(ServerRows(), SqliteRows(extract, RowsQuery(false)));
  EXPECT_EQ(server_->Count(), 1);
}

}  // namespace
}  // namespace pavlon::test
