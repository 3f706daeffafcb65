// Several clerks on one PostgreSQL server at once: real pavlon-cli processes, each
// with a data folder of its own, end in the state of the same work done one after
// the other, while VACUUM frees the places of moved rows as autovacuum would.
#include "bills/bill_table.h"
#include "cli/sample_data.h"
#include "db/database_connection.h"
#include "db/office_tables.h"
#include "posting/payment_record.h"
#include "posting/posted_files_log.h"
#include "reversal/payment_reversal.h"
#include "test_cli.h"
#include "test_extract.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace pavlon {
namespace {

class ClerksOnOneServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    // Without a reachable PostgreSQL server every test of this fixture is skipped rather than
    // failed.
    if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
    // WriteSampleData reports an error as text, so an empty string means the sample folder with
    // its extract and payment file was written.
    ASSERT_TRUE(WriteSampleData(ProgramFolder(sample_.path()), {30000, 6000, 11}).isEmpty());
    SplitPaymentFile();
  }

  QString Extract() const { return sample_.filePath("Pavlon/TaxInfoVellmark.mdb"); }

  // The sample's payment file cut in two at a record boundary: what two clerks post.
  void SplitPaymentFile() {
    QFile whole(sample_.filePath("Pavlon/TCWEBFMA"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Integer division rounds down to whole records: with five records of R bytes, half is 5 / 2 *
    // R = 2R, so the second part gets three records plus any trailing partial bytes.
    const qsizetype half = bytes.size() / kPaymentRecordSize / 2 * kPaymentRecordSize;
    for (const auto& [name, part] : {std::pair{"first", bytes.left(half)}, std::pair{"second", bytes.mid(half)}}) {
      QFile file(sample_.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(part), part.size());
    }
  }

  // An import of one half by a clerk with a data folder of their own.
  QStringList ImportArguments(const char* half, const QTemporaryDir& clerkHome,
                              const test::TestPostgres& server) const {
    // Each clerk gets its own --home folder while all of them share the server given by --connect.
    return {"import",    sample_.filePath(QString::fromLatin1(half)),
            "--home",    clerkHome.path(),
            "--connect", server.ConnectionString()};
  }

  // The end state of the two halves posted one after the other, in the order given.
  std::string SerialDump(const char* first, const char* second) {
    // Each serial run starts from a fresh server holding a copy of the extract's rows, so the two
    // orders never see each other's postings.
    const test::TestPostgres server;
    server.CopyRowsFrom(Extract());
    // One clerk folder serves both imports, as a single clerk posting both halves would.
    const QTemporaryDir clerk;
    for (const char* half : {first, second}) {
      const test::CliRun run = test::RunProgram(PAVLON_CLI, ImportArguments(half, clerk, server));
      EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    // The whole server state as a string, compared verbatim against the concurrent runs.
    return server.Dump();
  }

  QTemporaryDir sample_;
};

// VACUUM ARLMYR over and over on a connection of its own until stopped.
class VacuumLoop {
 public:
  // The thread starts inside the constructor; stop_ and runs_ are declared before thread_, so both
  // atomics already exist when the thread first reads them. The server must outlive this object.
  explicit VacuumLoop(const test::TestPostgres& server)
      : thread_([this, &server] {
          while (!stop_) {
            server.Exec("VACUUM ARLMYR");
            ++runs_;
          }
        }) {}
  // The loop checks stop_ only between statements, so destruction waits for the VACUUM in progress
  // to finish before joining.
  ~VacuumLoop() {
    stop_ = true;
    thread_.join();
  }
  VacuumLoop(const VacuumLoop&) = delete;
  VacuumLoop& operator=(const VacuumLoop&) = delete;
  [[nodiscard]] int Runs() const { return runs_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0};
  std::thread thread_;
};

TEST_F(ClerksOnOneServerTest, TwoImportsAtOnceWithVacuumEndAsIfPostedOneAfterTheOther) {
  const std::string firstThenSecond = SerialDump("first", "second");
  const std::string secondThenFirst = SerialDump("second", "first");
  struct Case {
    const char* name;
    int secondStartsAfterMs;
  };
  // Two timings: both imports launched at once, and the second launched a second after the first.
  for (const Case& c : {Case{"started together", 0}, Case{"started a second apart", 1000}}) {
    SCOPED_TRACE(c.name);
    const test::TestPostgres server;
    server.CopyRowsFrom(Extract());
    const QTemporaryDir clerkA;
    const QTemporaryDir clerkB;
    QProcess a;
    QProcess b;
    {
      const VacuumLoop vacuum(server);
      a.start(PAVLON_CLI, ImportArguments("first", clerkA, server));
      QThread::msleep(static_cast<unsigned long>(c.secondStartsAfterMs));
      b.start(PAVLON_CLI, ImportArguments("second", clerkB, server));
      ASSERT_TRUE(a.waitForFinished(120000));
      ASSERT_TRUE(b.waitForFinished(120000));
      // A positive count shows that VACUUM really did run while the imports were working.
      EXPECT_GT(vacuum.Runs(), 0);
    }
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const std::string together = server.Dump();
    // Either serial order is an acceptable result, since the two processes may commit in either
    // order.
    EXPECT_TRUE(together == firstThenSecond || together == secondThenFirst)
        << "the bills differ from both serial orders";
  }
}

// A transaction of another program holding a row locked, for as long as the object lives.
class HeldRowLock {
 public:
  // The lock is taken on a separate connection inside an open transaction; FOR UPDATE keeps the
  // row locked until that transaction ends. EXPECT is used because gtest's ASSERT macros need a
  // void function and cannot be used in a constructor.
  HeldRowLock(const test::TestPostgres& server, qint64 billNo) {
    EXPECT_TRUE(connection_.Connect(server.ConnectionString()).Error().message.isEmpty());
    QSqlDatabase db = connection_.Database();
    EXPECT_TRUE(db.transaction());
    QSqlQuery lock(db);
    EXPECT_TRUE(lock.exec(QStringLiteral("SELECT Bill_No FROM ARLMYR WHERE Bill_No = %1 FOR UPDATE").arg(billNo)))
        << lock.lastError().text().toStdString();
  }
  // Rolling back ends the transaction, which releases the row lock without changing the row.
  ~HeldRowLock() { connection_.Database().rollback(); }
  HeldRowLock(const HeldRowLock&) = delete;
  HeldRowLock& operator=(const HeldRowLock&) = delete;

 private:
  DatabaseConnection connection_;
};

TEST(ServerLockWaitTest, ADeletionGivesUpOnARowHeldByAnotherProgramAndChangesNothing) {
  std::string reason;
  if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
  const test::TestPostgres server;
  server.Insert({{"Bill_No", "7"},
                 {"SblPrt", "7.00-1-1"},
                 {"TaxYr", "2024"},
                 {"BillAmt", "100.00"},
                 {"TotalTax", "100.00"},
                 {"Paid_Flag", "P"},
                 {"Paid_Date", "01/15/2024"}});
  const QTemporaryDir home;
  DatabaseConnection connection;
  ASSERT_TRUE(connection.Connect(server.ConnectionString()).Error().message.isEmpty());
  std::mutex noticesMutex;
  QStringList notices;
  // The deletion gives up after three seconds. The notice list is guarded by a mutex so the
  // callback and the later check never touch it at the same time.
  const LockWait shortWait{std::chrono::milliseconds(3000), [&](const QString& notice) {
                             const std::lock_guard lock(noticesMutex);
                             notices << notice;
                           }};
  PaymentReversal reversal(connection.Database(), ProgramFolder(home.path()), shortWait);

  DeletionOutcome outcome;
  {
    // The row is held locked only for the first DeletePayment; the lock is released when held goes
    // out of scope.
    const HeldRowLock held(server, 7);
    outcome = reversal.DeletePayment(7, QDateTime::currentDateTime());
  }
  EXPECT_FALSE(outcome.deleted);
  EXPECT_TRUE(outcome.text.contains(QStringLiteral("Gave up waiting for the database (locked by another program)")))
      << outcome.text.toStdString();
  // The failed deletion left the bill paid and wrote no journal row.
  EXPECT_EQ(server.Text(7, "Paid_Flag"), "P");
  EXPECT_EQ(server.Query("SELECT count(*) FROM pavlon_deleted_payments"), "0")
      << "a journal row for a deletion that did not happen";
  {
    const std::lock_guard lock(noticesMutex);
    // Exactly one waiting notice was reported before the deletion gave up.
    EXPECT_EQ(notices, QStringList{kWaitingForLockText});
  }
  // Once the other program lets go, the same deletion goes through, and its row is the office's journal.
  EXPECT_TRUE(reversal.DeletePayment(7, QDateTime::currentDateTime()).deleted);
  const test::CliRun journal =
      test::RunProgram(PAVLON_CLI, {"journal", "--home", home.path(), "--connect", server.ConnectionString()});
  EXPECT_EQ(journal.exitCode, 0) << journal.err;
  // The journal command ends its lines with CRLF; empty parts are dropped so a trailing line break
  // adds no line.
  const QStringList lines = QString::fromStdString(journal.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // One header line plus the single row written by the successful deletion.
  ASSERT_EQ(lines.size(), 2) << journal.out;
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Deleted_At,clerk,machine")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("7,\"7.00-1-1\",\"01/15/2024\"")));
  EXPECT_FALSE(QFile::exists(reversal.Journal().Path())) << "a server's journal is not kept in a clerk's folder";
}

TEST_F(ClerksOnOneServerTest, OneFileTwoClerksAtOnceIsPostedOnceAndTheOtherIsToldWhoPostsIt) {
  // The serial result is the reference: however the clerks race, each half must be posted exactly
  // once.
  const std::string once = SerialDump("first", "second");
  const test::TestPostgres server;
  server.CopyRowsFrom(Extract());
  const QTemporaryDir clerkA;
  const QTemporaryDir clerkB;
  const QTemporaryDir clerkC;
  {
    // A clerk holding the file's claim (posting it) is named to another who tries the same file.
    DatabaseConnection connection;
    ASSERT_TRUE(connection.Connect(server.ConnectionString()).Error().message.isEmpty());
    // Clerk C claims the first half through the posted-files log and holds the claim for as long
    // as this connection lives.
    PostedFilesLog holder(ProgramFolder(clerkC.path()), connection.Database());
    ASSERT_EQ(
        holder.Claim(ReadPaymentFileFacts(sample_.filePath("first"), QDateTime::currentDateTime())).Error().message,
        "");
    const test::CliRun refused = test::RunProgram(PAVLON_CLI, ImportArguments("first", clerkA, server));
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal names the clerk who holds the claim.
    EXPECT_NE(refused.err.find("is being posted by " + ClerkName().toStdString()), std::string::npos) << refused.err;
  }  // the claim dies with its connection
  for (const char* half : {"first", "second"}) {
    QProcess a;
    QProcess b;
    a.start(PAVLON_CLI, ImportArguments(half, clerkA, server));
    b.start(PAVLON_CLI, ImportArguments(half, clerkB, server));
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    // Adding the two comparisons counts the successful runs, so exactly one of the two clerks may
    // post each half.
    EXPECT_EQ((a.exitCode() == 0) + (b.exitCode() == 0), 1)
        << half << ": " << a.readAllStandardError().toStdString() << b.readAllStandardError().toStdString();
  }
  EXPECT_TRUE(server.Dump() == once);
  // Both halves are recorded as finished, with no leftover claim rows.
  EXPECT_EQ(server.Query("SELECT count(*) FROM pavlon_posted_files WHERE status = 'finished'"), "2");
  const test::CliRun log =
      test::RunProgram(PAVLON_CLI, {"posted-files", "--home", clerkC.path(), "--connect", server.ConnectionString()});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  EXPECT_EQ(QString::fromStdString(log.out).count(QStringLiteral(",finished,")), 2) << log.out;
}

TEST_F(ClerksOnOneServerTest, ADeletionDuringAnImportIsKeptAndJournalledOnce) {
  const test::TestPostgres server;
  server.CopyRowsFrom(Extract());
  // A bill paid before the file, and not in it: the import leaves it paid, the deletion unpays it.
  const std::string bill = server.Query(
      "SELECT min(Bill_No) FROM ARLMYR WHERE Paid_Flag = 'P' AND Bill_No IN "
      "(SELECT Bill_No FROM ARLMYR GROUP BY Bill_No HAVING count(*) = 1)");
  ASSERT_FALSE(bill.empty());
  const QTemporaryDir clerkA;
  const QTemporaryDir clerkB;
  QProcess import;
  import.start(PAVLON_CLI, ImportArguments("first", clerkA, server));
  // The pause gives the import time to start before the deletion runs against the same server.
  QThread::msleep(300);
  const test::CliRun deletion = test::RunProgram(PAVLON_CLI, {"delete-payment", QString::fromStdString(bill), "--home",
                                                              clerkB.path(), "--connect", server.ConnectionString()});
  ASSERT_TRUE(import.waitForFinished(120000));
  EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
  EXPECT_EQ(deletion.exitCode, 0) << deletion.err;
  // The deletion unpaid the bill and the import did not undo it; the journal holds exactly one row
  // for that bill.
  EXPECT_EQ(server.Text(std::stoll(bill), "Paid_Flag"), " ");
  EXPECT_EQ(server.Query("SELECT count(*) FROM pavlon_deleted_payments WHERE Bill_No = " + bill), "1");
}

}  // namespace
}  // namespace pavlon
