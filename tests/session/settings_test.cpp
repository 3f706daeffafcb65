/*
 * Tests how SettingsFile keeps the SQL.Ini file of a ProgramFolder. Missing keys read their
 * defaults, and written values are trimmed. The file is found whatever the case of its name, and
 * foreign lines, comments and bytes survive a rewrite. A rewrite is refused when it would lose
 * content, and a failed write is reported with the file's path. Two fixtures with a 250-character
 * folder path drive ShellContext and the CLI binary end to end. A last test round-trips
 * ShellContext::SaveParameters through a second context and checks the message shown when saving
 * fails.
 */
#include "cli/sample_data.h"
#include "db/database_connection.h"
#include "session/settings_file.h"
#include "session/shell_context.h"
#include "test_files.h"
#include "test_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pavlon {
namespace {

using test::ReadAll;

// A literal's bytes, NULs included.
template <size_t N>
QByteArray Bytes(const char (&literal)[N]) {
  // N - 1 drops the literal's closing NUL. Passing the length keeps embedded NULs, which a plain
  // const char* constructor would stop at; for example, "a\0b" gives 3 bytes.
  return QByteArray(literal, N - 1);
}

// Members are built in declaration order, so home exists before folder takes its path and settings
// takes the folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  ProgramFolder folder{home.path()};
  SettingsFile settings{folder};
};

TEST_F(SettingsFileTest, MissingFileAndKeysGiveTheDefaults) {
  using namespace settings_key;
  // clang-format off
  const std::vector<std::pair<const char*, QString>> expected = {
      {kLastFile, ""},         {kLookInFolder, ""},           {kIP, "192.0.2.10"}, {kTaxInfo, "TaxInfoVellmark.mdb"},
      {kUserName, ""},         {kPassWord, ""},               {kDownLdName, ""},   {kDownLdWord, ""},
      {kSecure, "ftps"},       {kCAFile, ""},                 {kHostKey, ""}};
  // clang-format on
  for (const auto& [key, value] : expected) EXPECT_EQ(settings.Read(key), value) << key;
  // This first write creates the file, so the next check covers a file that exists but lacks the
  // key.
  ASSERT_TRUE(settings.Write({{kUserName, "up"}}).Error().message.isEmpty());
  EXPECT_EQ(settings.Read(kTaxInfo), "TaxInfoVellmark.mdb") << "a key never written still reads its default";
}

// Spaces around a written value are dropped. A 120-character value must come back whole, both
// through Read and in the file's bytes.
TEST_F(SettingsFileTest, WritesTrimmedAndReadsBackWholeAsStored) {
  const QString long120 = QString(120, 'x');
  ASSERT_TRUE(settings.Write({{settings_key::kIP, "  10.1.2.3  "}, {settings_key::kPassWord, long120}})
                  .Error()
                  .message.isEmpty());
  EXPECT_EQ(settings.Read(settings_key::kIP), "10.1.2.3");
  EXPECT_EQ(settings.Read(settings_key::kPassWord), long120);
  EXPECT_TRUE(ReadAll(settings.Path()).contains(long120.toLatin1())) << "the file keeps the whole value";
}

// A hand-made pavlon/sql.ini, with a [DEFAULTS] section and an ip key, must be read and written in
// place. The entry lists prove that no second Pavlon/SQL.Ini appears beside it.
TEST_F(SettingsFileTest, OneFileWhateverTheCaseOfItsName) {
  QDir(home.path()).mkpath(QStringLiteral("pavlon"));
  ASSERT_TRUE(test::WriteAll(home.path() + QStringLiteral("/pavlon/sql.ini"), "[DEFAULTS]\nip=10.9.9.9\n"));
  EXPECT_EQ(settings.Read(settings_key::kIP), "10.9.9.9");
  ASSERT_TRUE(settings.Write({{settings_key::kUserName, "clerk"}}).Error().message.isEmpty());
  EXPECT_EQ(QDir(home.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"pavlon"});
  EXPECT_EQ(QDir(home.path() + "/pavlon").entryList(QDir::Files), QStringList{"sql.ini"});
  EXPECT_EQ(settings.Read(settings_key::kIP), "10.9.9.9");
  EXPECT_EQ(settings.Read(settings_key::kUserName), "clerk");
}

TEST_F(SettingsFileTest, TheExecutableBesideThePavlonFolderIsNotTakenForIt) {
  // The literal is split because "\x7fE" would be read as one hex escape: E is a hex digit.
  ASSERT_TRUE(test::WriteAll(home.path() + QStringLiteral("/pavlon"),
                             "\x7f"
                             "ELF"));  // the program itself, in its own folder
  ASSERT_TRUE(settings.Write({{settings_key::kIP, "10.0.0.9"}}).Error().message.isEmpty());
  // A plain file named pavlon does not count as the folder, so writing makes a separate Pavlon
  // folder and leaves that file's bytes untouched.
  EXPECT_EQ(folder.PavlonDir(), home.path() + QStringLiteral("/Pavlon"));
  EXPECT_EQ(settings.Read(settings_key::kIP), "10.0.0.9");
  EXPECT_EQ(ReadAll(home.path() + QStringLiteral("/pavlon")), QByteArray("\x7f"
                                                                         "ELF"));
}

TEST_F(SettingsFileTest, KeepsOtherSectionsKeysAndCommentsAndIsOwnerOnly) {
  // The folder must exist before the file is written by hand.
  ASSERT_TRUE(folder.EnsurePavlonDir());
  ASSERT_TRUE(
      test::WriteAll(folder.SettingsFile(),
                     "; office settings\n[Defaults]\n; the web host\nIP=10.0.0.1\nExtra=keep me\n\n[Other]\nA=1\n"));
  ASSERT_TRUE(
      settings.Write({{settings_key::kIP, "10.0.0.2"}, {settings_key::kPassWord, "secret"}}).Error().message.isEmpty());
  const QByteArray text = ReadAll(folder.SettingsFile());
  for (const char* kept : {"; office settings", "; the web host", "Extra", "keep me", "[Other]", "A"})
    EXPECT_TRUE(text.contains(kept)) << kept << " in\n" << text.constData();
  EXPECT_EQ(settings.Read(settings_key::kIP), "10.0.0.2");
  // The empty braces zero every field of the stat structure before stat fills it.
  struct stat status {};
  ASSERT_EQ(stat(folder.SettingsFile().toLocal8Bit().constData(), &status), 0);
  // The 0777 mask keeps only the permission bits, dropping the file-type bits from st_mode.
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "the file holds passwords";
  EXPECT_EQ(QDir(folder.PavlonDir()).entryList(QDir::Files), QStringList{"SQL.Ini"}) << "no temporary file is left";
}

// Files whose other content a rewrite could not keep: the write is refused,
// says why and names the file, and the file stays byte for byte as it was.
TEST_F(SettingsFileTest, RefusesToRewriteAFileItCannotKeepWhole) {
  // The reason field is the fragment the error must contain. Byte and line positions count from 1:
  // "[Defaults]\n" is 11 bytes and "UserName=cl" 11 more, so that NUL is byte 23, and after ";
  // office" (8 bytes) the NUL is byte 9.
  struct Case {
    const char* why;
    QByteArray bytes;
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {"a NUL byte in a value", Bytes("[Defaults]\nUserName=cl\0erk\nPassWord=pw\n"), "NUL byte (byte 23)"},
      {"a NUL byte in a comment", Bytes("; office\0 notes\n[Defaults]\nIP=10.0.0.1\n"), "NUL byte (byte 9)"},
      {"a line without \"=\"", "[Defaults]\nIP=10.0.0.1\nnot a setting\n", "line 3"},
      {"text after a section's \"]\"", "[Other] ; the other program\nA=1\n", "line 1"},
      {"a key given twice", "[Other]\nA=1\nA=2\n", "line 2"},
      {"an empty key", "[Defaults]\n=orphan\n", "line 2"},
  };
  // clang-format on
  ASSERT_TRUE(folder.EnsurePavlonDir());
  // Each case rewrites the same file, so any leftover from an earlier case is replaced before the
  // write is tried.
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteAll(settings.Path(), c.bytes)) << c.why;
    const QString error = settings.Write({{settings_key::kIP, "10.9.9.9"}}).Error().message;
    EXPECT_TRUE(error.contains(settings.Path())) << c.why << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(c.reason)) << c.why << ": " << error.toStdString();
    // Comparing every byte shows that a refused write does not write part of the file.
    EXPECT_EQ(ReadAll(settings.Path()), c.bytes) << c.why;
  }
}

// What the INI reader takes in, or would lose only by its own habits, is kept.
TEST_F(SettingsFileTest, KeepsBytesThatAreNotUtf8TrailingCommentsAndTheSignature) {
  // The kept field lists fragments the rewritten file must still contain. Rewritten keys come out
  // as "key = value", so the fragment for "Extra=\xff\xfe" has spaces around the "=".
  struct Case {
    const char* why;
    QByteArray bytes;
    std::vector<QByteArray> kept;
  };
  // clang-format off
  const Case cases[] = {
      {"bytes that are not UTF-8", "; caf\xe9\n[Defaults]\nExtra=\xff\xfe\n", {"; caf\xe9", "Extra = \xff\xfe"}},
      {"comments after the last key", "[Defaults]\nIP=10.0.0.1\n; last words\n\n# and more\n", {"; last words\n\n# and more\n"}},
      {"a file of comments only", "; one\n\n; two\n", {"; one", "; two"}},
      {"the UTF-8 signature", "\xef\xbb\xbf[Defaults]\nIP=10.0.0.1\n", {"\xef\xbb\xbf[Defaults]"}},
  };
  // clang-format on
  ASSERT_TRUE(folder.EnsurePavlonDir());
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteAll(settings.Path(), c.bytes)) << c.why;
    const QString error = settings.Write({{settings_key::kIP, "10.9.9.9"}}).Error().message;
    EXPECT_TRUE(error.isEmpty()) << c.why << ": " << error.toStdString();
    const QByteArray text = ReadAll(settings.Path());
    for (const QByteArray& kept : c.kept) EXPECT_TRUE(text.contains(kept)) << c.why << " in\n" << text.constData();
    // Reading the value back shows that the kept content did not stop the new value from being
    // written.
    EXPECT_EQ(settings.Read(settings_key::kIP), "10.9.9.9") << c.why;
  }
}

TEST_F(SettingsFileTest, CreatesThePavlonFolderAndReportsAFailedWrite) {
  // The first write creates both the Pavlon folder and the file.
  ASSERT_TRUE(settings.Write({{settings_key::kIP, "10.0.0.3"}}).Error().message.isEmpty());
  EXPECT_TRUE(QFileInfo(folder.SettingsFile()).isFile());

  QFile::setPermissions(folder.PavlonDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Writability is checked after the permissions change, because a process running as root can
  // still write.
  const bool writable = QFileInfo(folder.PavlonDir()).isWritable();  // root writes anyway
  const QString error = settings.Write({{settings_key::kIP, "10.0.0.4"}}).Error().message;
  // Write permission is given back straight after the attempt, before any check can end the test,
  // so the temporary folder can still be removed.
  QFile::setPermissions(folder.PavlonDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The failure is only asserted when the write really could not happen. In that case the earlier
  // value must still read back.
  if (!writable && getuid() != 0) {
    EXPECT_TRUE(error.contains(folder.SettingsFile())) << error.toStdString();
    EXPECT_EQ(settings.Read(settings_key::kIP), "10.0.0.3");
  }

  // A plain file stands where the program folder should be, so the folder cannot be made and the
  // write must report an error.
  ProgramFolder blocked(home.path() + QStringLiteral("/file-not-folder"));
  ASSERT_TRUE(test::WriteAll(home.path() + QStringLiteral("/file-not-folder"), "x"));
  EXPECT_FALSE(SettingsFile(blocked).Write({{settings_key::kIP, "1.2.3.4"}}).Error().message.isEmpty());
}

// A program folder whose path is 250 characters long, inside a folder of its
// own so that a file made anywhere beside it can be seen.
class LongProgramFolderTest : public ::testing::Test {
 protected:
  static constexpr int kHomeLength = 250;
  QTemporaryDir parent;
  // The slash takes one character, so home is exactly 250 long. For example, a parent path of 8
  // characters gives a name of 241 'h's. parent is declared first, so its path exists when this
  // runs.
  QString name = QString(kHomeLength - parent.path().size() - 1, 'h');
  QString home = parent.path() + '/' + name;

  void SetUp() override {
    // SetUp checks the length, because the length of the temporary parent's path decides the
    // name's length.
    ASSERT_EQ(home.size(), kHomeLength);
    ASSERT_TRUE(QDir().mkpath(home));
  }

  QStringList Entries(const QString& dir) const { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

TEST_F(LongProgramFolderTest, TheConnectionStringIsReadBackWholeAndSavedBackWhole) {
  const ProgramFolder folder(home);
  ASSERT_TRUE(WriteSampleData(folder, {20, 5, 1}).isEmpty());
  const QString expected = SqliteExtractConnectionString(folder.ExtractFile(kDefaultTaxInfo));
  // The connection string is longer than the folder path itself, so reading or saving it cut short
  // would fail the comparisons below.
  ASSERT_GT(expected.size(), kHomeLength);
  EXPECT_EQ(SettingsFile(folder).Read(settings_key::kLastFile), expected);

  test::TestPlatform platform;
  ShellContext context(folder, platform);
  // The message text, if any, explains a failed connect.
  ASSERT_TRUE(context.SetConnection()) << (platform.messages.empty() ? "" : platform.messages[0].text.toStdString());
  EXPECT_TRUE(platform.dataSourcePrompts.empty()) << "the remembered source connects without a prompt";
  EXPECT_EQ(context.settings.dataSource, expected);
  EXPECT_EQ(SettingsFile(folder).Read(settings_key::kLastFile), expected) << "saved back whole";
  // The parent holds only the home folder, so nothing was created beside it.
  EXPECT_EQ(Entries(parent.path()), QStringList{name});
}

TEST_F(LongProgramFolderTest, PavlonCliSampleThenImportSucceedsAndLeavesNoStrayFile) {
  // Each run of the CLI binary gets up to two minutes and must exit with 0. Its standard error is
  // shown when it does not.
  const auto run = [](const QStringList& arguments) {
    QProcess cli;
    cli.start(PAVLON_CLI, arguments);
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  };
  run({"sample", "--home", home, "--bills", "50", "--payments", "10"});
  // This snapshot after the sample run lets the import's additions be told apart.
  const QStringList pavlonFiles = Entries(home + "/Pavlon");
  run({"import", home + "/Pavlon/TCWEBFMA", "--home", home});
  EXPECT_EQ(Entries(parent.path()), QStringList{name});
  EXPECT_EQ(Entries(home), QStringList{"Pavlon"});
  // The import adds its Reports folder and nothing else; in it the report, its PDF and the log, no temporary file.
  QStringList expected = pavlonFiles + QStringList{"Reports"};
  QStringList entries = Entries(home + "/Pavlon");
  // Both lists are sorted, because "Reports" is appended at the end of expected rather than in
  // name order.
  expected.sort();
  entries.sort();
  EXPECT_EQ(entries, expected);
  const QStringList reports = Entries(home + "/Pavlon/Reports");
  EXPECT_EQ(reports.size(), 3) << reports.join(' ').toStdString();
  EXPECT_TRUE(reports.contains("posted-files.csv")) << reports.join(' ').toStdString();
}

// Values are set with stray spaces, and a second context reading the file must see them trimmed.
// extractName is never set, so it reads its default. A successful save shows no message.
TEST(ShellContextTest, SaveParametersWritesItsKeysTrimmedAndReportsFailure) {
  QTemporaryDir home;
  test::TestPlatform platform;
  ShellContext context(ProgramFolder(home.path()), platform);
  context.ReadSettings();
  context.settings.webServer = " 127.0.0.1 ";
  context.settings.uploadUser = "up ";
  context.settings.uploadPassword = " pw";
  context.settings.downloadUser = "down";
  context.settings.downloadPassword = "dw";
  context.settings.secure = " sftp";
  context.settings.caFile = "/etc/office-ca.pem ";
  context.settings.hostKey = "SHA256:abc";
  ASSERT_TRUE(context.SaveParameters());
  ShellContext reread(ProgramFolder(home.path()), platform);
  reread.ReadSettings();
  EXPECT_EQ(reread.settings.webServer, "127.0.0.1");
  EXPECT_EQ(reread.settings.extractName, "TaxInfoVellmark.mdb");
  EXPECT_EQ(reread.settings.uploadUser, "up");
  EXPECT_EQ(reread.settings.uploadPassword, "pw");
  EXPECT_EQ(reread.settings.downloadUser, "down");
  EXPECT_EQ(reread.settings.downloadPassword, "dw");
  EXPECT_EQ(reread.settings.secure, "sftp");
  EXPECT_EQ(reread.settings.caFile, "/etc/office-ca.pem");
  EXPECT_EQ(reread.settings.hostKey, "SHA256:abc");
  EXPECT_TRUE(platform.messages.empty());

  // An empty file is passed as the program folder, so no folder can be made there. SaveParameters
  // must then return false and show exactly one message.
  QFile f(home.path() + "/SQL.Ini-file");
  f.open(QIODevice::WriteOnly);
  f.close();
  ShellContext blocked(ProgramFolder(home.path() + "/SQL.Ini-file"), platform);
  EXPECT_FALSE(blocked.SaveParameters());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].caption, "Settings not saved");
}

}  // namespace
}  // namespace pavlon
