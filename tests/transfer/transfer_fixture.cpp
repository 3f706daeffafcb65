/*
 * Shared helpers and a gtest fixture for transfer tests. The suite setup creates one
 * fault-injecting FTP server whose accounts log in to an upload folder or a download folder, each
 * with its own permissions and refusals. SetUp() checks that the server started, empties both
 * server folders and prepares the Data and Pavlon folders before each test. Account() builds
 * logins for that server. The free functions make test content, including patterned bytes and
 * SQLite databases, move files in and out, check results for leaked passwords and supply short
 * time limits.
 */
#include "transfer_fixture.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace pavlon::test {

QByteArray ExtractBytes(char seed, int size) {
  QByteArray bytes(size, '\0');
  // Each byte is (i*131 + seed*7 + i/256) mod 256. For seed 1 and i 300 that is 39300 + 7 + 1 =
  // 39308, whose low byte is 140. Since 131*256 is a multiple of 256, the i>>8 term shifts each
  // 256-byte block by one, so the pattern does not repeat every 256 bytes. Because 7 is odd, seeds
  // that differ modulo 256 shift every byte by different amounts.
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  bytes.replace(0, 4, "\r\n\0\n");
  return bytes;
}

QByteArray SqliteDatabase(const char* sql) {
  // The database lives in a temporary folder that is removed on return, so its bytes must be read
  // before then.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("made.db"));
  sqlite3* db = nullptr;
  // EXPECT rather than ASSERT lets a failure still reach the return, which then gives an empty
  // array when no file was made.
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* error = nullptr;
  // The SQLite error text is printed with the failure; sqlite3_free accepts the null left behind
  // on success.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  // Closing before reading lets SQLite finish writing the file.
  sqlite3_close(db);
  return ReadFile(path).value_or(QByteArray());
}

QByteArray ExtractDatabase() {
  // randomblob(200000) makes the filler, and so the file's bytes, differ on each call.
  return SqliteDatabase(
      "CREATE TABLE ARLMYR (Bill_No INTEGER NOT NULL, SblPrt VARCHAR(25), Filler BLOB);"
      "INSERT INTO ARLMYR VALUES (1, '1.00-1-1', randomblob(200000));");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed ASSERT returns from this helper only; the calling test goes on unless it checks
  // HasFatalFailure().
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

std::optional<QByteArray> ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void ExpectPasswordHidden(const QString& password, const TransferResult& result, const QStringList& steps) {
  // The four text fields, each done entry and each recorded step are all searched for the
  // password.
  const QStringList seen =
      QStringList{result.caption, result.text, result.reason, result.warning} + result.done + steps;
  for (const QString& text : seen) EXPECT_FALSE(text.contains(password)) << text.toStdString();
}

TransferOptions FastOptions() {
  TransferOptions options;
  options.timeouts.connect = std::chrono::milliseconds(2000);
  options.timeouts.reply = std::chrono::seconds(1);
  options.timeouts.stall = std::chrono::seconds(1);
  options.retry.attempts = 3;
  options.retry.pause = std::chrono::milliseconds(10);
  return options;
}

void TransferTest::SetUpTestSuite() {
  // Static, so the server and its folders are made once per suite and shared by every test in it.
  server_root_ = std::make_unique<QTemporaryDir>();
  QDir root(server_root_->path());
  root.mkpath(QStringLiteral("upload"));
  root.mkpath(QStringLiteral("download"));
  const auto user = [](const QString& name, const char* permissions, const QString& home) {
    return FtpTestServer::User{name, kPassword, QString::fromLatin1(permissions), home};
  };
  // kAll is given to each account that is allowed the full set of permissions; the other accounts
  // get shorter strings.
  const char* kAll = "elradfmwMT";
  FtpTestServer::Faults faults;
  faults.stalling = {account::kStaller, account::kStalled};
  faults.dropping = {account::kDropped};
  faults.truncating = {account::kShort};
  faults.flaky = account::kFlaky;
  // Each refusal pairs an account with a pattern of its FTP commands and the reply sent instead.
  // For example, kNoDrop gets "550 Deleting is not allowed." for a DELE of a name containing
  // ".old".
  faults.refusals = {
      {account::kFull, QStringLiteral("STOR .*"), QStringLiteral("452 Insufficient storage space.")},
      {account::kSizeless, QStringLiteral("SIZE .*"), QStringLiteral("502 Command not implemented.")},
      {account::kNoMoveIn, QStringLiteral("RNFR .*\\.part"), QStringLiteral("550 Renaming is not allowed.")},
      {account::kStuck, QStringLiteral("RNFR .*\\.(part|old)"), QStringLiteral("550 Renaming is not allowed.")},
      {account::kNoDrop, QStringLiteral("DELE .*\\.old"), QStringLiteral("550 Deleting is not allowed.")},
  };
  // Upload accounts log in to UploadHome() and download accounts to DownloadHome(), so tests see
  // an account's files through those folders.
  server_ = std::make_unique<FtpTestServer>(
      std::vector<FtpTestServer::User>{
          user(account::kWriter, kAll, UploadHome()),
          user(account::kPutless, "elrd", UploadHome()),
          user(account::kReader, "elr", UploadHome()),
          user(account::kFetcher, kAll, DownloadHome()),
          user(account::kNoMark, "elr", DownloadHome()),
          user(account::kStaller, "elr", DownloadHome()),
          user(account::kFlaky, kAll, DownloadHome()),
          user(account::kFull, kAll, UploadHome()),
          user(account::kDropped, kAll, UploadHome()),
          user(account::kStalled, kAll, UploadHome()),
          user(account::kShort, kAll, UploadHome()),
          user(account::kSizeless, kAll, UploadHome()),
          user(account::kRenameless, "elrdw", UploadHome()),
          user(account::kNoMoveIn, kAll, UploadHome()),
          user(account::kStuck, kAll, UploadHome()),
          user(account::kNoDrop, kAll, UploadHome()),
      },
      faults);
}

void TransferTest::TearDownTestSuite() {
  // The server is destroyed before its root folder, so it stops before the folders it serves are
  // deleted.
  server_.reset();
  server_root_.reset();
}

void TransferTest::SetUp() {
  // A port of 0 means the suite's server did not start; the test stops and shows StartError().
  ASSERT_NE(server_->Port(), 0) << server_->StartError().toStdString();
  ASSERT_TRUE(program_.isValid());
  // Empties both server folders, hidden entries included, so no file from an earlier test remains.
  for (const QString& home : {UploadHome(), DownloadHome()}) {
    QDir folder(home);
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
      const QString path = folder.filePath(entry);
      ASSERT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
  }
  // Files under ServerDataFile() need the Data folder, and PavlonFile() needs the Pavlon folder in
  // the fresh program folder.
  ASSERT_TRUE(QDir(DownloadHome()).mkpath(QStringLiteral("Data")));
  ASSERT_TRUE(QDir(program_.path()).mkpath(QStringLiteral("Pavlon")));
}

QString TransferTest::UploadHome() { return server_root_->filePath(QStringLiteral("upload")); }
QString TransferTest::DownloadHome() { return server_root_->filePath(QStringLiteral("download")); }

FtpAccount TransferTest::Account(const QString& user, const QString& password) {
  return FtpAccount{QStringLiteral("127.0.0.1"), server_->Port(), user, password, kPlainFtp};
}

}  // namespace pavlon::test
