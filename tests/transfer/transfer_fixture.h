#pragma once

#include "ftp_test_server.h"
#include "transfer/transfer_types.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace pavlon::test {

inline const QString kExtractName = QStringLiteral("TaxInfoVellmark.mdb");
inline const QString kPassword = QStringLiteral("s3cret");
// The fault-injecting server speaks plain FTP, as a server chosen with Secure=off.
inline const FtpSecurity kPlainFtp{SecureMode::kOff, {}, {}, {}};

// The server's accounts. The upload ones share one login folder, the
// download ones another, which holds the /Data/ folder.
namespace account {
inline const QString kWriter = QStringLiteral("writer");    // may delete and store
inline const QString kPutless = QStringLiteral("putless");  // may delete, not store
inline const QString kReader = QStringLiteral("reader");    // may only read
inline const QString kFetcher = QStringLiteral("fetcher");  // may read and rename
inline const QString kNoMark = QStringLiteral("nomark");    // may read, not rename
inline const QString kStaller = QStringLiteral("staller");  // downloads hang
inline const QString kFlaky = QStringLiteral("flaky");      // like fetcher; a first put or get is refused with 451
// Upload accounts that may delete, store and rename, on a server that fails them somewhere.
inline const QString kFull = QStringLiteral("full");              // every store: "452 Insufficient storage space"
inline const QString kDropped = QStringLiteral("dropped");        // the server cuts every upload off mid-way
inline const QString kStalled = QStringLiteral("stalled");        // uploads hang
inline const QString kShort = QStringLiteral("short");            // the server keeps part of an upload, yet says "226"
inline const QString kSizeless = QStringLiteral("sizeless");      // SIZE: "502 Command not implemented"
inline const QString kRenameless = QStringLiteral("renameless");  // may delete and store, not rename
inline const QString kNoMoveIn = QStringLiteral("nomovein");      // renaming the ".part" file is refused
inline const QString kStuck = QStringLiteral("stuck");            // renaming the ".part" or ".old" file is refused
inline const QString kNoDrop = QStringLiteral("nodrop");          // deleting the ".old" file is refused
}  // namespace account

// Binary content that a text-mode transfer would change: line ends, NULs, high bytes.
QByteArray ExtractBytes(char seed, int size = 200'000);
// The bytes of a real extract database: an ARLMYR table with one bill whose
// filler makes the file about 200 kB. Each call gives different bytes.
QByteArray ExtractDatabase();
// The bytes of an SQLite database made by `sql`.
QByteArray SqliteDatabase(const char* sql);
void WriteFile(const QString& path, const QByteArray& bytes);
std::optional<QByteArray> ReadFile(const QString& path);  // nullopt when missing

// Fails the test when `password` shows anywhere the user or a log could read it.
void ExpectPasswordHidden(const QString& password, const TransferResult& result, const QStringList& steps);

// Short limits, so the failure cases take about a second.
TransferOptions FastOptions();

// One FTP server per test suite; fresh server folders and a fresh program
// folder per test.
class TransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static QString UploadHome();    // the upload accounts' login folder
  static QString DownloadHome();  // the download accounts' login folder
  static QString ServerDataFile(const QString& name) { return DownloadHome() + QStringLiteral("/Data/") + name; }
  QString PavlonFile(const QString& name) const { return program_.filePath(QStringLiteral("Pavlon/") + name); }
  // An account on the plain FTP server.
  static FtpAccount Account(const QString& user, const QString& password = kPassword);

 private:
  static inline std::unique_ptr<QTemporaryDir> server_root_;
  static inline std::unique_ptr<FtpTestServer> server_;
  QTemporaryDir program_;
};

}  // namespace pavlon::test
