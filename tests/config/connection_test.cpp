/*
 * Tests how ShellContext finds its data source (SetConnection at start, ChooseDataSource while
 * connected) against a real test extract and a scripted TestPlatform, and how a connection string
 * is shown to the user (DataSourceLabel, ShownDataSource). Each test queues answers in
 * platform.dataSourceAnswers, one for each prompt; std::nullopt stands for a cancelled prompt. The
 * platform records every prompt, message and status, and the tests assert on those records. The
 * chosen source is kept under kLastFile in the settings file of the extract's folder, so a second
 * ShellContext over the same folder and platform sees what the first one stored.
 */
#include "config/database_connection.h"
#include "config/settings_file.h"
#include "config/shell_context.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace pavlon {
namespace {

// Members are built in declaration order, so extract and platform exist before context is built
// over them; moving context above them would hand it unbuilt objects.
class SetConnectionTest : public ::testing::Test {
 protected:
  test::TestExtract extract;
  test::TestPlatform platform;
  ShellContext context{extract.Folder(), platform};

  // An empty result means nothing is remembered; a cancel leaves it that way, as the cancel test
  // checks.
  QString StoredLastFile() const { return context.Settings().Read(settings_key::kLastFile); }
};

TEST_F(SetConnectionTest, FirstStartPromptsOffersTheExtractAndRemembersTheChoice) {
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  // One prompt only, because a first start has no remembered source; the prompt's default is the
  // extract found in the folder.
  ASSERT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(platform.dataSourcePrompts[0].defaultConnectionString, extract.ConnectionString());
  EXPECT_TRUE(extract.ConnectionString().contains("BigInt=1"));
  EXPECT_TRUE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
  // A successful connection also stores kTaxInfo, not just kLastFile.
  EXPECT_EQ(context.Settings().Read(settings_key::kTaxInfo), "TaxInfoVellmark.mdb");

  // The next start connects silently to the remembered source.
  ShellContext next(extract.Folder(), platform);
  // The count stays at 1 because the remembered string connects without asking.
  ASSERT_TRUE(next.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
}

TEST_F(SetConnectionTest, ARememberedSourceThatIsGoneLeadsToThePromptAndTheNewName) {
  // An empty result from Write is taken as success; the stored name points at nothing, so
  // SetConnection has to prompt.
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).isEmpty());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
}

TEST_F(SetConnectionTest, ACancelledPromptLeavesTheConnectionClosedAndLastFileEmpty) {
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).isEmpty());
  platform.dataSourceAnswers.push_back(std::nullopt);
  // The cancel makes SetConnection return false, clears the remembered name to empty and shows no
  // message.
  EXPECT_FALSE(context.SetConnection());
  EXPECT_FALSE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), "");
  EXPECT_TRUE(platform.messages.empty()) << "cancelling is not an error";
}

TEST_F(SetConnectionTest, AFailedChoiceIsShownAndThePromptAsksAgain) {
  // The first answer fails because the driver is unknown. Its message caption names the driver and
  // the prompt asks again, taking the second answer: two prompts, one message.
  platform.dataSourceAnswers.push_back(QStringLiteral("DRIVER=NoSuchDriver;DATABASE=/nowhere"));
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 2u);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.contains("NoSuchDriver"));
}

TEST_F(SetConnectionTest, ADataSourceWithoutTheBillTableIsNamedClearly) {
  // Without ARLMYR the source is refused with one message whose caption begins "No bill table in"
  // and whose text names the table.
  extract.Exec("DROP TABLE ARLMYR");
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  EXPECT_FALSE(context.SetConnection());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.startsWith("No bill table in"));
  EXPECT_TRUE(platform.messages[0].text.contains("ARLMYR"));
}

// An extract that another program holds EXCLUSIVE has its bill table all the same: the shell
// says it is waiting for the database and connects once the lock is gone.
TEST_F(SetConnectionTest, AnExtractLockedByAnotherProgramIsWaitedFor) {
  // A second SQLite handle holds an exclusive lock, and another thread commits it after 1500 ms.
  // With each try waiting 200 ms, the shell must retry several times and post the waiting status.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(extract.Path().toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // The driver waits 200 ms on each try here instead of the program's 2 s.
  platform.dataSourceAnswers.push_back(QString(extract.ConnectionString()).replace("Timeout=2000", "Timeout=200"));
  const bool connected = context.SetConnection();
  // The thread is joined before the handle is closed, so the COMMIT never runs on a closed handle.
  releaser.join();
  sqlite3_close(other);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(platform.statuses.contains("waiting for the database (locked by another program)"));
  // The caption is streamed only when the check fails, which is when a message exists.
  EXPECT_TRUE(platform.messages.empty()) << platform.messages[0].caption.toStdString();
}

// A remembered extract that has been moved away is named in the prompt, and the
// driver never leaves an empty database in its place.
TEST_F(SetConnectionTest, AMissingExtractIsNamedInThePromptAndNeverCreated) {
  const QString moved = extract.Path() + ".moved";
  // The remembered string points at the moved path. The first prompt's problem text says it does
  // not exist. The first answer names the same missing path, so it fails and the second answer
  // cancels.
  ASSERT_TRUE(QFile::rename(extract.Path(), moved));
  // As the program remembered it before it added NoCreat=1.
  const QString oldForm = QStringLiteral("DRIVER=SQLite3;DATABASE=%1;BigInt=1").arg(extract.Path());
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, oldForm}}).isEmpty());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 2u);
  EXPECT_TRUE(platform.dataSourcePrompts[0].problem.contains(extract.Path() + " does not exist"))
      << platform.dataSourcePrompts[0].problem.toStdString();
  // Neither failed attempt creates a file at the missing path.
  EXPECT_FALSE(QFileInfo::exists(extract.Path()));

  ASSERT_TRUE(QFile::rename(moved, extract.Path()));
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, oldForm}}).isEmpty());
  ShellContext next(extract.Folder(), platform);
  ASSERT_TRUE(next.SetConnection());
  // Once the file is back, the old form connects and is stored again with NoCreat=1.
  EXPECT_TRUE(StoredLastFile().contains("NoCreat=1")) << "the remembered string is mended";
}

// "Data Source..." while connected: a cancelled prompt or a source that has no bill table
// must not leave the office without the extract it was working on.
TEST_F(SetConnectionTest, ChoosingAnotherSourceSwitchesOnlyWhenOneConnects) {
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  int changes = 0;
  // The counter records each time connectionChanged fires, that is each real switch of source.
  context.connectionChanged = [&changes] { ++changes; };

  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.ChooseDataSource());
  EXPECT_TRUE(context.oConn->IsConnected()) << "cancelling keeps the connection in use";
  EXPECT_EQ(changes, 0);

  // A second extract with a path of its own, so the switch can be seen in DataSourceName.
  test::TestExtract other;
  platform.dataSourceAnswers.push_back(QStringLiteral("DRIVER=NoSuchDriver;DATABASE=/nowhere"));
  platform.dataSourceAnswers.push_back(other.ConnectionString());
  // The unknown driver is shown and the prompt asks again. The other extract then connects: one
  // change, one message, and kLastFile equal to the new source's name.
  EXPECT_TRUE(context.ChooseDataSource());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(platform.messages.size(), 1u) << "the failed choice was shown";
  EXPECT_TRUE(context.oConn->DataSourceName().contains(other.Path()));
  EXPECT_EQ(StoredLastFile(), context.oConn->DataSourceName());
}

// An empty string gives "No database". An SQLite3 string shows its file name after "Extract: ",
// with keys matched in any case, braces stripped and "}}" read as one "}". A bare name stays as it
// is, and a DSN shows alone. Anything else shows whole, with its password masked.
TEST(DataSourceLabelTest, NamesTheSourceShortlyAndNeverItsPassword) {
  // clang-format off
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "No database"},
      {"DRIVER=SQLite3;DATABASE=/srv/Pavlon/TaxInfoVellmark.mdb;BigInt=1;NoCreat=1", "Extract: TaxInfoVellmark.mdb"},
      {"driver={SQLite3};database={/x y/Tax Info.mdb}", "Extract: Tax Info.mdb"},
      {"DRIVER={SQLite3};DATABASE={/x;y/Tax}}Info.mdb};BigInt=1", "Extract: Tax}Info.mdb"},
      {"TaxOffice", "TaxOffice"},
      {"DSN=TaxServer;UID=clerk;PWD=s3cret", "TaxServer"},
      {"DRIVER=PostgreSQL Unicode;SERVER=db;DATABASE=tax;PWD=s3cret", "DRIVER=PostgreSQL Unicode;SERVER=db;DATABASE=tax;PWD=****"},
  };
  // clang-format on
  for (const auto& [source, label] : cases) EXPECT_EQ(DataSourceLabel(source), label) << source.toStdString();
}

// The key keeps its spelling, and blanks around "=" are dropped. A braced value is masked whole,
// an unclosed brace masks to the end, an empty value is still masked, and a trailing ';' is kept.
TEST(ShownDataSourceTest, APasswordInAConnectionStringIsNeverShown) {
  // clang-format off
  const std::vector<std::pair<QString, QString>> cases = {
      {"DSN=tax;UID=clerk;PWD=s3cret", "DSN=tax;UID=clerk;PWD=****"},
      {"Driver=PostgreSQL;Server=db;password=s3cret;Port=5432", "Driver=PostgreSQL;Server=db;password=****;Port=5432"},
      {"DRIVER=SQLite3;DATABASE=/x/TaxInfo.mdb;BigInt=1", "DRIVER=SQLite3;DATABASE=/x/TaxInfo.mdb;BigInt=1"},
      {"TaxOffice", "TaxOffice"},
      // A value in braces is masked whole, whatever it holds: ';', '=', a doubled '}' that stands for one.
      {"DSN=tax;PWD={Tail;SecretPart99}", "DSN=tax;PWD=****"},
      {"DSN=tax;Pwd={a=b;c}};d}}};UID=clerk", "DSN=tax;Pwd=****;UID=clerk"},
      {"PASSWORD = {x;y};DATABASE={/x;y/Tax Info.mdb}", "PASSWORD=****;DATABASE={/x;y/Tax Info.mdb}"},
      {"DSN=tax;pwd= {never closed;UID=clerk", "DSN=tax;pwd=****"},
      {"DSN=tax;PWD=;UID=clerk;", "DSN=tax;PWD=****;UID=clerk;"},
  };
  // clang-format on
  for (const auto& [source, shown] : cases) EXPECT_EQ(ShownDataSource(source).toStdString(), shown.toStdString());
}

}  // namespace
}  // namespace pavlon
