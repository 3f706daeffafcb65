// The posting report, the "Don't show more" answer and the log of posted files, on a SQLite extract.
#include "posting/posting_report.h"
#include "db/database_connection.h"
#include "posting/payment_import.h"
#include "posting/payment_record.h"
#include "posting/posted_files_log.h"
#include "test_extract.h"
#include "test_files.h"
#include "test_platform.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pavlon {
namespace {

// Content for a year-2026 record that is paid by default ('Y'), carries no penalty and is dated
// 20260302.
PaymentRecordContent Payment(qint64 billNo, const std::string& sbl, int64_t webCents, int64_t taxCents,
                             int64_t penaltyCents = 0, const std::string& date = "20260302", char indicator = 'Y') {
  return {2026,
          billNo,
          Decimal::FromCents(webCents),
          indicator,
          Decimal::FromCents(taxCents),
          Decimal::FromCents(penaltyCents),
          date,
          sbl};
}

// Records are joined with no separator, so record n starts at byte 704 × (n − 1), which matches
// the offsets in the CSV.
std::string File(const std::vector<PaymentRecordContent>& records) {
  std::string bytes;
  for (const auto& record : records) bytes += BuildPaymentRecord(record);
  return bytes;
}

// Each test gets a fresh extract and test platform; the platform keeps the messages it was shown
// across several Runs in the same test.
class PostingReportTest : public ::testing::Test {
 protected:
  // One run over `bytes`, watched by a fresh report.
  ImportOutcome Run(const std::string& bytes) {
    // Every Run writes to the same TCWEBFMA path, replacing the bytes of the previous run.
    const QString path = extract.Folder().PavlonFile(QStringLiteral("TCWEBFMA"));
    EXPECT_TRUE(test::WriteAll(path, QByteArray::fromStdString(bytes)));
    DatabaseConnection connection;
    // An empty error message means the connection opened; EXPECT rather than ASSERT lets the run
    // go on, so later checks also report.
    EXPECT_EQ(connection.Connect(extract.ConnectionString()).Error().message, QString());
    // A new report for each run keeps its rows and counts to this one file; the import holds only
    // a raw pointer to it, and the fixture keeps it alive.
    report = std::make_unique<PostingReport>();
    PaymentImport import(connection.Database(), platform);
    import.SetObserver(report.get());
    return import.Run(path);
  }

  test::TestExtract extract;
  test::TestPlatform platform;
  std::unique_ptr<PostingReport> report;
};

// Every outcome once, an SBL that needs quoting, and a tail of end-of-file bytes that is no record.
TEST_F(PostingReportTest, TheCsvHasALineForEveryPieceOfTheFileWithItsOutcome) {
  // This SBL holds a comma and quotes, so its CSV field must be quoted with the quotes doubled.
  extract.Insert({{"Bill_No", "30"}, {"SblPrt", "S30"}, {"BillAmt", "100.00"}});
  extract.Insert({{"Bill_No", "31"}, {"SblPrt", "S,\"31\""}, {"BillAmt", "80.00"}});
  // The expected outcomes are: 30 matches its bill and is posted; 777 matches nothing; 555 matches
  // only bill 31's SBL and is not posted; 31 has indicator 'N' and is not paid; and the trailing
  // ten bytes "2026 short" are not padding, so they make an incomplete fifth piece.
  const ImportOutcome outcome = Run(File({
                                        Payment(30, "S30", 12000, 12000, 150, "20260115"),
                                        Payment(777, "NONE", 5000, 5000),
                                        Payment(555, "S,\"31\"", 5000, 5000),
                                        Payment(31, "S,\"31\"", 7500, 7500, 25, "00000000", 'N'),
                                    }) +
                                    "2026 short");
  ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
  // In the expected rows, bill 30 paid 120.00 against 100.00, giving a tax change of 20.00. Bills
  // 555 and 31 paid 50.00 and 75.00 against 80.00, giving credits of 30.00 and 5.00. The date
  // "00000000" of the unpaid record leaves paid_date empty.
  EXPECT_EQ(PostingReportCsv(report->Rows(), outcome),
            "record,offset,bill_no,sbl,outcome,tax_paid,penalty_paid,web_bill_amt,bill_amt,credit,tax_changed,"
            "paid_date\r\n"
            "1,0,30,S30,posted,120.00,1.50,120.00,100.00,0.00,20.00,01/15/2026\r\n"
            "2,704,777,NONE,not-found,50.00,0.00,50.00,,0.00,0.00,\r\n"
            "3,1408,555,\"S,\"\"31\"\"\",not-posted,50.00,0.00,50.00,80.00,30.00,0.00,\r\n"
            "4,2112,31,\"S,\"\"31\"\"\",not-paid,75.00,0.25,75.00,80.00,5.00,0.00,\r\n"
            "5,2816,,,incomplete,0.00,0.00,0.00,,0.00,0.00,\r\n");
  const FateCounts& counts = report->Counts();
  EXPECT_EQ((std::vector<qint64>{counts.read, counts.posted, counts.notPaid, counts.notFound, counts.notPosted,
                                 counts.incomplete}),
            (std::vector<qint64>{5, 1, 1, 1, 1, 1}));
  // A run that completed gives no stop note.
  EXPECT_EQ(StopNote(outcome, counts), "");
  // The printable report lists the four records that need attention, and not the posted one.
  const QString html =
      PostingReportHtml(ReadPaymentFileFacts(extract.Folder().PavlonFile("TCWEBFMA"), {}), *report, outcome);
  for (const char* attention :
       {"Bill not found", "Found by SBL only", "Not paid (bill unchanged)", "Incomplete record"})
    EXPECT_TRUE(html.contains(attention)) << attention;
  // The second word of each simplified HTML line is taken as a bill number, to check which bills
  // the report lists.
  const QStringList billsListed = [&html] {
    QStringList bills;
    for (const QString& line : html.split(u'\n')) bills << line.simplified().section(u' ', 1, 1);
    return bills;
  }();
  EXPECT_TRUE(billsListed.contains("777"));
  EXPECT_FALSE(billsListed.contains("30")) << "the posted bill needs no attention";
  EXPECT_TRUE(html.contains("195.00")) << "the tax total";
}

// The batch an error stopped is rolled back: its records are reported as such, never as posted.
TEST_F(PostingReportTest, AStoppedRunSaysWhereItStoppedAndWhatWasRolledBack) {
  // Bill 2 is locked by a trigger so that the second update fails after the first has already been
  // made in the same batch.
  extract.Insert({{"Bill_No", "1"}, {"SblPrt", "A"}});
  extract.Insert({{"Bill_No", "2"}, {"SblPrt", "B"}});
  extract.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON ARLMYR WHEN NEW.Bill_No = 2 "
      "BEGIN SELECT RAISE(ABORT, 'bill 2 is locked'); END");
  const ImportOutcome outcome = Run(File({Payment(1, "A", 10000, 10000), Payment(2, "B", 10000, 10000)}));
  ASSERT_FALSE(outcome.completed);
  // Bill 1's Paid_Flag is still blank, which shows its update was undone along with the failed
  // batch.
  EXPECT_EQ(extract.Text(1, "Paid_Flag"), " ");
  const QStringList lines = PostingReportCsv(report->Rows(), outcome).split("\r\n", Qt::SkipEmptyParts);
  // The header plus one row for each of the two records.
  ASSERT_EQ(lines.size(), 3) << "both records were read, and both were rolled back";
  EXPECT_EQ(lines[1], "1,0,1,A,rolled-back,100.00,0.00,100.00,100.00,0.00,0.00,");
  EXPECT_EQ(lines[2], "2,704,2,B,rolled-back,100.00,0.00,100.00,100.00,0.00,0.00,");
  const QString note = StopNote(outcome, report->Counts());
  EXPECT_TRUE(note.contains("stopped on an error")) << note.toStdString();
  EXPECT_TRUE(note.contains("bill 2 is locked")) << note.toStdString();
  // The note counts the records that stayed posted and names the range that was rolled back.
  EXPECT_TRUE(note.contains("0 of the 2 records read are posted; records 1 to 2 were rolled back"))
      << note.toStdString();
  EXPECT_TRUE(note.contains("Posting the same file again completes the work"));
}

// After "Don't show more for this file" the rest of that file's records go only to the report;
// the next file asks again.
TEST_F(PostingReportTest, DontShowMoreSilencesTheRestOfTheFileOnly) {
  extract.Insert({{"Bill_No", "9"}, {"SblPrt", "S9"}});
  const std::string bytes = File({Payment(701, "X1", 100, 100), Payment(702, "X2", 100, 100),
                                  Payment(555, "S9", 100, 100), Payment(703, "X3", 100, 100)});
  // The first message is declined and the second is accepted as "Don't show more", so only two of
  // the four records that need attention are shown.
  platform.silenceAnswers = {false, true};
  ASSERT_TRUE(Run(bytes).completed);
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.messages[0].caption, "Did NOT find- bill no-701  SBL- X1");
  EXPECT_EQ(platform.messages[1].caption, "Did NOT find- bill no-702  SBL- X2");
  EXPECT_TRUE(platform.messages[0].offeredSilence && platform.messages[1].offeredSilence);
  EXPECT_EQ(platform.messages[1].icon, MessageIcon::Exclamation);
  // Records that are silenced are still counted: 701, 702 and 703 are not found, and 555 is found
  // only by its SBL.
  EXPECT_EQ(report->Counts().notFound, 3);
  EXPECT_EQ(report->Counts().notPosted, 1);

  platform.messages.clear();
  ASSERT_TRUE(Run(bytes).completed);
  // The silence set during the first run does not carry over to a new run of the same bytes.
  EXPECT_EQ(platform.messages.size(), 4u) << "a new file shows its records again";
}

// Only a finished run counts as a file's posting; the latest one is named.
TEST(PostedFilesLogTest, OnlyAFinishedRunCountsAsPosted) {
  // The log lives in the program folder under a temporary home, so each run of the test starts
  // empty.
  QTemporaryDir home;
  const ProgramFolder folder(home.path());
  PostedFilesLog log(folder);
  EXPECT_FALSE(log.LastFinished("abc"));
  // A file name with a comma and quotes checks that such a name comes back from the log unchanged.
  const auto entry = [](const char* fingerprint, const char* when, bool finished) {
    PostedFileEntry e;
    e.fingerprint = fingerprint;
    e.fileName = "/in, \"quotes\"/TCWEBFMA";
    e.postedAt = QDateTime::fromString(when, Qt::ISODate);
    e.finished = finished;
    e.counts.posted = 7;
    return e;
  };
  // An empty error message means the append succeeded.
  ASSERT_EQ(log.Append(entry("abc", "2026-03-01T10:00:00", false)).Error().message, "");
  EXPECT_FALSE(log.LastFinished("abc")) << "a cancelled or stopped run is not a posting";
  ASSERT_EQ(log.Append(entry("abc", "2026-03-02T11:30:00", true)).Error().message, "");
  ASSERT_EQ(log.Append(entry("def", "2026-03-03T09:00:00", true)).Error().message, "");
  ASSERT_EQ(log.Append(entry("abc", "2026-03-04T12:00:00", false)).Error().message, "");
  // Of the three "abc" entries only the one from 03-02 is finished; the later unfinished one from
  // 03-04 does not replace it.
  const auto found = log.LastFinished("abc");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->postedAt, QDateTime::fromString("2026-03-02T11:30:00", Qt::ISODate));
  EXPECT_EQ(found->fileName, "/in, \"quotes\"/TCWEBFMA");
  EXPECT_EQ(found->counts.posted, 7);
  // The question gives the time of the posting as MM/DD/YYYY HH:MM.
  EXPECT_EQ(PostAgainQuestion("TCWEBFMA", *found), "TCWEBFMA was posted on 03/02/2026 11:30. Post it again?");
  EXPECT_FALSE(log.LastFinished("")) << "an unreadable file has no fingerprint to match";
}

}  // namespace
}  // namespace pavlon
