// pavlon-cli's command line: what it accepts, what it refuses before anything runs, its exit status.
#include "posting/payment_record.h"
#include "session/settings_file.h"
#include "test_cli.h"
#include "test_extract.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pavlon {
namespace {

using test::CliRun;

CliRun RunCli(const QStringList& arguments, const QString& workingFolder = {}) {
  return test::RunProgram(PAVLON_CLI, arguments, workingFolder);
}

std::string PaymentFor(qint64 billNo) {
  return BuildPaymentRecord(
      {2026, billNo, Decimal::FromCents(10000), 'Y', Decimal::FromCents(10000), Decimal(), "20260302", ""});
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    extract.Insert({{"Bill_No", "5"}, {"DescCode", "Y1"}});
    payments = extract.Folder().PavlonFile(QStringLiteral("TCWEBFMA"));
    ASSERT_TRUE(test::WriteAll(payments, QByteArray::fromStdString(PaymentFor(5))));
  }
  QStringList Home() const { return {QStringLiteral("--home"), extract.Home()}; }

  test::TestExtract extract;
  QString payments;
};

// A mistyped command line runs nothing: usage error, exit 2, the fault named, usage on stderr.
TEST_F(CliTest, AMalformedCommandLineRunsNothing) {
  // clang-format off
  const std::vector<std::pair<QStringList, const char*>> cases = {
      {{"import", payments, "--conect", extract.ConnectionString()}, "'conect'"},
      {{"import", payments, "--home"}, "--home"},
      {{"import", payments, payments}, "unexpected argument"},
      {{"import"}, "FILE is missing"},
      {{"delete-payment", "5", "--port", "21"}, "'port'"},
      {{"calc", "extra"}, "unexpected argument"},
      {{"upload", "--port", "99999"}, "--port"},
      {{"upload", "--secure", "tls"}, "--secure takes ftps, sftp or off"},
      {{"sample", "--bills", "ten"}, "--bills"},
      {{"imprt", payments}, "unknown command"},
      {{}, "command is missing"},
  };
  // clang-format on
  for (const auto& [arguments, fault] : cases) {
    const bool takesHome = !arguments.isEmpty() && arguments[0] != "imprt" && arguments[0] != "calc";
    const CliRun run = RunCli(arguments + (takesHome ? Home() : QStringList()));
    const std::string what = arguments.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, 2) << what;
    EXPECT_NE(run.err.find(fault), std::string::npos) << what << "\n" << run.err;
    EXPECT_EQ(run.out, "") << what;
  }
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), " ") << "nothing was posted";
  EXPECT_EQ(extract.Text(5, "DueDate"), "  ") << "nothing was recalculated";
}

TEST_F(CliTest, HelpGoesToStandardOutputAndSucceeds) {
  for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"import", "--help"},
                                       QStringList{"delete-payment", "-h"}}) {
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString();
    EXPECT_NE(run.out.find("sage"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CliTest, OptionsTakeTheirValueAfterAnEqualsSign) {
  const CliRun run =
      RunCli({"import", payments, "--home=" + extract.Home(), "--connect=" + extract.ConnectionString()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), "P");
}

// A path of three characters or fewer is a file like any other on the command line.
TEST_F(CliTest, AShortPaymentFilePathIsPosted) {
  ASSERT_TRUE(QFile::copy(payments, QDir(extract.Home()).filePath("abc")));
  const CliRun run = RunCli(QStringList{"import", "abc"} + Home(), extract.Home());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("100.00"), std::string::npos) << run.out;
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), "P");
}

// Failures at run time exit 1 and change nothing.
TEST_F(CliTest, AFileThatIsNoPaymentFileFailsWithoutChangingAnything) {
  const SettingsFile settings(extract.Folder());
  ASSERT_TRUE(settings.Write({{settings_key::kPassWord, "s3cret-pass"}}).Error().message.isEmpty());
  for (const QString& file : {extract.Path(), settings.Path()}) {
    const CliRun run = RunCli(QStringList{"import", file} + Home());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("is not a payment file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("s3cret-pass"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(extract.Text(5, "DueDate"), "  ");
}

// A missing extract is named, and never created as an empty database that an upload would then send.
TEST_F(CliTest, AMissingExtractIsNamedAndNotCreated) {
  const QString moved = extract.Path() + ".moved";
  ASSERT_TRUE(QFile::rename(extract.Path(), moved));
  const SettingsFile settings(extract.Folder());
  // As the program remembered it before it added NoCreat=1, and as it remembers it now.
  for (const QString& lastFile : {QStringLiteral("DRIVER=SQLite3;DATABASE=%1;BigInt=1").arg(extract.Path()),
                                  extract.ConnectionString(), QString()}) {
    ASSERT_TRUE(settings.Write({{settings_key::kLastFile, lastFile}}).Error().message.isEmpty());
    for (const QStringList& command : {QStringList{"import", payments}, QStringList{"delete-payment", "5"}}) {
      const CliRun run = RunCli(command + Home());
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_NE(run.err.find(extract.Path().toStdString() + " does not exist"), std::string::npos) << run.err;
      EXPECT_FALSE(QFileInfo::exists(extract.Path())) << "an empty extract was created";
    }
  }
}

// --report puts the CSV where asked and the PDF beside it; with standard error no terminal,
// the run adds nothing there (no progress line).
TEST_F(CliTest, TheReportGoesWhereAskedAndStandardErrorStaysQuiet) {
  const QString report = QDir(extract.Home()).filePath("out/today.csv");
  const CliRun run = RunCli(QStringList{"import", payments, "--report", report} + Home());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Report: " + report.toStdString() + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Posted                      1\n"), std::string::npos) << run.out;
  EXPECT_EQ(test::ReadAll(report),
            "record,offset,bill_no,sbl,outcome,tax_paid,penalty_paid,web_bill_amt,bill_amt,credit,tax_changed,"
            "paid_date\r\n1,0,5,,posted,100.00,0.00,100.00,100.00,0.00,0.00,03/02/2026\r\n");
  EXPECT_TRUE(test::ReadAll(QDir(extract.Home()).filePath("out/today.pdf")).startsWith("%PDF"));
  EXPECT_TRUE(QDir(extract.Folder().PavlonDir() + "/Reports").entryList({"posting-*"}).isEmpty());
}

// A payment deleted after the file was posted must not come back by posting the file again:
// the second posting is refused (exit 1) unless --again is given.
TEST_F(CliTest, ADeletedPaymentDoesNotComeBackByPostingTheFileAgain) {
  ASSERT_EQ(RunCli(QStringList{"import", payments} + Home()).exitCode, 0);
  ASSERT_EQ(extract.Text(5, "Paid_Flag"), "P");
  const CliRun deleted = RunCli(QStringList{"delete-payment", "5"} + Home());
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  ASSERT_EQ(extract.Text(5, "Paid_Flag"), " ");

  const CliRun again = RunCli(QStringList{"import", payments} + Home());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find(payments.toStdString() + " was posted on "), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--again"), std::string::npos) << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), " ") << "the deleted payment came back";
  EXPECT_EQ(QDir(extract.Folder().PavlonDir() + "/Reports").entryList({"posting-*.csv"}).size(), 1);

  const CliRun forced = RunCli(QStringList{"import", payments, "--again"} + Home());
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), "P");
}

// The option parser speaks only of a wrong command line: a right one, whether its run then succeeds
// or fails (here no web server listens on port 1), shows nothing of it.
TEST_F(CliTest, ARightCommandLineDrawsNoWordFromTheParser) {
  const SettingsFile settings(extract.Folder());
  ASSERT_TRUE(settings.Write({{settings_key::kIP, "127.0.0.1"}}).Error().message.isEmpty());
  const QStringList offline = {"--port", "1", "--secure", "off"};
  for (const QStringList& command :
       {QStringList{"upload"} + offline, QStringList{"new-year", "--year", "2025"} + offline,
        QStringList{"quote", "5", "--date", "03/02/2026"}, QStringList{"delete-payment", "5"},
        QStringList{"import", payments}}) {
    const CliRun run = RunCli(command + Home());
    EXPECT_NE(run.exitCode, 2) << command.join(' ').toStdString() << "\n" << run.err;
    EXPECT_EQ(run.err.find("QCommandLineParser"), std::string::npos) << command.join(' ').toStdString() << "\n"
                                                                     << run.err;
  }
}

// Another program holding the extract EXCLUSIVE keeps out every read: each command says it is
// waiting for the database, and does its work once the lock is gone.
TEST_F(CliTest, EachCommandWaitsOutAnExtractLockedByAnotherProgram) {
  // The driver waits 200 ms on each try here instead of the program's 2 s.
  const QString shortWait = QString(extract.ConnectionString()).replace("Timeout=2000", "Timeout=200");
  for (const QStringList& command : {QStringList{"quote", "5", "--date", "03/02/2026"}, QStringList{"import", payments},
                                     QStringList{"delete-payment", "5"}}) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(extract.Path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread releaser([other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    const CliRun run = RunCli(command + Home() + QStringList{"--connect", shortWait});
    releaser.join();
    sqlite3_close(other);
    EXPECT_EQ(run.exitCode, 0) << command.join(' ').toStdString() << "\n" << run.err;
    EXPECT_NE(run.err.find("waiting for the database (locked by another program)"), std::string::npos) << run.err;
  }
  EXPECT_EQ(extract.Text(5, "Paid_Flag"), " ") << "posted, then deleted";
}

}  // namespace
}  // namespace pavlon
