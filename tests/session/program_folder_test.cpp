// Which data folder a run uses, and what the first start in the per-user data folder leaves there.
#include "session/first_start.h"
#include "session/settings_file.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace pavlon {
namespace {

// Each test gets a fresh temporary root, and Path builds names inside it, so nothing a case makes
// or expects lies outside that root.
class ProgramFolderTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return QDir(root.path()).filePath(name); }

  QTemporaryDir root;
};

// The cases run in order of precedence: a --home folder first, then a folder beside the executable
// whose name matches "Pavlon" in any case, then the per-user folder passed as the third argument.
// Each case checks both the data folder and the settings file inside it.
TEST_F(ProgramFolderTest, HomeOptionThenPavlonBesideTheExecutableThenThePerUserFolder) {
  enum class Beside { kNothing, kFolder, kFile };
  struct Case {
    const char* what;
    std::optional<QString> home;
    Beside beside;  // what the executable's folder holds under the name below
    const char* name;
    QString expected;  // the data folder; "bin" stands for the executable's folder
  };
  // clang-format off
  const Case cases[] = {
      {"--home wins over a portable copy", Path("office"), Beside::kFolder, "Pavlon", Path("office/Pavlon")},
      {"a portable copy", std::nullopt, Beside::kFolder, "Pavlon", "bin/Pavlon"},
      {"a portable copy whose folder is spelt otherwise", std::nullopt, Beside::kFolder, "PAVLON", "bin/PAVLON"},
      {"an installed program", std::nullopt, Beside::kNothing, "", Path("data/Pavlon")},
      {"a file named Pavlon is no data folder", std::nullopt, Beside::kFile, "Pavlon", Path("data/Pavlon")},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new executable folder for each case, so a folder or file made for one case cannot be found
    // by the next.
    QTemporaryDir executableFolder;
    const QDir bin(executableFolder.path());
    const QString name = QString::fromLatin1(c.name);
    if (c.beside == Beside::kFolder) {
      ASSERT_TRUE(bin.mkdir(name));
    } else if (c.beside == Beside::kFile) {
      ASSERT_TRUE(test::WriteAll(bin.filePath(name), "x"));
    }
    const ProgramFolder folder = ProgramFolder::ForRun(c.home, bin.path(), Path("data/Pavlon"));
    // Example: the expected value "bin/PAVLON" becomes bin.filePath("PAVLON"), since mid(4) drops
    // the "bin/" marker; the other expected values are already full paths.
    const QString expected = c.expected.startsWith("bin/") ? bin.filePath(c.expected.mid(4)) : c.expected;
    EXPECT_EQ(folder.PavlonDir(), expected) << c.what;
    EXPECT_EQ(folder.SettingsFile(), expected + "/SQL.Ini") << c.what;
  }
}

// On a first start, the per-user folder's SQL.Ini must list each key without a default as an empty
// line, and every key with a default must read that default. LookInFolder defaults to the folder
// itself.
TEST_F(ProgramFolderTest, FirstStartInThePerUserFolderWritesEverySettingAtItsDefault) {
  const ProgramFolder folder = ProgramFolder::PerUser(Path("share/Pavlon"));
  ASSERT_EQ(PrepareProgramFolder(folder).Error().message, QString());
  const QString text = QString::fromUtf8(test::ReadAll(Path("share/Pavlon/SQL.Ini")));
  // The pattern needs a newline on both sides, so a key matches only as a whole line with an empty
  // value and not as part of a longer key.
  for (const char* key : {"LastFile", "UserName", "PassWord", "DownLdName", "DownLdWord"})
    EXPECT_TRUE(text.contains(QStringLiteral("\n%1 = \n").arg(QLatin1String(key)))) << key << " in\n"
                                                                                    << text.toStdString();
  const SettingsFile settings(folder);
  EXPECT_EQ(settings.Read(settings_key::kIP), "192.0.2.10");
  EXPECT_EQ(settings.Read(settings_key::kTaxInfo), "TaxInfoVellmark.mdb");
  EXPECT_EQ(settings.Read(settings_key::kLookInFolder), Path("share/Pavlon"));
}

// Preparing the folder a second time must not overwrite a value written between the two calls.
TEST_F(ProgramFolderTest, LaterStartsKeepTheSettingsAsTheyAre) {
  const ProgramFolder folder = ProgramFolder::PerUser(Path("Pavlon"));
  ASSERT_EQ(PrepareProgramFolder(folder).Error().message, QString());
  ASSERT_EQ(SettingsFile(folder).Write({{settings_key::kIP, "10.1.2.3"}}).Error().message, QString());
  ASSERT_EQ(PrepareProgramFolder(folder).Error().message, QString());
  EXPECT_EQ(SettingsFile(folder).Read(settings_key::kIP), "10.1.2.3");
}

// The plain constructor stands for a folder given with --home. Preparing it succeeds, yet nothing
// is created on disk.
TEST_F(ProgramFolderTest, AFolderGivenWithHomeIsUsedAsItStands) {
  ASSERT_EQ(PrepareProgramFolder(ProgramFolder(Path("office"))).Error().message, QString());
  EXPECT_FALSE(QFileInfo::exists(Path("office"))) << "nothing is made in a --home folder before it is written to";
}

// A plain file named share blocks the making of share/Pavlon, and the error must name the folder
// that could not be made.
TEST_F(ProgramFolderTest, AFolderThatCannotBeMadeIsNamed) {
  ASSERT_TRUE(test::WriteAll(Path("share"), "a file where the folder should be"));
  const QString error = PrepareProgramFolder(ProgramFolder::PerUser(Path("share/Pavlon"))).Error().message;
  EXPECT_TRUE(error.contains(Path("share/Pavlon"))) << error.toStdString();
}

}  // namespace
}  // namespace pavlon
