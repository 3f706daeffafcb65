// Bill search and payment deletion, on a SQLite extract and on a PostgreSQL server alike.
#include "reversal/payment_reversal.h"
#include "db/database_connection.h"
#include "db/office_tables.h"
#include "reversal/deleted_payment_journal.h"
#include "test_extract.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace pavlon {
namespace {

using test::Row;

// A fixed deletion time gives every journal line the known Deleted_At "03/05/2026 14:07:09".
const QDateTime kDeletedAt(QDate(2026, 3, 5), QTime(14, 7, 9));

// A Y1 bill of tax year 2026 paid on the web: 100.00 with a credit of 10.00.
Row PaidBillWithCredit(const std::string& billNo, const std::string& sbl) {
  // TotalTax 90.00 is BillAmt 100.00 minus Credit 10.00. These figures feed the schedule, message
  // and journal expectations below.
  return {{"Bill_No", billNo},
          {"SblPrt", sbl},
          {"DescCode", "Y1"},
          {"BillAmt", "100.00"},
          {"Credit", "10.00"},
          {"TotalTax", "90.00"},
          {"Penalty", "1.25"},
          {"CashAmt", "90.00"},
          {"CreditNo", "C7"},
          {"Paid_Date", "01/15/2026"},
          {"Post_Date", "01/16/2026"},
          {"Paid_Flag", "P"},
          {"Teller", "LC"}};
}

// The parameter names the engine, "SQLite" or "PostgreSQL". Each test gets a fresh database of
// that kind.
class ReversalTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db = test::MakeTestDatabase(GetParam());
    const QString error = connection.Connect(db->ConnectionString()).Error().message;
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }

  // Builds a new PaymentReversal on every call, over the shared connection and a program folder
  // rooted in the temporary home, so file journals land inside it.
  PaymentReversal Reversal() const { return PaymentReversal(connection.Database(), ProgramFolder(home.path())); }

  DeletionOutcome Delete(qint64 billNo) { return Reversal().DeletePayment(billNo, kDeletedAt); }

  std::vector<qint64> Listed(const BillSearch& search) {
    std::vector<qint64> bills;
    for (const BillRecord& bill : Reversal().Search(search)) bills.push_back(bill.billNo);
    return bills;
  }

  QString JournalPath() const { return QDir(home.path()).filePath(QStringLiteral("Pavlon/DeletedPayments.csv")); }

  // The journal as its file holds it; on a server, the office's table in the file's columns (the clerk and
  // machine after them left out).
  QByteArray Journal() const {
    if (GetParam() == "PostgreSQL") {
      // The server's journal is read back as CSV text. The clerk and machine are removed as the
      // exact quoted pair returned by ClerkName and MachineName, so both engines compare against
      // the same expected text.
      QString csv = DeletedPaymentsCsv(ProgramFolder(home.path()), connection.Database());
      csv.replace(QStringLiteral(",clerk,machine"), QString());
      csv.replace(QStringLiteral(",\"%1\",\"%2\"").arg(ClerkName(), MachineName()), QString());
      return csv.toUtf8();
    }
    QFile file(JournalPath());
    // A missing or unreadable journal file becomes "<no journal>", so a test can tell whether a
    // journal exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no journal>");
  }

  // Reads a column's text as stored, through the test database helper.
  std::string Col(long long bill, const char* column) const { return db->Text(bill, column); }

  std::unique_ptr<test::TestDatabase> db;
  DatabaseConnection connection;
  QTemporaryDir home;
};

// billNo and sbl are what FromEntries reads from the two edits. listed is what Search returns, in
// order.
struct SearchCase {
  const char* name;
  const char* billNoEntry;
  const char* sblEntry;
  qint64 billNo;  // as the search reads the edits
  const char* sbl;
  std::vector<qint64> listed;
};

TEST_P(ReversalTest, SearchListsTheBillsOfEitherConditionByBillNumber) {
  // Inserted out of order: the list is always by bill number.
  db->Insert({{"Bill_No", "30"}, {"SblPrt", "12.34-1-5"}});
  db->Insert({{"Bill_No", "10"}, {"SblPrt", "12.34-1-5"}});
  db->Insert({{"Bill_No", "20"}, {"SblPrt", "7.00-2-1"}});
  db->Insert({{"Bill_No", "40"}, {"SblPrt", ""}});
  // Bill 0 is never listed, because a bill number of 0 adds no condition.
  db->Insert({{"Bill_No", "0"}, {"SblPrt", "ZERO"}});
  db->Insert({{"Bill_No", "50"}, {"SblPrt", "O'Brien 1"}});
  // A twelve-digit number checks that bill numbers are not narrowed on the way to or from the
  // database.
  db->Insert({{"Bill_No", "123456789012"}, {"SblPrt", "W-1"}});
  // clang-format off
  const std::vector<SearchCase> cases = {
      {"bill only, also the bills with an empty SBL", "20", "", 20, "", {20, 40}},
      {"SBL only", " ", "7.00-2-1", 0, "7.00-2-1", {20}},
      {"both: either one, never both", "50", "7.00-2-1", 50, "7.00-2-1", {20, 50}},
      {"blank edits: the bills with an empty SBL", " ", " ", 0, "", {40}},
      {"empty edits", "", "", 0, "", {40}},
      {"not a number gives 0", "abc", "7.00-2-1", 0, "7.00-2-1", {20}},
      {"digits up to the first non-digit", " 20x", "", 20, "", {20, 40}},
      {"0 adds no bill-number condition", "0", "", 0, "", {40}},
      {"blanks around the SBL are ignored", "", "  12.34-1-5  ", 0, "12.34-1-5", {10, 30}},
      {"blanks inside the SBL remain", "", "12.34 -1-5", 0, "12.34 -1-5", {}},
      {"several bills with one SBL, by bill number", "30", "12.34-1-5", 30, "12.34-1-5", {10, 30}},
      {"a quote in the SBL is part of the one comparison", "", "O'Brien 1", 0, "O'Brien 1", {50}},
      {"a bill number wider than 8 digits", "123456789012", "W-1", 123456789012, "W-1", {123456789012}},
      {"nothing found", "99", "none", 99, "none", {}},
  };
  // clang-format on
  for (const SearchCase& c : cases) {
    // A bill is listed when either its number or its SBL matches. An empty SBL is itself a
    // condition, so "bill only" with 20 also lists bill 40, whose SBL is empty.
    SCOPED_TRACE(c.name);
    // The number is read from the leading digits after blanks (" 20x" gives 20), and text that is
    // not a number gives 0. The SBL loses its outer blanks but keeps inner ones.
    const BillSearch search = BillSearch::FromEntries(QString::fromUtf8(c.billNoEntry), QString::fromUtf8(c.sblEntry));
    EXPECT_EQ(search.billNo, c.billNo);
    EXPECT_EQ(search.sbl, QString::fromUtf8(c.sbl));
    EXPECT_EQ(Listed(search), c.listed);
  }
}

TEST_P(ReversalTest, SearchReadsTheListColumnsAsStored) {
  db->Insert({{"Bill_No", "7"},
              {"SblPrt", "1.00-1-1 "},
              {"Addr_No", "12A"},
              {"Addr_Name", "Main St"},
              {"Paid_Date", "01/15/2026"},
              {"TotalTax", "1523.40"},
              {"Own1", "Kowalski Jan"}});
  // The trailing blank of the SBL and the letter in "12A" come back unchanged.
  const std::vector<BillRecord> rows = Reversal().Search({7, QString()});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sblPrt, "1.00-1-1 ");
  EXPECT_EQ(rows[0].addrNo, "12A");
  EXPECT_EQ(rows[0].addrName, "Main St");
  EXPECT_EQ(rows[0].paidDate, "01/15/2026");
  EXPECT_EQ(rows[0].totalTax.ToFixed(2), "1523.40");
  EXPECT_EQ(rows[0].own1, "Kowalski Jan");
}

TEST_P(ReversalTest, DeletingAPaymentWithACreditWritesEveryColumn) {
  db->Insert(PaidBillWithCredit("1234", "12.34-1-5"));
  db->Insert(PaidBillWithCredit("1235", "12.34-1-5"));
  // Both paid bills share one SBL. Only 1234 is deleted, and the last checks show 1235 keeps its
  // flag, its credit and a null BalDue.
  const DeletionOutcome outcome = Delete(1234);
  ASSERT_TRUE(outcome.deleted) << outcome.text.toStdString();
  // The rules see BillAmt - Credit = 90.00 with the credit 10.00 (interest 0.80 and 1.60 in
  // February and March); the amounts start from the whole BillAmt.
  // clang-format off
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"TotalTax", "0.00"},    {"Penalty", "0.00"},      {"Paid_Date", "  "},      {"Post_Date", "  "},
      {"CashAmt", "0.00"},     {"Credit", "0.00"},       {"CreditNo", "  "},       {"Paid_Flag", " "},
      {"Teller", " "},         {"BalDue", "100.00"},     {"DueDate", "02/02/26"},  {"PayDue1", "100.80"},
      {"DueDate1", "03/02/26"}, {"PayDue2", "101.60"},   {"DueDate2", "03/31/26"},
      // left as they were
      {"BillAmt", "100.00"},   {"SblPrt", "12.34-1-5"},  {"FileKey", "461800-1"},  {"TaxYr", "2026"},
      {"DescCode", "Y1"},      {"SchoolCode", "461801"}, {"Fees", "0.00"}};
  // clang-format on
  for (const auto& [column, value] : expected) EXPECT_EQ(Col(1234, column), value) << column;
  EXPECT_EQ(outcome.caption, "12.34-1-5 Bill # 1234");
  // The message gives the paid date and TotalTax as they were before the row was cleared.
  EXPECT_EQ(outcome.text, "Payment on 01/15/2026 for 90.00 DELETED!");
  EXPECT_EQ(Col(1235, "Paid_Flag"), "P") << "only the selected bill changes";
  EXPECT_EQ(Col(1235, "Credit"), "10.00");
  EXPECT_TRUE(db->IsNull(1235, "BalDue"));
}

TEST_P(ReversalTest, ASecondDeletionOfTheSameBillIsRefusedAndKeepsTheSchedule) {
  db->Insert({{"Bill_No", "5"},
              {"SblPrt", "5.00-1-1"},
              {"DescCode", "Y1"},
              {"TotalTax", "101.00"},
              {"Paid_Date", "02/10/2026"},
              {"Paid_Flag", "P"},
              {"Teller", "LC"}});
  const std::vector<const char*> schedule = {"BalDue", "DueDate", "PayDue1", "DueDate1", "PayDue2", "DueDate2"};
  // Bill 5 has no BillAmt given. Its schedule is BalDue 100.00, then 101.00 and 102.00, with dates
  // in two-digit years.
  const std::vector<std::string> expected = {"100.00", "02/02/26", "101.00", "03/02/26", "102.00", "03/31/26"};

  const DeletionOutcome first = Delete(5);
  ASSERT_TRUE(first.deleted);
  EXPECT_EQ(first.text, "Payment on 02/10/2026 for 101.00 DELETED!");
  for (size_t i = 0; i < schedule.size(); ++i) EXPECT_EQ(Col(5, schedule[i]), expected[i]) << schedule[i];
  // The journal is captured after the first deletion so the refused second one can be shown to add
  // nothing.
  const QByteArray journal = Journal();

  // The bill has no payment any more: there is nothing to delete, and nothing is said to be deleted.
  const DeletionOutcome second = Delete(5);
  EXPECT_FALSE(second.deleted);
  EXPECT_EQ(second.caption, "5.00-1-1 Bill # 5");
  EXPECT_EQ(second.text, "Payment NOT deleted: bill 5 has no payment to delete: it is not marked paid.");
  for (size_t i = 0; i < schedule.size(); ++i) EXPECT_EQ(Col(5, schedule[i]), expected[i]) << schedule[i];
  EXPECT_EQ(Journal(), journal);
}

TEST_P(ReversalTest, ADueDateTheCalendarCannotGiveIsEightBlanks) {
  db->Insert({{"Bill_No", "9"}, {"DescCode", "XX"}, {"Paid_Flag", "P"}});
  ASSERT_TRUE(Delete(9).deleted);
  // DescCode XX gets no calendar dates. Every due-date column is eight blanks while BalDue is
  // still written.
  for (const char* column : {"DueDate", "DueDate1", "DueDate2"}) EXPECT_EQ(Col(9, column), "        ") << column;
  EXPECT_EQ(Col(9, "BalDue"), "100.00");
}

TEST_P(ReversalTest, TheJournalKeepsThePaymentBeforeTheRowChanges) {
  // A comma and quotes in the SBL make the journal quote the field and double the inner quotes.
  // Text fields are quoted, amounts are not, and lines end in CRLF.
  db->Insert(PaidBillWithCredit("1234", "12.34-1-5, \"rear\""));
  db->Insert({{"Bill_No", "77"},
              {"SblPrt", "7.70-1-1"},
              {"TotalTax", "100.00"},
              {"Paid_Date", "02/10/2026"},
              {"Post_Date", "02/11/2026"},
              {"CashAmt", "100.00"},
              {"Paid_Flag", "P"},
              {"Teller", "WEB"}});
  ASSERT_TRUE(Delete(1234).deleted);
  // Bill 77 has no penalty or credit, so its journal line shows 0.00 and a CreditNo of two blanks.
  ASSERT_TRUE(Delete(77).deleted);
  EXPECT_EQ(Journal(),
            "Bill_No,SblPrt,Paid_Date,Post_Date,TotalTax,Penalty,CashAmt,Credit,CreditNo,Teller,Deleted_At\r\n"
            "1234,\"12.34-1-5, \"\"rear\"\"\",\"01/15/2026\",\"01/16/2026\",90.00,1.25,90.00,10.00,\"C7\",\"LC\","
            "\"03/05/2026 14:07:09\"\r\n"
            "77,\"7.70-1-1\",\"02/10/2026\",\"02/11/2026\",100.00,0.00,100.00,0.00,\"  \",\"WEB\","
            "\"03/05/2026 14:07:09\"\r\n");
}

TEST_P(ReversalTest, AFailedJournalWriteStopsTheDeletion) {
  db->Insert(PaidBillWithCredit("1234", "12.34-1-5"));
  QString journal = JournalPath();
  // On the server the journal table is given a single column that its rows cannot fill. On SQLite
  // a folder takes the journal file's path. Either way the journal write fails.
  if (GetParam() == "PostgreSQL") {
    journal = QStringLiteral("pavlon_deleted_payments");
    db->Exec("CREATE TABLE pavlon_deleted_payments (id INTEGER)");  // a table the journal's rows do not fit
  } else {
    ASSERT_TRUE(QDir(home.path()).mkpath(JournalPath()));  // a folder where the file should be
  }
  const DeletionOutcome outcome = Delete(1234);
  EXPECT_FALSE(outcome.deleted);
  EXPECT_EQ(outcome.caption, "12.34-1-5 Bill # 1234");
  // The message names the table or the file that could not be written.
  EXPECT_TRUE(outcome.text.startsWith("Payment NOT deleted: Cannot write the journal of deleted payments " + journal))
      << outcome.text.toStdString();
  // The failed journal write leaves the bill as it was: still paid, with the same amounts and a
  // null BalDue.
  EXPECT_EQ(Col(1234, "Paid_Flag"), "P");
  EXPECT_EQ(Col(1234, "TotalTax"), "90.00");
  EXPECT_EQ(Col(1234, "Credit"), "10.00");
  EXPECT_TRUE(db->IsNull(1234, "BalDue"));
}

TEST_P(ReversalTest, ARefusedUpdateIsReportedWithTheDatabasesMessageAndChangesNothing) {
  db->Insert(PaidBillWithCredit("1234", "12.34-1-5"));
  if (GetParam() == "PostgreSQL") {
    // The trigger refuses every update of ARLMYR with a fixed message, which must reach the
    // outcome's text.
    db->Exec(
        "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'bills are locked'; END $$ "
        "LANGUAGE plpgsql");
    db->Exec("CREATE TRIGGER locked BEFORE UPDATE ON ARLMYR FOR EACH ROW EXECUTE FUNCTION refuse()");
  } else {
    db->Exec("CREATE TRIGGER locked BEFORE UPDATE ON ARLMYR BEGIN SELECT RAISE(ABORT, 'bills are locked'); END");
  }
  const DeletionOutcome outcome = Delete(1234);
  EXPECT_FALSE(outcome.deleted);
  EXPECT_EQ(outcome.caption, "12.34-1-5 Bill # 1234");
  EXPECT_TRUE(outcome.text.startsWith("Payment NOT deleted: Cannot delete the payment of bill 1234"))
      << outcome.text.toStdString();
  EXPECT_TRUE(outcome.text.contains("bills are locked")) << outcome.text.toStdString();
  EXPECT_EQ(Col(1234, "Paid_Flag"), "P");
  EXPECT_EQ(Col(1234, "TotalTax"), "90.00");
  EXPECT_FALSE(QFile::exists(JournalPath())) << "the journal this deletion started is gone with its line";
  // The connection is usable afterwards: nothing is left open.
  db->Exec("DROP TRIGGER locked" + std::string(GetParam() == "PostgreSQL" ? " ON ARLMYR" : ""));
  // Once the trigger is gone, the same bill deletes on the same connection.
  EXPECT_TRUE(Delete(1234).deleted);
}

// A deletion that was refused, and how the test brings it about.
struct RefusedCase {
  // arrange and restore run around the deletion. listedAs edits the snapshot the list gave. reason
  // is a part of the text the refusal must contain.
  const char* name;
  std::vector<Row> rows;  // the bill's rows, all with the number billNo
  qint64 billNo;
  std::function<void()> arrange;  // after the list was read, before the deletion
  std::function<void()> restore;
  std::function<void(ListedBill&)> listedAs;  // how the list showed the bill, when not as stored
  std::string reason;                         // part of the outcome's text
};

TEST_P(ReversalTest, ARefusedDeletionLeavesTheBillAndTheJournalAsTheyWere) {
  const bool postgres = GetParam() == "PostgreSQL";
  // The SQL runs on the test's own connection, not the helper's, because the read-only setting
  // holds per session and must reach the connection the reversal uses.
  const auto onConnection = [this](const char* sql) {
    QSqlQuery query(connection.Database());
    ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << query.lastError().text().toStdString();
  };
  const char* readOnly = postgres ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY" : "PRAGMA query_only = 1";
  const char* readWrite = postgres ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE" : "PRAGMA query_only = 0";
  // One real deletion first, so that the journal has lines to keep.
  db->Insert(PaidBillWithCredit("1", "1.00-1-1"));
  // The first deletion leaves a journal with a header and one line, so later comparisons have real
  // content to keep.
  ASSERT_TRUE(Delete(1).deleted);
  ASSERT_NE(Journal(), "<no journal>");

  // clang-format off
  const std::vector<RefusedCase> cases = {
      {"a bill without a payment", {{{"Bill_No", "2"}, {"SblPrt", "2.00-1-1"}}}, 2, [] {}, [] {}, nullptr,
       "Payment NOT deleted: bill 2 has no payment to delete: it is not marked paid."},
      {"a trigger refuses the update",
       {PaidBillWithCredit("3", "3.00-1-1")},
       3,
       [&] {
         if (postgres) {
           db->Exec("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'bill 3 is locked'; END $$ "
                    "LANGUAGE plpgsql");
           db->Exec("CREATE TRIGGER locked BEFORE UPDATE ON ARLMYR FOR EACH ROW EXECUTE FUNCTION refuse()");
         } else {
           db->Exec("CREATE TRIGGER locked BEFORE UPDATE ON ARLMYR BEGIN SELECT RAISE(ABORT, 'bill 3 is locked'); END");
         }
       },
       [&] { db->Exec(postgres ? "DROP TRIGGER locked ON ARLMYR" : "DROP TRIGGER locked"); },
       nullptr,
       "bill 3 is locked"},
      {"the database is read-only",
       {PaidBillWithCredit("4", "4.00-1-1")},
       4,
       [&] { onConnection(readOnly); },
       [&] { onConnection(readWrite); },
       nullptr,
       // SQLite refuses at the start of the transaction, PostgreSQL at the journal's row.
       postgres ? "read-only transaction" : "readonly database"},
      {"two rows carry the bill number",
       {PaidBillWithCredit("5", "5.00-1-1"), PaidBillWithCredit("5", "5.00-1-2")},
       5,
       [] {},
       [] {},
       nullptr,
       "Payment NOT deleted: 2 bills carry the number 5; none was changed."},
      {"the SBL changed since the bill was listed",
       {PaidBillWithCredit("6", "6.00-1-1")},
       6,
       [&] { db->Exec("UPDATE ARLMYR SET SblPrt = '6.00-1-9' WHERE Bill_No = 6"); },
       [] {},
       nullptr,
       "Payment NOT deleted: bill 6 has changed since it was listed; it now has the SBL \"6.00-1-9\" and the tax "
       "year \"2026\". Search again."},
      {"the tax year is another than the list showed (a new year's extract)",
       {PaidBillWithCredit("7", "7.00-1-1")},
       7,
       [] {},
       [] {},
       [](ListedBill& listed) { listed.taxYr = QStringLiteral("2025"); },
       "bill 7 has changed since it was listed"},
  };
  // clang-format on
  db->Exec("DROP INDEX ARLMYR_Bill_No");
  // The number index was dropped before the loop, so the case with two rows numbered 5 can insert
  // them.
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Row& row : c.rows) db->Insert(row);
    // No inserted bill has the SBL "-", so only the number selects. The list is read before
    // arrange changes anything.
    const std::vector<BillRecord> listed = Reversal().Search({c.billNo, QStringLiteral("-")});
    ASSERT_FALSE(listed.empty());
    ListedBill asListed = ListedBill::Of(listed.front());
    // The tax-year case sets taxYr to 2025 in the snapshot, so the listed bill no longer matches
    // the row.
    if (c.listedAs) c.listedAs(asListed);
    const std::string ofBill = "Bill_No = " + std::to_string(c.billNo);
    // The count of paid rows is taken before the attempts and compared after restore.
    const long long paid = db->Count(ofBill + " AND Paid_Flag = 'P'");
    const QByteArray journal = Journal();
    c.arrange();
    // Each attempt must be refused with the reason and leave the journal byte for byte as it was.
    for (int attempt = 1; attempt <= 2; ++attempt) {  // a retry adds nothing either
      const DeletionOutcome outcome = Reversal().DeletePayment(asListed, kDeletedAt);
      EXPECT_FALSE(outcome.deleted);
      EXPECT_TRUE(outcome.text.contains(QString::fromStdString(c.reason))) << outcome.text.toStdString();
      EXPECT_EQ(Journal(), journal) << "attempt " << attempt;
    }
    c.restore();
    // Every row of the case keeps a null BalDue.
    EXPECT_EQ(db->Count(ofBill + " AND BalDue IS NULL"), static_cast<long long>(c.rows.size()))
        << "no schedule was written";
    EXPECT_EQ(db->Count(ofBill + " AND Paid_Flag = 'P'"), paid);
  }
  // The connection and the journal still work after all that.
  ASSERT_TRUE(Delete(4).deleted);
  // Three lines: the header, bill 1 and bill 4.
  EXPECT_EQ(Journal().count("\r\n"), 3);
}

// A bill listed with a null SBL still passes the check that the row is unchanged since it was
// listed.
TEST_P(ReversalTest, ABillListedWithoutSblIsDeleted) {
  db->Insert({{"Bill_No", "8"}, {"SblPrt", std::nullopt}, {"Paid_Flag", "P"}, {"TotalTax", "100.00"}});
  const std::vector<BillRecord> listed = Reversal().Search({8, QString()});
  ASSERT_EQ(listed.size(), 1u);
  const DeletionOutcome outcome = Reversal().DeletePayment(ListedBill::Of(listed.front()), kDeletedAt);
  EXPECT_TRUE(outcome.deleted) << outcome.text.toStdString();
  EXPECT_EQ(Col(8, "Paid_Flag"), " ");
}

TEST_P(ReversalTest, ABillNumberThatMatchesNoBillChangesNothing) {
  db->Insert(PaidBillWithCredit("1234", "12.34-1-5"));
  const DeletionOutcome outcome = Delete(999);
  EXPECT_FALSE(outcome.deleted);
  // With no row found, the caption has no SBL, and no journal file is created.
  EXPECT_EQ(outcome.caption, "Bill # 999");
  EXPECT_EQ(outcome.text, "Payment NOT deleted: no bill has the number 999.");
  EXPECT_FALSE(QFile::exists(JournalPath()));
  EXPECT_EQ(Col(1234, "Paid_Flag"), "P");
}

// Only checks that opening the empty list does not throw.
TEST_P(ReversalTest, TheListsOpeningSelectRuns) { EXPECT_NO_THROW(Reversal().OpenEmptyList()); }

// Each test name is suffixed with its engine.
INSTANTIATE_TEST_SUITE_P(Databases, ReversalTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

struct MessageCase {
  const char* sbl;
  qint64 billNo;
  const char* paidDate;
  int64_t totalCents;
  const char* caption;
  const char* text;
};

TEST(DeletionMessageTest, ReportsThePaymentAsItWasRead) {
  // clang-format off
  const std::vector<MessageCase> cases = {
      {"12.34-1-5", 1234, "01/15/2026", 152340, "12.34-1-5 Bill # 1234", "Payment on 01/15/2026 for 1523.40 DELETED!"},
      {"12.34-1-5   ", 7, "  ", 0, "12.34-1-5    Bill # 7", "Payment on    for 0.00 DELETED!"},
      {"", 123456789012, "03/02/2026", 123456789, " Bill # 123456789012",
       "Payment on 03/02/2026 for 1234567.89 DELETED!"},
  };
  // clang-format on
  for (const MessageCase& c : cases) {
    // The caption is the SBL as read, a blank, "Bill # " and the number, so trailing blanks stay
    // and an empty SBL leaves a leading blank. The amount is cents with two decimals: 123456789
    // gives 1234567.89.
    BillRecord bill;
    bill.sblPrt = QString::fromUtf8(c.sbl);
    bill.billNo = c.billNo;
    bill.paidDate = QString::fromUtf8(c.paidDate);
    bill.totalTax = Decimal::FromCents(c.totalCents);
    EXPECT_EQ(DeletionCaption(bill), c.caption);
    EXPECT_EQ(DeletionText(bill), c.text);
  }
}

}  // namespace
}  // namespace pavlon
