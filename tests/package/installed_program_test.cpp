// The two programs as an installed copy runs them: where their data lands, and
// what they answer on a terminal without a display.
#include "test_cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace pavlon {
namespace {

using test::CliRun;

// A run with the window system and the data home of the test's choosing.
CliRun RunWithoutDisplay(const QString& program, const QStringList& arguments, const QString& dataHome = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  if (!dataHome.isEmpty()) environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// pavlon-cli copied to a folder of its own, as the package puts it in /usr/bin.
class InstalledCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(root.path()).mkdir("bin"));
    ASSERT_TRUE(QFile::copy(PAVLON_CLI, Bin("pavlon-cli")));
    ASSERT_TRUE(QFile::setPermissions(Bin("pavlon-cli"), QFile::ReadOwner | QFile::ExeOwner));
  }
  QString Bin(const QString& name = {}) const { return QDir(root.path() + "/bin").filePath(name); }
  QString DataHome() const { return root.path() + "/share"; }
  CliRun Sample(const QStringList& more = {}) const {
    return RunWithoutDisplay(Bin("pavlon-cli"), QStringList{"sample", "--bills", "20", "--payments", "5"} + more,
                             DataHome());
  }
  static bool HoldsTheSample(const QString& folder) {
    return QFileInfo(folder + "/SQL.Ini").isFile() && QFileInfo(folder + "/TaxInfoVellmark.mdb").isFile() &&
           QFileInfo(folder + "/TCWEBFMA").isFile();
  }

  QTemporaryDir root;
};

TEST_F(InstalledCliTest, DataLandsInThePerUserDataFolder) {
  const CliRun run = Sample();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HoldsTheSample(DataHome() + "/Pavlon")) << run.out;
  EXPECT_FALSE(QFileInfo::exists(Bin("Pavlon")));
  // The import runs another kind of application (it prints its report): the same folder.
  const CliRun import = RunWithoutDisplay(Bin("pavlon-cli"), {"import", DataHome() + "/Pavlon/TCWEBFMA"}, DataHome());
  ASSERT_EQ(import.exitCode, 0) << import.err;
  EXPECT_TRUE(QDir(DataHome() + "/Pavlon/Reports").exists());
  EXPECT_EQ(QDir(DataHome()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Pavlon"});
}

TEST_F(InstalledCliTest, AUsageErrorLeavesNoDataFolderBehind) {
  const CliRun run = Sample({"--seed", "x"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_FALSE(QFileInfo::exists(DataHome()));
}

TEST_F(InstalledCliTest, APavlonFolderBesideTheProgramMakesAPortableCopy) {
  ASSERT_TRUE(QDir(Bin()).mkdir("Pavlon"));
  const CliRun run = Sample();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HoldsTheSample(Bin("Pavlon")));
  EXPECT_FALSE(QFileInfo::exists(DataHome()));
}

TEST_F(InstalledCliTest, HomeOverridesBoth) {
  ASSERT_TRUE(QDir(Bin()).mkdir("Pavlon"));
  const CliRun run = Sample({"--home", root.path() + "/office"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HoldsTheSample(root.path() + "/office/Pavlon"));
  EXPECT_FALSE(QFileInfo::exists(DataHome()));
  EXPECT_FALSE(QFileInfo::exists(Bin("Pavlon/SQL.Ini")));
}

// Both programs show the version of the project() line, as "Version major.minor (build patch)".
TEST(InstalledProgramTest, BothProgramsShowTheProjectsVersion) {
  const QStringList parts = QStringLiteral(PAVLON_PROJECT_VERSION).split('.');
  ASSERT_EQ(parts.size(), 3);
  const std::string text = QStringLiteral("Version %1.%2 (build %3)\n").arg(parts[0], parts[1], parts[2]).toStdString();
  for (const auto& [program, name] : {std::pair{PAVLON_GUI, "pavlon "}, std::pair{PAVLON_CLI, "pavlon-cli "}}) {
    const CliRun run = RunWithoutDisplay(program, {"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, name + text);
  }
}

// pavlon answers its command line without a display: help and version, and a usage error with exit 2.
TEST(InstalledProgramTest, TheWindowsProgramAnswersItsCommandLineWithoutADisplay) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* expected;  // in the output of the stream that exit code speaks on
  };
  // clang-format off
  const Case cases[] = {
      {{"--help"}, 0, "--home <DIR>"},
      {{"-v"}, 0, "pavlon Version"},
      {{"--hme", "x"}, 2, "Unknown option 'hme'"},
      {{"--home"}, 2, "Missing value after '--home'"},
      {{"extract.mdb"}, 2, "unexpected argument \"extract.mdb\""},
  };
  // clang-format on
  for (const Case& c : cases) {
    const CliRun run = RunWithoutDisplay(PAVLON_GUI, c.arguments);
    const std::string where = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << where << ": " << run.err;
    EXPECT_NE((c.exitCode == 0 ? run.out : run.err).find(c.expected), std::string::npos) << where;
  }
}

}  // namespace
}  // namespace pavlon
