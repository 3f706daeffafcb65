// A run killed half-way leaves the extract consistent, and running the same file
// again ends in exactly the state of one uninterrupted run.
#include "cli/sample_data.h"
#include "test_extract.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <string>

namespace pavlon {
namespace {

std::string Dump(const QString& extract) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(extract.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM ARLMYR ORDER BY Bill_No", -1, &select, nullptr);
  std::string dump;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      const unsigned char* text = sqlite3_column_text(select, i);
      dump += text ? reinterpret_cast<const char*>(text) : "<null>";
      dump += '|';
    }
    dump += '\n';
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return dump;
}

QStringList ImportArguments(const QTemporaryDir& home) {
  return {"import", home.filePath("Pavlon/TCWEBFMA"), "--home", home.path()};
}

void MakeSample(const QTemporaryDir& home) {
  ASSERT_TRUE(WriteSampleData(ProgramFolder(home.path()), {20000, 4000, 7}).isEmpty());
}

// Runs the import to its end; returns how long it took in ms.
qint64 RunWhole(const QStringList& arguments) {
  QElapsedTimer clock;
  clock.start();
  QProcess run;
  run.start(PAVLON_CLI, arguments);
  EXPECT_TRUE(run.waitForFinished(120000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  return clock.elapsed();
}

// Starts the import and kills it (SIGKILL) after `afterMs`.
void RunAndKill(const QStringList& arguments, qint64 afterMs) {
  QProcess killed;
  killed.start(PAVLON_CLI, arguments);
  ASSERT_TRUE(killed.waitForStarted());
  QThread::msleep(static_cast<unsigned long>(std::max<qint64>(50, afterMs)));
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  killed.waitForFinished();
  EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << "the run ended before it was killed; make the sample larger";
}

TEST(InterruptedImportTest, ARunKilledHalfWayAndRunAgainEqualsOneWholeRun) {
  QTemporaryDir whole;
  QTemporaryDir interrupted;
  MakeSample(whole);
  MakeSample(interrupted);
  ASSERT_EQ(Dump(whole.filePath("Pavlon/TaxInfoVellmark.mdb")),
            Dump(interrupted.filePath("Pavlon/TaxInfoVellmark.mdb")));

  const qint64 wholeRunMs = RunWhole(ImportArguments(whole));
  RunAndKill(ImportArguments(interrupted), wholeRunMs / 2);
  RunWhole(ImportArguments(interrupted));
  EXPECT_TRUE(Dump(whole.filePath("Pavlon/TaxInfoVellmark.mdb")) ==
              Dump(interrupted.filePath("Pavlon/TaxInfoVellmark.mdb")));
}

std::string ServerDump(const test::TestPostgres& server) {
  return server.Query("SELECT * FROM ARLMYR ORDER BY Bill_No");
}

TEST(InterruptedImportTest, OnAServerARunKilledHalfWayAndRunAgainEqualsOneWholeRun) {
  std::string reason;
  if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
  QTemporaryDir home;
  MakeSample(home);
  const QString extract = home.filePath("Pavlon/TaxInfoVellmark.mdb");
  std::string whole;
  qint64 wholeRunMs = 0;
  {
    const test::TestPostgres server;
    server.CopyRowsFrom(extract);
    wholeRunMs = RunWhole(ImportArguments(home) << "--connect" << server.ConnectionString());
    whole = ServerDump(server);
  }
  const test::TestPostgres server;  // the bill table made afresh
  server.CopyRowsFrom(extract);
  // The same file was posted from this folder to the first server: the log of posted files would refuse it.
  const QStringList arguments = ImportArguments(home) << "--again"
                                                      << "--connect" << server.ConnectionString();
  RunAndKill(arguments, wholeRunMs / 2);
  RunWhole(arguments);
  EXPECT_TRUE(ServerDump(server) == whole);
}

}  // namespace
}  // namespace pavlon
