// A run killed half-way leaves the extract consistent, and running the same file
// again ends in exactly the state of one uninterrupted run.
#include "cli/sample_data.h"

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

TEST(InterruptedImportTest, ARunKilledHalfWayAndRunAgainEqualsOneWholeRun) {
  QTemporaryDir whole;
  QTemporaryDir interrupted;
  MakeSample(whole);
  MakeSample(interrupted);
  ASSERT_EQ(Dump(whole.filePath("Pavlon/TaxInfoVellmark.mdb")),
            Dump(interrupted.filePath("Pavlon/TaxInfoVellmark.mdb")));

  QElapsedTimer clock;
  clock.start();
  QProcess reference;
  reference.start(PAVLON_CLI, ImportArguments(whole));
  ASSERT_TRUE(reference.waitForFinished(120000));
  ASSERT_EQ(reference.exitCode(), 0) << reference.readAllStandardError().toStdString();
  const qint64 wholeRunMs = clock.elapsed();

  QProcess killed;
  killed.start(PAVLON_CLI, ImportArguments(interrupted));
  ASSERT_TRUE(killed.waitForStarted());
  QThread::msleep(static_cast<unsigned long>(std::max<qint64>(50, wholeRunMs / 2)));
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  killed.waitForFinished();
  EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << "the run ended before it was killed; make the sample larger";

  QProcess again;
  again.start(PAVLON_CLI, ImportArguments(interrupted));
  ASSERT_TRUE(again.waitForFinished(120000));
  ASSERT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
  EXPECT_TRUE(Dump(whole.filePath("Pavlon/TaxInfoVellmark.mdb")) ==
              Dump(interrupted.filePath("Pavlon/TaxInfoVellmark.mdb")));
}

}  // namespace
}  // namespace pavlon
