#include "db/database_connection.h"
#include "session/settings_file.h"
#include "session/shell_context.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <tuple>

namespace pavlon {
namespace {

class SetConnectionTest : public ::testing::Test {
 protected:
  test::TestExtract extract;
  test::TestPlatform platform;
  ShellContext context{extract.Folder(), platform};

  QString StoredLastFile() const { return context.SavedSettings().Read(settings_key::kLastFile); }
};

TEST_F(SetConnectionTest, FirstStartPromptsOffersTheExtractAndRemembersTheChoice) {
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(platform.dataSourcePrompts[0].defaultConnectionString, extract.ConnectionString());
  EXPECT_TRUE(extract.ConnectionString().contains("BigInt=1"));
  EXPECT_TRUE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
  EXPECT_EQ(context.SavedSettings().Read(settings_key::kTaxInfo), "TaxInfoVellmark.mdb");

  // The next start connects silently to the remembered source.
  ShellContext next(extract.Folder(), platform);
  ASSERT_TRUE(next.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
}

TEST_F(SetConnectionTest, ARememberedSourceThatIsGoneLeadsToThePromptAndTheNewName) {
  ASSERT_TRUE(context.SavedSettings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).Error().message.isEmpty());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
}

// A short outage at start-up plus Cancel must not cost the clerk the remembered source.
TEST_F(SetConnectionTest, ACancelledPromptLeavesTheConnectionClosedAndTheRememberedSourceKept) {
  ASSERT_TRUE(context.SavedSettings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).Error().message.isEmpty());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.SetConnection());
  EXPECT_FALSE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), "NoSuchDataSource");
  EXPECT_FALSE(context.ConnectionProblem().isEmpty());
  EXPECT_TRUE(platform.messages.empty()) << "cancelling is not an error";
}

// A source that fails comes back in the prompt, first and editable, with the reason in place
// of the one before: one message at a time, no box over the prompt.
TEST_F(SetConnectionTest, AFailedChoiceComesBackInThePromptWithItsReason) {
  const QString wrong = QStringLiteral("DRIVER=NoSuchDriver;DATABASE=/nowhere");
  platform.dataSourceAnswers.push_back(wrong);
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 2u);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.dataSourcePrompts[1].sources.value(0), wrong);
  EXPECT_EQ(platform.dataSourcePrompts[1].problem, "The ODBC driver NoSuchDriver is not installed on this computer.");
}

// A remembered server string that fails at start: the prompt offers that very string, first
// and editable, says why in words; Cancel keeps it remembered for when the server is back.
TEST_F(SetConnectionTest, AFailedServerStringComesBackInThePromptAndCancelKeepsIt) {
  std::string reason;
  if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
  const test::TestPostgres server;
  const QString wrong = QString(server.ConnectionString()).replace("Database=postgres", "Database=pavlon_gone");
  ASSERT_TRUE(context.SavedSettings().Write({{settings_key::kLastFile, wrong}}).Error().message.isEmpty());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(platform.dataSourcePrompts[0].sources.value(0), wrong);
  EXPECT_EQ(platform.dataSourcePrompts[0].problem,
            "The database server on this computer refused the database pavlon_gone: it does not exist.");
  EXPECT_TRUE(platform.messages.empty()) << "the reason is in the prompt, not in a box over it";
  EXPECT_EQ(StoredLastFile(), wrong);
}

// File > Data Source... offers the source in use first, then the ones used before.
TEST_F(SetConnectionTest, ThePromptOffersTheCurrentSourceThenTheOnesUsedBefore) {
  test::TestExtract other;
  platform.dataSourceAnswers.push_back(other.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.ChooseDataSource());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.ChooseDataSource());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 3u);
  EXPECT_EQ(platform.dataSourcePrompts[2].sources,
            (QStringList{context.oConn->DataSourceName(), other.ConnectionString()}));
  EXPECT_TRUE(context.oConn->DataSourceName().contains(extract.Path()));
}

TEST_F(SetConnectionTest, ADataSourceWithoutTheBillTableIsNamedClearly) {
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
  releaser.join();
  sqlite3_close(other);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(platform.statuses.contains("waiting for the database (locked by another program)"));
  EXPECT_TRUE(platform.messages.empty()) << platform.messages[0].caption.toStdString();
}

// A remembered extract that has been moved away is named in the prompt, and the
// driver never leaves an empty database in its place.
TEST_F(SetConnectionTest, AMissingExtractIsNamedInThePromptAndNeverCreated) {
  const QString moved = extract.Path() + ".moved";
  ASSERT_TRUE(QFile::rename(extract.Path(), moved));
  // As the program remembered it before it added NoCreat=1.
  const QString oldForm = QStringLiteral("DRIVER=SQLite3;DATABASE=%1;BigInt=1").arg(extract.Path());
  ASSERT_TRUE(context.SavedSettings().Write({{settings_key::kLastFile, oldForm}}).Error().message.isEmpty());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 2u);
  EXPECT_TRUE(platform.dataSourcePrompts[0].problem.contains(extract.Path() + " does not exist"))
      << platform.dataSourcePrompts[0].problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(extract.Path()));

  ASSERT_TRUE(QFile::rename(moved, extract.Path()));
  ASSERT_TRUE(context.SavedSettings().Write({{settings_key::kLastFile, oldForm}}).Error().message.isEmpty());
  ShellContext next(extract.Folder(), platform);
  ASSERT_TRUE(next.SetConnection());
  EXPECT_TRUE(StoredLastFile().contains("NoCreat=1")) << "the remembered string is mended";
}

// "Data Source..." while connected: a cancelled prompt or a source that has no bill table
// must not leave the office without the extract it was working on.
TEST_F(SetConnectionTest, ChoosingAnotherSourceSwitchesOnlyWhenOneConnects) {
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  int changes = 0;
  context.connectionChanged = [&changes] { ++changes; };

  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.ChooseDataSource());
  EXPECT_TRUE(context.oConn->IsConnected()) << "cancelling keeps the connection in use";
  EXPECT_EQ(changes, 0);

  test::TestExtract other;
  platform.dataSourceAnswers.push_back(QStringLiteral("DRIVER=NoSuchDriver;DATABASE=/nowhere"));
  platform.dataSourceAnswers.push_back(other.ConnectionString());
  EXPECT_TRUE(context.ChooseDataSource());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(platform.dataSourcePrompts.back().problem.contains("NoSuchDriver")) << "the failed choice was shown";
  EXPECT_TRUE(context.oConn->DataSourceName().contains(other.Path()));
  EXPECT_EQ(StoredLastFile(), context.oConn->DataSourceName());
}

TEST(DataSourceLabelTest, NamesTheSourceShortlyAndNeverItsPassword) {
  // clang-format off
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "No database"},
      {"DRIVER=SQLite3;DATABASE=/srv/Pavlon/TaxInfoVellmark.mdb;BigInt=1;NoCreat=1", "Extract: TaxInfoVellmark.mdb"},
      {"driver={SQLite3};database={/x y/Tax Info.mdb}", "Extract: Tax Info.mdb"},
      {"DRIVER={SQLite3};DATABASE={/x;y/Tax}}Info.mdb};BigInt=1", "Extract: Tax}Info.mdb"},
      {"TaxOffice", "TaxOffice"},
      {"DSN=TaxServer;UID=clerk;PWD=s3cret", "TaxServer"},
      {"DRIVER={PostgreSQL Unicode};Servername=db.office.lan;Port=5432;Database=pavlon;UID=clerk;PWD=s3cret", "Server: pavlon on db.office.lan"},
      {"DRIVER=PostgreSQL Unicode;SERVER=db;DATABASE=tax;PWD=s3cret", "Server: tax on db"},
      {"DRIVER=PostgreSQL Unicode;Servername=/run/postgresql;Database=tax", "Server: tax on this computer"},
      {"DRIVER=PostgreSQL Unicode;SERVER=db", "Server on db"},
      {"DRIVER=Some Driver;PWD=s3cret", "Database: Some Driver"},
  };
  // clang-format on
  for (const auto& [source, label] : cases) EXPECT_EQ(DataSourceLabel(source), label) << source.toStdString();
}

// The driver's words for a failed connection, as a clerk reads them: the known cases named,
// anything else as the driver's first line without its prefixes.
TEST(ReadableConnectErrorTest, SaysWhoRefusedWhatInOneLine) {
  const QString server = "DRIVER={PostgreSQL Unicode};Servername=db.office.lan;Database=pavlon;UID=clerk";
  // clang-format off
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {server, "[unixODBC]connection to server at \"db.office.lan\" (10.0.0.5), port 5432 failed: FATAL:  database \"pavlon\" does not exist\n; 08001",
       "The server db.office.lan refused the database pavlon: it does not exist."},
      {server, "FATAL:  password authentication failed for user \"clerk\", 08001",
       "The server db.office.lan refused the password of the user clerk."},
      {server, "could not connect to server: Connection refused\n\tIs the server running on host", "The server db.office.lan is not answering: is it running?"},
      {server, "could not translate host name \"db.office.lan\" to address: Name or service not known",
       "The server db.office.lan is not known on this network: check the server's name."},
      {"DSN=Taxes", "[unixODBC][Driver Manager]Data source name not found and no default driver specified IM002",
       "No data source of that name is set up on this computer."},
      {"DRIVER=Gone;Server=x", "[unixODBC][Driver Manager]Can't open lib 'Gone' : file not found, 01000",
       "The ODBC driver Gone is not installed on this computer."},
      {server, "[unixODBC][Vendor][Driver]Something unforeseen happened\nsecond line, HY000", "Something unforeseen happened"},
      {server, "", "The data source could not be opened."},
  };
  // clang-format on
  for (const auto& [source, driverText, readable] : cases)
    EXPECT_EQ(ReadableConnectError(source, driverText), readable) << driverText.toStdString();
}

// The real driver, a server that has no such database: the clerk reads which server refused what.
TEST(ReadableConnectErrorTest, TheServerThatHasNoSuchDatabaseIsNamed) {
  std::string reason;
  if (!test::TestPostgres::Available(&reason)) GTEST_SKIP() << reason;
  const test::TestPostgres server;
  DatabaseConnection connection;
  const QString error =
      connection.Connect(QString(server.ConnectionString()).replace("Database=postgres", "Database=nosuch"))
          .Error()
          .message;
  EXPECT_EQ(error, "The database server on this computer refused the database nosuch: it does not exist.");
}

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
