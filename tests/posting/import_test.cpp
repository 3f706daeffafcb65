// The payment import end to end, on a SQLite extract and on a PostgreSQL server alike.
#include "bills/bill_table.h"
#include "db/database_connection.h"
#include "posting/payment_import.h"
#include "posting/payment_record.h"
#include "test_cli.h"
#include "test_extract.h"
#include "test_files.h"
#include "test_platform.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <tuple>

namespace pavlon {
namespace {

using test::Row;

Decimal Cents(int64_t cents) { return Decimal::FromCents(cents); }

PaymentRecordContent Payment(qint64 billNo, const std::string& sbl, int64_t webCents, int64_t taxCents,
                             int64_t penaltyCents = 0, const std::string& date = "20260302", char indicator = 'Y') {
  return {2026, billNo, Cents(webCents), indicator, Cents(taxCents), Cents(penaltyCents), date, sbl};
}

// A payment file of whole records in a folder of its own.
class PaymentFile {
 public:
  explicit PaymentFile(const std::vector<PaymentRecordContent>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += BuildPaymentRecord(record);
    EXPECT_TRUE(test::WriteAll(Path(), QByteArray::fromStdString(bytes)));
  }
  QString Path() const { return dir_.filePath(QStringLiteral("TCWEBFMA")); }

 private:
  QTemporaryDir dir_;
};

// One import run on its own connection.
ImportOutcome RunImport(const QString& connectionString, const QString& path, test::TestPlatform& platform,
                        std::chrono::milliseconds lockGiveUp = LockWait{}.giveUpAfter) {
  DatabaseConnection connection;
  const QString error = connection.Connect(connectionString).Error().message;
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return PaymentImport(connection.Database(), platform, lockGiveUp).Run(path);
}

class ImportTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { db = test::MakeTestDatabase(GetParam()); }

  ImportOutcome Import(const std::string& bytes) {
    const QString path = files.filePath(QStringLiteral("TCWEBFMA"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    return ImportFile(path);
  }

  ImportOutcome ImportFile(const QString& path) {
    DatabaseConnection connection;
    const QString error = connection.Connect(db->ConnectionString()).Error().message;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    PaymentImport import(connection.Database(), platform);
    import.SetObserver(observer);
    const ImportOutcome outcome = import.Run(path);
    EXPECT_EQ(platform.waitDepth, 0) << "the wait pointer is gone after the run";
    return outcome;
  }

  // The amount-due recalculation alone; the bills rewritten.
  qint64 Recalculate() {
    DatabaseConnection connection;
    const QString error = connection.Connect(db->ConnectionString()).Error().message;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return PaymentImport(connection.Database(), platform).RecalculateUnpaidBills();
  }

  static std::string File(const std::vector<PaymentRecordContent>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += BuildPaymentRecord(record);
    return bytes;
  }

  std::string Col(long long bill, const char* column) const { return db->Text(bill, column); }

  std::unique_ptr<test::TestDatabase> db;
  test::TestPlatform platform;
  QTemporaryDir files;
  ImportObserver* observer = nullptr;
};

// Keeps what the import tells its observer, and asks it to stop at one point.
struct RecordingObserver : ImportObserver {
  void RecordSettled(const RecordOutcome& outcome) override { settled.push_back(outcome); }
  bool KeepGoing(ImportPhase phase, qint64 done, qint64 /*total*/) override {
    return !(stopAt && stopAt->first == phase && stopAt->second == done);
  }

  std::vector<RecordOutcome> settled;
  std::optional<std::pair<ImportPhase, qint64>> stopAt;
};

TEST_P(ImportTest, PostsEveryColumnOfAPaidBill) {
  db->Insert({{"Bill_No", "1001"}, {"SblPrt", "12.34-1-5"}, {"BillAmt", "100.00"}});
  const ImportOutcome outcome = Import(File({Payment(1001, "12.34-1-5", 10000, 10000, 150)}));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  // clang-format off
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"BillAmt", "100.00"},   {"Credit", "0.00"},     {"CreditNo", "  "},  {"Penalty", "1.50"},
      {"TotalTax", "101.50"},  {"Paid_Date", "03/02/2026"}, {"Paid_Flag", "P"}, {"Post_Date", "03/02/2026"},
      {"Teller", "LC"},        {"CashAmt", "101.50"},  {"DueDate", "  "},   {"DueDate1", "  "},
      {"DueDate2", "  "}};
  // clang-format on
  for (const auto& [column, value] : expected) EXPECT_EQ(Col(1001, column), value) << column;
  for (const char* column : {"BalDue", "PayDue1", "PayDue2"}) EXPECT_TRUE(db->IsNull(1001, column)) << column;
  EXPECT_EQ(outcome.totals.tax, Cents(10000));
  EXPECT_EQ(outcome.totals.penalty, Cents(150));
  EXPECT_EQ(outcome.totals.posted, 1);
  ASSERT_FALSE(platform.statuses.isEmpty());
  EXPECT_EQ(platform.statuses.last(), "TCWEBFMA Records read 1 of 1 ... Bill # 1001");
  EXPECT_TRUE(platform.messages.empty());
}

TEST_P(ImportTest, CreditAndTaxChangedFromTheWebBillAmount) {
  db->Insert({{"Bill_No", "1"}, {"SblPrt", "A"}, {"BillAmt", "100.50"}});
  db->Insert({{"Bill_No", "2"}, {"SblPrt", "B"}, {"BillAmt", "99.00"}});
  db->Insert({{"Bill_No", "3"}, {"SblPrt", "C"}, {"BillAmt", "100.00"}});
  const ImportOutcome outcome =
      Import(File({Payment(1, "A", 10000, 10000), Payment(2, "B", 10000, 10000), Payment(3, "C", 10000, 10000)}));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  EXPECT_EQ(Col(1, "Credit"), "0.50");
  EXPECT_EQ(Col(1, "BillAmt"), "100.50") << "the bill amount is written back unchanged";
  EXPECT_EQ(Col(2, "Credit"), "0.00");
  EXPECT_EQ(Col(3, "Credit"), "0.00");
  EXPECT_EQ(outcome.totals.credit, Cents(50));
  EXPECT_EQ(outcome.totals.taxChanged, Cents(100));
  EXPECT_EQ(outcome.totals.tax, Cents(30000));
  const QString text = LoadTotalsText(outcome.totals);
  EXPECT_TRUE(text.contains("Credit Amt           0.50\n\r"));
  EXPECT_TRUE(text.contains("Tax Amt Changed          1.00\n\r"));
}

TEST_P(ImportTest, NoPaymentDateGivesJanuaryThirdOfTheRecordYear) {
  db->Insert({{"Bill_No", "5"}, {"SblPrt", "S5"}});
  PaymentRecordContent record = Payment(5, "S5", 10000, 10000, 0, "00000000");
  record.year = 2024;
  ASSERT_TRUE(Import(File({record})).completed);
  EXPECT_EQ(Col(5, "Paid_Date"), "01/03/2024");
  EXPECT_EQ(Col(5, "Post_Date"), "01/03/2024");
}

TEST_P(ImportTest, AnUnpaidIndicatorIsCountedAndTotalledButChangesNothing) {
  db->Insert({{"Bill_No", "6"}, {"SblPrt", "S6"}, {"BillAmt", "100.50"}});
  const ImportOutcome outcome = Import(File({Payment(6, "S6", 10000, 10000, 200, "20260302", 'N')}));
  ASSERT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.totals.posted, 1);
  EXPECT_EQ(outcome.totals.tax, Cents(10000));
  EXPECT_EQ(outcome.totals.penalty, Cents(200));
  EXPECT_EQ(outcome.totals.credit, Decimal()) << "credit only counts for a posted payment";
  EXPECT_EQ(Col(6, "Paid_Flag"), " ");
  EXPECT_EQ(Col(6, "TotalTax"), "0.00");
  EXPECT_EQ(Col(6, "Teller"), " ");
}

TEST_P(ImportTest, RecordsWhoseBillIsMissingOrUnreachableAreReportedNotPosted) {
  db->Insert({{"Bill_No", "7"}, {"SblPrt", "7.00-1-1"}});
  db->Insert({{"Bill_No", "8"}, {"SblPrt", ""}});
  const std::string notFound = BuildPaymentRecord(Payment(777, "9.99-9-9", 10000, 10000));
  const ImportOutcome outcome = Import(notFound + File({
                                                      Payment(555, "7.00-1-1", 10000, 10000),  // found by SBL only
                                                      Payment(556, "", 10000, 10000),  // empty SBL never matches
                                                      Payment(7, "", 10000, 10000),    // found by number
                                                  }));
  ASSERT_TRUE(outcome.completed);
  ASSERT_EQ(platform.messages.size(), 3u);
  EXPECT_EQ(platform.messages[0].caption, "Did NOT find- bill no-777  SBL- 9.99-9-9");
  EXPECT_EQ(platform.messages[0].text, QString::fromLatin1(notFound.data(), 704));
  EXPECT_EQ(platform.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(platform.messages[1].caption, "NOT posted- bill no-555  SBL- 7.00-1-1");
  EXPECT_EQ(platform.messages[2].caption, "Did NOT find- bill no-556  SBL- ");
  EXPECT_EQ(outcome.totals.posted, 1);
  EXPECT_EQ(outcome.totals.tax, Cents(10000));
  EXPECT_EQ(Col(7, "Paid_Flag"), "P");
  EXPECT_EQ(Col(8, "Paid_Flag"), " ") << "a bill with an empty SBL is not hit by a record with an empty SBL";
  EXPECT_EQ(platform.statuses.last(), "TCWEBFMA Records read 4 of 4 ... Bill # 7")
      << "the position is the record's number in the file, whether its bill was found or not";
}

TEST_P(ImportTest, EveryPieceOfTheFileIsSettledInFileOrder) {
  db->Insert({{"Bill_No", "30"}, {"SblPrt", "S30"}, {"BillAmt", "100.00"}});
  db->Insert({{"Bill_No", "31"}, {"SblPrt", "S31"}, {"BillAmt", "80.00"}});
  RecordingObserver watcher;
  observer = &watcher;
  const ImportOutcome outcome = Import(File({
                                           Payment(30, "S30", 12000, 12000, 0, "20260115"),
                                           Payment(777, "NONE", 5000, 5000),
                                           Payment(555, "S31", 5000, 5000),
                                           Payment(31, "S31", 7500, 7500, 25, "00000000", 'N'),
                                       }) +
                                       "2026 short");
  ASSERT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.committedRecords, 5);
  struct Expected {
    RecordFate fate;
    const char* bill;
    std::optional<int64_t> billAmount;
    int64_t credit;
    int64_t taxChanged;
    const char* paidDate;
  };
  const std::vector<Expected> expected = {
      {RecordFate::kPosted, "30", 10000, 0, 2000, "01/15/2026"}, {RecordFate::kNotFound, "777", std::nullopt, 0, 0, ""},
      {RecordFate::kNotPosted, "555", 8000, 3000, 0, ""},        {RecordFate::kNotPaid, "31", 8000, 500, 0, ""},
      {RecordFate::kIncomplete, "", std::nullopt, 0, 0, ""},
  };
  ASSERT_EQ(watcher.settled.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const RecordOutcome& got = watcher.settled[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.record, static_cast<qint64>(i + 1));
    EXPECT_EQ(got.offset, static_cast<int64_t>(i) * kPaymentRecordSize);
    EXPECT_EQ(got.fate, expected[i].fate);
    EXPECT_EQ(got.billText, expected[i].bill);
    EXPECT_EQ(got.billAmount.has_value(), expected[i].billAmount.has_value());
    if (got.billAmount && expected[i].billAmount) {
      EXPECT_EQ(*got.billAmount, Cents(*expected[i].billAmount));
    }
    EXPECT_EQ(got.credit, Cents(expected[i].credit));
    EXPECT_EQ(got.taxChanged, Cents(expected[i].taxChanged));
    EXPECT_EQ(got.paidDate, expected[i].paidDate);
  }
  EXPECT_EQ(watcher.settled[3].penaltyPaid, Cents(25));
  EXPECT_EQ(watcher.settled[4].text, "2026 short");
}

TEST_P(ImportTest, ACancelledRunRollsBackItsOpenBatchAndARerunCompletesIt) {
  db->Insert({{"Bill_No", "40"}, {"SblPrt", "S40"}, {"BillAmt", "100.00"}});
  db->Insert({{"Bill_No", "41"}, {"SblPrt", "S41"}, {"BillAmt", "100.00"}, {"DescCode", "Y1"}});
  const std::string bytes = File({Payment(40, "S40", 10000, 10000), Payment(999, "NONE", 100, 100)});
  const std::string dueBefore = Col(41, "BalDue");
  RecordingObserver watcher;
  observer = &watcher;
  const auto cancelAt = [&](ImportPhase phase, qint64 done) {
    watcher.stopAt = {phase, done};
    const ImportOutcome cancelled = Import(bytes);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.completed);
    EXPECT_TRUE(cancelled.error.isEmpty());
  };
  cancelAt(ImportPhase::kPosting, 1);
  EXPECT_EQ(Col(40, "Paid_Flag"), " ") << "the cancelled posting's batch was rolled back";
  cancelAt(ImportPhase::kRecalculating, 0);
  EXPECT_EQ(Col(41, "BalDue"), dueBefore) << "the cancelled recalculation wrote nothing";
  watcher.stopAt.reset();
  ASSERT_TRUE(Import(bytes).completed);
  EXPECT_EQ(Col(40, "Paid_Flag"), "P");
  EXPECT_NE(Col(41, "BalDue"), dueBefore);
}

// A record's box waits on a person: by then its batch is committed, so another clerk's
// pavlon-cli can post a file paying the very bill this run posted, and finish, while the box
// is up; and the file's other bills are already paid.
TEST_P(ImportTest, ARecordsBoxComesOnlyOnceItsBatchIsCommitted) {
  db->Insert({{"Bill_No", "42"}, {"SblPrt", "S42"}});
  db->Insert({{"Bill_No", "43"}, {"SblPrt", "S43"}});
  db->Insert({{"Bill_No", "44"}, {"SblPrt", "S44"}});
  const PaymentFile otherClerksFile({Payment(42, "S42", 10000, 10000, 0, "20260410"), Payment(44, "S44", 100, 100)});
  const QTemporaryDir otherClerksHome;
  std::vector<std::string> paidWhileBoxShown;
  test::CliRun otherClerk;
  platform.onMessage = [&](const test::TestPlatform::Message&) {
    paidWhileBoxShown = {Col(42, "Paid_Flag"), Col(43, "Paid_Flag")};
    otherClerk = test::RunProgram(PAVLON_CLI, {"import", otherClerksFile.Path(), "--home", otherClerksHome.path(),
                                               "--connect", db->ConnectionString()});
  };
  const ImportOutcome outcome = Import(File({
      Payment(42, "S42", 10000, 10000),
      Payment(777, "NONE", 100, 100),
      Payment(43, "S43", 10000, 10000),
  }));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].caption, "Did NOT find- bill no-777  SBL- NONE");
  EXPECT_EQ(paidWhileBoxShown, (std::vector<std::string>{"P", "P"})) << "the box came after the commit";
  EXPECT_EQ(otherClerk.exitCode, 0) << otherClerk.out << otherClerk.err;
  EXPECT_EQ(Col(42, "Paid_Date"), "04/10/2026") << "the other clerk's posting came after this run's";
  EXPECT_EQ(Col(44, "Paid_Flag"), "P");
}

// Cancel clicked while the first of several boxes is up ends the run: no box after it, and
// the committed batch stays posted.
TEST_P(ImportTest, CancelWhileABoxIsUpShowsNoFurtherBox) {
  db->Insert({{"Bill_No", "44"}, {"SblPrt", "S44"}});
  struct CancelOnFirstBox : ImportObserver {
    bool cancelled = false;
    bool KeepGoing(ImportPhase, qint64, qint64) override { return !cancelled; }
  } watcher;
  observer = &watcher;
  platform.onMessage = [&](const test::TestPlatform::Message&) { watcher.cancelled = true; };
  const ImportOutcome outcome = Import(File({
      Payment(901, "NONE1", 100, 100),
      Payment(44, "S44", 10000, 10000),
      Payment(902, "NONE2", 100, 100),
      Payment(903, "NONE3", 100, 100),
  }));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(platform.messages.size(), 1u) << "no box after Cancel";
  EXPECT_EQ(outcome.committedRecords, 4);
  EXPECT_EQ(Col(44, "Paid_Flag"), "P") << "the batch was committed before its boxes";
}

// A batch rolled back by an error shows none of its boxes: its records were not posted,
// and the posting report lists them.
TEST(ImportFailureTest, ARolledBackBatchShowsNoneOfItsBoxes) {
  test::TestExtract db;
  db.Insert({{"Bill_No", "2"}, {"SblPrt", "B"}});
  db.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON ARLMYR WHEN NEW.Bill_No = 2 "
      "BEGIN SELECT RAISE(ABORT, 'bill 2 is locked'); END");
  const PaymentFile payments({Payment(900, "NONE", 100, 100), Payment(2, "B", 10000, 10000)});
  test::TestPlatform platform;
  const ImportOutcome outcome = RunImport(db.ConnectionString(), payments.Path(), platform);
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(platform.messages.empty()) << platform.Captions().join(", ").toStdString();
}

TEST_P(ImportTest, TheBillNumberWinsOverAnotherBillWithTheSameSbl) {
  db->Insert({{"Bill_No", "10"}, {"SblPrt", "SAME"}, {"BillAmt", "50.00"}});
  db->Insert({{"Bill_No", "11"}, {"SblPrt", "SAME"}, {"BillAmt", "100.00"}});
  ASSERT_TRUE(Import(File({Payment(11, "SAME", 10000, 10000)})).completed);
  EXPECT_EQ(Col(11, "Credit"), "0.00") << "compared with bill 11's own amount, not bill 10's";
  EXPECT_EQ(Col(11, "Paid_Flag"), "P");
  EXPECT_EQ(Col(10, "Paid_Flag"), " ");
}

TEST_P(ImportTest, OnlyWholeRecordsArePosted) {
  db->Insert({{"Bill_No", "12"}, {"SblPrt", "S12"}});
  const std::string one = File({Payment(12, "S12", 10000, 10000)});
  ImportOutcome outcome = Import(one + "\x1a");
  ASSERT_TRUE(outcome.completed);
  EXPECT_TRUE(platform.messages.empty()) << "an end-of-file byte is no record";
  EXPECT_EQ(outcome.totals.recordEstimate, 1);

  outcome = Import(one + "2026    0000013");
  ASSERT_TRUE(outcome.completed);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.startsWith("Incomplete record of 15 bytes at the end of"));
  EXPECT_EQ(outcome.totals.posted, 1);
}

TEST_P(ImportTest, RecalculatesUnpaidBillsAndLeavesPaidOnesAlone) {
  db->Insert({{"Bill_No", "20"}, {"SblPrt", "P20"}});  // paid by this file
  db->Insert({{"Bill_No", "21"}, {"Paid_Flag", std::nullopt}, {"DescCode", "Y1"}, {"BillAmt", "100.00"}});
  db->Insert({{"Bill_No", "22"}, {"DescCode", "Y1"}, {"BillAmt", "100.00"}, {"Credit", "10.00"}});
  db->Insert({{"Bill_No", "23"}, {"DescCode", "XX"}, {"BillAmt", "250.25"}});
  db->Insert({{"Bill_No", "24"}, {"DescCode", "CO"}, {"BillAmt", "80.00"}});
  ASSERT_TRUE(Import(File({Payment(20, "P20", 10000, 10000)})).completed);

  EXPECT_TRUE(db->IsNull(20, "BalDue"));
  EXPECT_EQ(Col(20, "DueDate"), "  ");
  EXPECT_EQ(Col(21, "Paid_Flag"), " ") << "a NULL flag leaves the pass blank";
  EXPECT_EQ(Col(21, "Teller"), " ");
  // County tax: 1 % interest a month from February; due at the month's end, moved off a weekend.
  // clang-format off
  const std::vector<std::tuple<long long, const char*, std::string>> schedule = {
      {21, "BalDue", "100.00"}, {21, "DueDate", "02/02/26"},  {21, "PayDue1", "101.00"},
      {21, "DueDate1", "03/02/26"}, {21, "PayDue2", "102.00"}, {21, "DueDate2", "03/31/26"},
      // With a credit the rules see BillAmt - Credit and the credit, and the amount due starts from BillAmt.
      {22, "BalDue", "100.00"}, {22, "PayDue1", "100.80"}, {22, "PayDue2", "101.60"},
      {23, "BalDue", "250.25"}, {23, "PayDue1", "250.25"}, {23, "PayDue2", "250.25"},
      {23, "DueDate", "        "}, {23, "DueDate2", "        "},
      {24, "BalDue", "80.00"}, {24, "DueDate", "03/16/26"}, {24, "DueDate2", "03/16/26"},
  };
  // clang-format on
  for (const auto& [bill, column, value] : schedule) EXPECT_EQ(Col(bill, column), value) << bill << " " << column;
}

TEST_P(ImportTest, StoredAmountsAreReadToTheNearestCentBesideNonAsciiText) {
  // SQLite keeps NUMERIC values as REAL; a value with many decimals must still give its cents.
  db->Insert({{"Bill_No", "50"}, {"DescCode", "Y1"}, {"BillAmt", "100.004999999999"}, {"FileKey", "461800-Müller"}});
  db->Insert({{"Bill_No", "51"}, {"DescCode", "Y1"}, {"BillAmt", "99.9950000001"}, {"SchoolCode", "Ñ73001"}});
  ASSERT_EQ(Recalculate(), 2);
  EXPECT_EQ(Col(50, "BalDue"), "100.00");
  EXPECT_EQ(Col(50, "PayDue1"), "101.00");
  EXPECT_EQ(Col(51, "BalDue"), "100.00");
  EXPECT_EQ(Col(51, "PayDue2"), "102.00");
}

TEST_P(ImportTest, AQuoteInAnSblStaysData) {
  db->Insert({{"Bill_No", "30"}, {"SblPrt", "O'Brien-1"}});
  db->Insert({{"Bill_No", "31"}, {"SblPrt", "x"}});
  const ImportOutcome outcome =
      Import(File({Payment(30, "O'Brien-1", 10000, 10000), Payment(999, "x' OR '1'='1", 10000, 10000)}));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  EXPECT_EQ(Col(30, "Paid_Flag"), "P");
  EXPECT_EQ(Col(31, "Paid_Flag"), " ");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].caption, "Did NOT find- bill no-999  SBL- x' OR '1'='1");
}

TEST_P(ImportTest, AnUnreadableFileIsNamedAndTheRecalculationStillRuns) {
  db->Insert({{"Bill_No", "40"}, {"DescCode", "CO"}});
  const ImportOutcome outcome = ImportFile(files.filePath(QStringLiteral("missing/TCWEBFMA")));
  ASSERT_TRUE(outcome.completed);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.contains("missing/TCWEBFMA"));
  EXPECT_TRUE(platform.messages[0].text.contains("No such file"));
  EXPECT_EQ(outcome.totals.posted, 0);
  EXPECT_EQ(Col(40, "DueDate"), "03/16/26");
}

// Rows that share a bill number, or have none, are each recalculated on their own;
// a paid row is never touched, whatever number it shares.
TEST_P(ImportTest, EveryUnpaidRowGetsItsOwnScheduleAndPaidRowsAreLeftAlone) {
  // Extracts built by other programs need not keep bill numbers unique or filled in.
  db->Exec("DROP INDEX ARLMYR_Bill_No");
  if (db->Name() == "PostgreSQL") {
    db->Exec("ALTER TABLE ARLMYR ALTER COLUMN Bill_No DROP NOT NULL");
  } else {
    std::string definition = test::BillTableDefinition(false);
    definition.erase(definition.find(" NOT NULL"), 9);
    db->Exec("DROP TABLE ARLMYR");
    db->Exec(definition);
  }
  db->Insert({{"Bill_No", "500"}, {"DescCode", "Y1"}, {"Paid_Flag", "P"}, {"Teller", "LC"}, {"TotalTax", "100.00"}});
  db->Insert({{"Bill_No", "500"}, {"DescCode", "Y1"}, {"BillAmt", "300.00"}});
  db->Insert({{"Bill_No", "600"}, {"DescCode", "Y1"}, {"BillAmt", "100.00"}, {"Paid_Flag", std::nullopt}});
  db->Insert({{"Bill_No", "600"}, {"DescCode", "Y1"}, {"BillAmt", "200.00"}});
  db->Insert({{"Bill_No", std::nullopt}, {"DescCode", "Y1"}, {"BillAmt", "400.00"}});
  EXPECT_EQ(Recalculate(), 4);
  // Y1 adds 1 % by February 3 and 2 % by March 3.
  // clang-format off
  const std::vector<std::string> expected = {
      "Bill_No = 500 AND Paid_Flag = 'P' AND Teller = 'LC' AND BalDue IS NULL AND PayDue1 IS NULL AND DueDate = '  '",
      "Bill_No = 500 AND Paid_Flag = ' ' AND BillAmt = 300 AND BalDue = 300 AND PayDue1 = 303 AND PayDue2 = 306",
      "Bill_No = 600 AND Paid_Flag = ' ' AND BillAmt = 100 AND BalDue = 100 AND PayDue1 = 101 AND PayDue2 = 102",
      "Bill_No = 600 AND Paid_Flag = ' ' AND BillAmt = 200 AND BalDue = 200 AND PayDue1 = 202 AND PayDue2 = 204",
      "Bill_No IS NULL AND Paid_Flag = ' ' AND BalDue = 400 AND PayDue1 = 404 AND DueDate2 = '03/31/26'",
  };
  // clang-format on
  for (const std::string& where : expected) EXPECT_EQ(db->Count(where), 1) << where;
}

// A file that is no payment file is refused before anything changes: no
// record posted, no recalculation, one message (by the caller), no totals.
TEST_P(ImportTest, AFileThatIsNoPaymentFileChangesNothing) {
  db->Insert({{"Bill_No", "7"}, {"SblPrt", "7"}, {"DescCode", "Y1"}});
  std::string badYear = BuildPaymentRecord(Payment(7, "7", 10000, 10000));
  badYear.replace(0, 4, "20a6");
  // clang-format off
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"empty", "", "holds 0 bytes"},
      {"settings file", "[Defaults]\nIP=192.0.2.10\nPassWord=secret\n", "less than one payment record"},
      {"one byte short", BuildPaymentRecord(Payment(7, "7", 10000, 10000)).substr(0, 703), "holds 703 bytes"},
      {"database", std::string("SQLite format 3\0", 16) + std::string(4080, '\0'), "four-digit year"},
      {"letter in the year", badYear + BuildPaymentRecord(Payment(7, "7", 10000, 10000)), "four-digit year"},
  };
  // clang-format on
  for (const auto& [name, bytes, reason] : cases) {
    const ImportOutcome outcome = Import(bytes);
    EXPECT_TRUE(outcome.notPaymentFile) << name;
    EXPECT_FALSE(outcome.completed) << name;
    EXPECT_TRUE(outcome.error.contains("is not a payment file")) << name << ": " << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(reason)) << name << ": " << outcome.error.toStdString();
    EXPECT_FALSE(outcome.error.contains("secret")) << name;
    EXPECT_EQ(Col(7, "Paid_Flag"), " ") << name;
    EXPECT_EQ(Col(7, "DueDate"), "  ") << name << ": the recalculation ran";
  }
  EXPECT_TRUE(platform.messages.empty());
}

// A read error is no end of file: the run stops, names the file, the offset and the reason.
TEST_P(ImportTest, AReadErrorStopsTheRunInsteadOfEndingTheFile) {
  db->Insert({{"Bill_No", "8"}, {"DescCode", "Y1"}});
  // A folder opens like a file, and every read of it fails.
  const QString folder = files.filePath(QStringLiteral("TCWEBFMA.d"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const ImportOutcome outcome = ImportFile(folder);
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(outcome.notPaymentFile);
  EXPECT_TRUE(outcome.error.contains(folder)) << outcome.error.toStdString();
  EXPECT_TRUE(outcome.error.contains("at byte 0")) << outcome.error.toStdString();
  EXPECT_TRUE(outcome.error.contains("Is a directory")) << outcome.error.toStdString();
  EXPECT_EQ(Col(8, "DueDate"), "  ") << "no recalculation after a failed read";
}

// A NUL byte in a date or year field is a blank in the stored text, never its end.
TEST_P(ImportTest, ANulInTheDateKeepsTheStoredDateWhole) {
  db->Insert({{"Bill_No", "9"}, {"SblPrt", "9"}});
  std::string record = BuildPaymentRecord(Payment(9, "9", 10000, 10000, 0,
                                                  std::string("2026\0\0"
                                                              "02",
                                                              8)));
  const ImportOutcome outcome = Import(record);
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  EXPECT_EQ(Col(9, "Paid_Date"), "  /02/2026");
  EXPECT_EQ(Col(9, "Post_Date"), "  /02/2026");
}

// Posting goes a batch of records at a time; the outcome is still that of posting
// them one by one: a bill paid twice ends as the later record left it, and both count.
TEST_P(ImportTest, ABillPaidTwiceInOneFileEndsAsTheLaterRecordLeftIt) {
  db->Insert({{"Bill_No", "60"}, {"SblPrt", "S60"}, {"BillAmt", "100.00"}});
  db->Insert({{"Bill_No", "61"}, {"SblPrt", "S61"}, {"BillAmt", "100.00"}});
  RecordingObserver watcher;
  observer = &watcher;
  const ImportOutcome outcome = Import(File({
      Payment(60, "S60", 9000, 9000, 100, "20260110"), Payment(61, "S61", 10000, 10000, 0, "20260111"),
      Payment(60, "S60", 10000, 10000, 0, "20260220"),
      Payment(61, "S61", 10000, 10000, 0, "20260301", 'N'),  // not paid: leaves the earlier posting alone
  }));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  EXPECT_EQ(Col(60, "Paid_Date"), "02/20/2026");
  EXPECT_EQ(Col(60, "TotalTax"), "100.00");
  EXPECT_EQ(Col(60, "Penalty"), "0.00");
  EXPECT_EQ(Col(60, "Credit"), "0.00") << "the earlier record's credit of 10.00 was overwritten";
  EXPECT_EQ(Col(61, "Paid_Date"), "01/11/2026");
  EXPECT_EQ(outcome.totals.posted, 4);
  EXPECT_EQ(outcome.totals.tax, Cents(39000));
  EXPECT_EQ(outcome.totals.penalty, Cents(100));
  EXPECT_EQ(outcome.totals.credit, Cents(1000)) << "both payments of bill 60 count";
  ASSERT_EQ(watcher.settled.size(), 4u);
  const std::vector<RecordFate> fates = {RecordFate::kPosted, RecordFate::kPosted, RecordFate::kPosted,
                                         RecordFate::kNotPaid};
  for (size_t i = 0; i < fates.size(); ++i) EXPECT_EQ(watcher.settled[i].fate, fates[i]) << i;
  EXPECT_EQ(platform.statuses.last(), "TCWEBFMA Records read 4 of 4 ... Bill # 61");
}

// Rows stored in another order than their bill numbers (an extract built by another
// program, or grown over the years), more of them than one statement of the batched
// lookups and writes takes: every bill still gets its own payment and its own schedule.
TEST_P(ImportTest, RowsStoredOutOfBillNumberOrderEachGetTheirOwnValues) {
  constexpr int kBills = 1200;
  std::vector<int> order(kBills);
  for (int i = 0; i < kBills; ++i) order[static_cast<size_t>(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(12));
  // One INSERT of every row: each bill's amount is its number in dollars, its SBL "S" and its number.
  std::string rows;
  for (const int bill : order) {
    rows += (rows.empty() ? "(" : ",(") + std::to_string(bill) + ",'S" + std::to_string(bill) + "'," +
            std::to_string(bill) + ",'2026','Y1',' ',0,0,' ','461800-1','461801')";
  }
  db->Exec(
      "INSERT INTO ARLMYR (Bill_No,SblPrt,BillAmt,TaxYr,DescCode,Paid_Flag,Credit,Fees,Teller,FileKey,SchoolCode) "
      "VALUES " +
      rows);
  // Every other bill is paid, its web amount one dollar less than the bill (a credit of 1.00), in
  // descending order; bill 3 is also found through its SBL under a number no bill has.
  std::vector<PaymentRecordContent> payments;
  for (int bill = kBills; bill >= 1; bill -= 2)
    payments.push_back(Payment(bill, "S" + std::to_string(bill), (bill - 1) * 100, (bill - 1) * 100));
  payments.push_back(Payment(99999, "S3", 100, 100));
  const ImportOutcome outcome = Import(File(payments));
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  EXPECT_EQ(outcome.totals.credit, Cents(100 * kBills / 2));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].caption, "NOT posted- bill no-99999  SBL- S3");
  EXPECT_EQ(db->Count("Paid_Flag = 'P' AND Credit = 1 AND TotalTax = BillAmt - 1 AND Bill_No % 2 = 0"), kBills / 2);
  // Y1 adds 1 % by February 3 and 2 % by March 3.
  EXPECT_EQ(db->Count("Paid_Flag = ' ' AND BalDue = BillAmt AND PayDue1 = ROUND(BillAmt * 1.01, 2) AND "
                      "PayDue2 = ROUND(BillAmt * 1.02, 2) AND Bill_No % 2 = 1"),
            kBills / 2);
}

INSTANTIATE_TEST_SUITE_P(Databases, ImportTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

// A database error stops the run, rolls back what is not committed and is reported, never shown as success.
TEST(ImportFailureTest, ADatabaseErrorStopsTheRunAndRollsBack) {
  test::TestExtract db;
  db.Insert({{"Bill_No", "1"}, {"SblPrt", "A"}});
  db.Insert({{"Bill_No", "2"}, {"SblPrt", "B"}});
  db.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON ARLMYR WHEN NEW.Bill_No = 2 "
      "BEGIN SELECT RAISE(ABORT, 'bill 2 is locked'); END");
  const PaymentFile payments({Payment(1, "A", 10000, 10000), Payment(2, "B", 10000, 10000)});
  test::TestPlatform platform;
  const ImportOutcome outcome = RunImport(db.ConnectionString(), payments.Path(), platform);
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(outcome.error.contains("bill 2")) << outcome.error.toStdString();
  EXPECT_TRUE(outcome.error.contains("locked")) << outcome.error.toStdString();
  EXPECT_EQ(db.Text(1, "Paid_Flag"), " ") << "bill 1 shared the rolled-back batch";
  EXPECT_EQ(platform.waitDepth, 0);
}

// psqlODBC runs each statement inside a savepoint of its own unless told to roll
// back the whole transaction on an error: a second round trip for every statement.
// The program's connections leave it out: a failed statement takes its whole
// transaction with it, as the passes roll back on any error anyway.
TEST(ServerConnectionTest, AFailedStatementTakesItsWholeTransactionWithIt) {
  std::string reason;
  if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
  const test::TestPostgres server;
  server.Insert({{"Bill_No", "1"}});
  DatabaseConnection connection;
  ASSERT_TRUE(connection.Connect(server.ConnectionString()).Error().message.isEmpty());
  QSqlDatabase db = connection.Database();
  ASSERT_TRUE(db.transaction());
  QSqlQuery query(db);
  EXPECT_TRUE(query.exec(QStringLiteral("UPDATE ARLMYR SET Teller = 'XX' WHERE Bill_No = 1")));
  EXPECT_FALSE(query.exec(QStringLiteral("SELECT No_Such_Column FROM ARLMYR")));
  db.commit();
  EXPECT_EQ(server.Text(1, "Teller"), " ") << "the driver undid the failed statement alone";
}

// An amount beyond the money type's range is refused where it would be written:
// the run stops naming the bill, and no row carries the overflow marker.
TEST(ImportFailureTest, AnAmountTooLargeToStoreStopsTheRunNamingTheBill) {
  test::TestExtract db;
  db.Insert({{"Bill_No", "69"}, {"DescCode", "Y1"}});
  db.Insert({{"Bill_No", "70"}, {"DescCode", "Y1"}, {"BillAmt", "92000000000.00"}});
  const PaymentFile payments({Payment(69, "", 10000, 0, 0, "00000000", 'N')});
  test::TestPlatform platform;
  const ImportOutcome outcome = RunImport(db.ConnectionString(), payments.Path(), platform);
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(outcome.error.contains("bill 70")) << outcome.error.toStdString();
  EXPECT_TRUE(outcome.error.contains("too large")) << outcome.error.toStdString();
  EXPECT_EQ(db.Count("BalDue IS NOT NULL OR PayDue1 IS NOT NULL"), 0) << "the batch was rolled back";
}

// Another program holding the extract locked: the run says it is waiting, goes on
// when the lock is gone, and gives up with that message when it is not.
// A writer blocks the run's first write; a reader blocks its commit.
struct LockCase {
  const char* name;
  const char* lock;
  bool released;
};

class LockedExtractTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedExtractTest, TheRunWaitsVisiblyAndGivesUpInTime) {
  const bool released = GetParam().released;
  test::TestExtract db;
  db.Insert({{"Bill_No", "80"}, {"SblPrt", "80"}, {"DescCode", "Y1"}});
  const PaymentFile payments({Payment(80, "80", 10000, 10000)});

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, GetParam().lock, nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread releaser;
  if (released) {
    releaser = std::thread([other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
  }
  // The driver waits 200 ms on each try here instead of the program's 2 s.
  const QString shortWait = QString(db.ConnectionString()).replace("Timeout=2000", "Timeout=200");
  ASSERT_TRUE(shortWait.contains("Timeout=200;") || shortWait.endsWith("Timeout=200"));
  test::TestPlatform platform;
  const auto giveUp = released ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(1000);
  const ImportOutcome outcome = RunImport(shortWait, payments.Path(), platform, giveUp);
  if (releaser.joinable()) releaser.join();
  sqlite3_close(other);

  EXPECT_TRUE(platform.statuses.contains("waiting for the database (locked by another program)"));
  if (released) {
    EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(db.Text(80, "Paid_Flag"), "P");
  } else {
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.error.contains("locked by another program")) << outcome.error.toStdString();
    EXPECT_EQ(db.Text(80, "Paid_Flag"), " ");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lock, LockedExtractTest,
                         ::testing::Values(LockCase{"WriterReleased", "BEGIN IMMEDIATE", true},
                                           LockCase{"WriterHeld", "BEGIN IMMEDIATE", false},
                                           LockCase{"ReaderReleased", "BEGIN; SELECT count(*) FROM ARLMYR", true},
                                           LockCase{"ReaderHeld", "BEGIN; SELECT count(*) FROM ARLMYR", false},
                                           LockCase{"ExclusiveReleased", "BEGIN EXCLUSIVE", true},
                                           LockCase{"ExclusiveHeld", "BEGIN EXCLUSIVE", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// An EXCLUSIVE lock (another program's write transaction that has begun writing) keeps out
// every read, even the check that the bill table is there, which each command makes first:
// the check waits the same way, and a lock that stays is named a lock, never a missing table.
class LockedTableCheckTest : public ::testing::TestWithParam<bool> {};

TEST_P(LockedTableCheckTest, TheCheckWaitsAndNamesTheLock) {
  const bool released = GetParam();
  test::TestExtract db;
  db.Insert({{"Bill_No", "81"}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread releaser;
  if (released) {
    releaser = std::thread([other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
  }
  DatabaseConnection connection;
  ASSERT_TRUE(connection.Connect(QString(db.ConnectionString()).replace("Timeout=2000", "Timeout=200"))
                  .Error()
                  .message.isEmpty());
  QStringList notices;
  const auto giveUp = released ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(1000);
  const QString error = BillTable::CheckTableExists(connection.Database(),
                                                    {giveUp, [&notices](const QString& notice) { notices << notice; }})
                            .Error()
                            .message;
  if (releaser.joinable()) releaser.join();
  sqlite3_close(other);

  EXPECT_EQ(notices, QStringList{"waiting for the database (locked by another program)"});
  if (released) {
    EXPECT_EQ(error, QString());
  } else {
    EXPECT_TRUE(error.contains("locked by another program")) << error.toStdString();
    EXPECT_FALSE(error.contains("no bill table")) << error.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Lock, LockedTableCheckTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Released" : "Held"); });

}  // namespace
}  // namespace pavlon
