// The transfers over FTPS (pyftpdlib with TLS and a certificate made here)
// and SFTP (OpenSSH's sshd with keys made here), and the refusals that keep
// the password and the extract off an untrusted or unencrypted connection.
#include "session/settings_file.h"
#include "ssh_test_server.h"
#include "transfer/extract_names.h"
#include "transfer/extract_upload.h"
#include "transfer/new_year_download.h"
#include "transfer_fixture.h"
#include "transfer_steps.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace pavlon::test {
namespace {

// The year given to each new-year download; the same value names the archive that YearArchiveName
// must find afterwards, so the request and the checks stay in step.
constexpr int kYear = 2025;

// Every file directly in `folder` with its bytes.
std::map<QString, QByteArray> FilesIn(const QString& folder) {
  std::map<QString, QByteArray> files;
  // Hidden files are listed too, so a hidden leftover beside the extract makes the map comparisons
  // fail; subfolders are not listed, which is why the Data folder is read with its own call.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    // ReadFile's result is dereferenced at once, so each listed file must still be readable when
    // this runs.
    files[name] = *ReadFile(folder + u'/' + name);
  }
  return files;
}

// Removes the folder with everything in it and recreates it holding only an empty Data subfolder,
// the layout the new-year downloads fetch from. As is usual in googletest, an assertion failing
// here ends only this helper, and the caller carries on with the failure recorded.
void EmptyFolder(const QString& path) {
  QDir(path).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Data")));
}

// Counts the step lines that contain "Trying again", as a case-sensitive substring match. The
// tests expect zero, which shows a transfer or a refusal happened on the first attempt.
int Retries(const QStringList& steps) { return static_cast<int>(steps.filter(QStringLiteral("Trying again")).size()); }

// A local program folder with an extract and the observer that records the steps.
class LocalSide : public ::testing::Test {
 protected:
  // Each test gets its own temporary program folder with a Pavlon subfolder, and PavlonFile builds
  // paths inside it.
  void SetUp() override { ASSERT_TRUE(QDir(program_.path()).mkpath(QStringLiteral("Pavlon"))); }
  QString PavlonFile(const QString& name) const { return program_.filePath(QStringLiteral("Pavlon/") + name); }

  QTemporaryDir program_;
  test::TransferSteps observer_;
  // Binds to observer_.steps. Members are initialised in declaration order, so observer_ must stay
  // declared above this reference.
  QStringList& steps_ = observer_.steps;
};

// ---- FTPS ---------------------------------------------------------------

// A self-signed certificate for 127.0.0.1 and its key, made by openssl.
QString MakeCertificate(const QString& certificate, const QString& key) {
  // Returns RunTool's text, which the suite set-up treats as success when it is empty. The -nodes
  // option leaves the key unencrypted so the server can load it without a passphrase. The
  // subjectAltName holds only the IP address, so a client that connects by "localhost" finds a
  // name mismatch, as the AnotherHostName case expects.
  return RunTool(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
}

// Two FTP servers are started once for the whole suite, are shared by its tests and serve the same
// home folder. tls_ uses the server certificate and records each TLS version in tls.log. plain_
// has no TLS and records the commands it receives in commands.log.
class FtpsTransfer : public LocalSide {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<QTemporaryDir>();
    // The second certificate is never served; it only gives the client a trusted issuer that does
    // not match the server's.
    start_error_ = MakeCertificate(Path("server.pem"), Path("server.key"));
    if (start_error_.isEmpty()) start_error_ = MakeCertificate(Path("other.pem"), Path("other.key"));
    // On failure both servers stay null, and SetUp stops each test at the start_error_ assertion
    // before it touches tls_ or plain_.
    if (!start_error_.isEmpty()) return;
    EmptyFolder(Home());
    const FtpTestServer::User writer{account::kWriter, kPassword, QStringLiteral("elradfmwMT"), Home()};
    tls_ = std::make_unique<FtpTestServer>(
        std::vector{writer}, FtpTestServer::Faults{},
        FtpTestServer::Setup{Path("server.pem"), Path("server.key"), {}, Path("tls.log")});
    plain_ = std::make_unique<FtpTestServer>(std::vector{writer}, FtpTestServer::Faults{},
                                             FtpTestServer::Setup{{}, {}, Path("commands.log"), {}});
  }
  // The servers are reset before root_, so the folder holding their home, certificates and logs is
  // removed only after they are gone.
  static void TearDownTestSuite() {
    tls_.reset();
    plain_.reset();
    root_.reset();
  }
  // Runs before each test: the home folder is emptied and both logs are deleted, so every test
  // reads only what its own transfer left.
  void SetUp() override {
    LocalSide::SetUp();
    // This check has to come before the port checks, since tls_ and plain_ are null when
    // certificate creation failed.
    ASSERT_TRUE(start_error_.isEmpty()) << start_error_.toStdString();
    ASSERT_NE(tls_->Port(), 0) << tls_->StartError().toStdString();
    ASSERT_NE(plain_->Port(), 0) << plain_->StartError().toStdString();
    EmptyFolder(Home());
    QFile::remove(Path("commands.log"));
    QFile::remove(Path("tls.log"));
  }

  // Valid only between SetUpTestSuite and TearDownTestSuite, while root_ exists.
  static QString Path(const char* name) { return root_->filePath(QString::fromLatin1(name)); }
  static QString Home() { return Path("home"); }
  // The host is a parameter so a test can connect by a name the certificate does not hold. ca_file
  // is the file the client trusts; an empty ca_file leaves only the system store, which is the
  // OnlyTheSystemStore case.
  static FtpAccount TlsAccount(const QString& host, const QString& ca_file) {
    return {host, tls_->Port(), account::kWriter, kPassword, {SecureMode::kFtps, ca_file, {}, {}}};
  }

  static inline std::unique_ptr<QTemporaryDir> root_;
  static inline QString start_error_;
  static inline std::unique_ptr<FtpTestServer> tls_;
  static inline std::unique_ptr<FtpTestServer> plain_;
};

TEST_F(FtpsTransfer, UploadReplacesTheServerCopyWithTheOfficeCertificateTrusted) {
  const QByteArray extract = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), extract);
  WriteFile(Home() + u'/' + kExtractName, ExtractDatabase());

  const TransferResult result = UploadExtract(
      {TlsAccount(QStringLiteral("127.0.0.1"), Path("server.pem")), kExtractName, PavlonFile(kExtractName)},
      FastOptions(), &observer_);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  // Only the uploaded bytes may remain under the extract's name, so any staged or set-aside copy
  // left in the home folder fails the test.
  EXPECT_EQ(FilesIn(Home()), (std::map<QString, QByteArray>{{kExtractName, extract}}));
}

TEST_F(FtpsTransfer, NewYearFetchesAndMarksTheServerCopy) {
  const QByteArray old_extract = ExtractDatabase();
  const QByteArray new_extract = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), old_extract);
  WriteFile(Home() + QStringLiteral("/Data/") + kExtractName, new_extract);

  const TransferResult result = DownloadNewYear(
      {TlsAccount(QStringLiteral("127.0.0.1"), Path("server.pem")), kExtractName, PavlonFile(kExtractName), kYear},
      FastOptions(), &observer_);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(ReadFile(PavlonFile(kExtractName)), new_extract);
  EXPECT_EQ(ReadFile(PavlonFile(YearArchiveName(kExtractName, kYear))), old_extract);
  // The old local extract must now be the year's archive and the new one must have replaced it.
  // The server's Data folder must hold just the fetched copy, under the name FetchedRemoteName
  // returns with its first six characters dropped.
  EXPECT_EQ(FilesIn(Home() + QStringLiteral("/Data")),
            (std::map<QString, QByteArray>{{FetchedRemoteName(kExtractName).mid(6), new_extract}}));
}

// A TLS 1.3 server (as the test server is) sends session tickets on each data connection after
// the handshake, which an upload never reads; on a loaded machine its close of the data connection
// then turned into a reset and the server kept a short file. Two busy cores and twenty uploads of a
// 5 MB extract: each arrives whole, the first time, over data connections that left nothing unread.
TEST_F(FtpsTransfer, EveryUploadArrivesWholeOnABusyMachine) {
  // Five million random bytes make the file span many TLS records, so a connection cut short
  // leaves a visibly shorter file on the server.
  const QByteArray extract = SqliteDatabase(
      "CREATE TABLE ARLMYR (Bill_No INTEGER NOT NULL, SblPrt VARCHAR(25), Filler BLOB);"
      "INSERT INTO ARLMYR VALUES (1, '1.00-1-1', randomblob(5000000));");
  WriteFile(PavlonFile(kExtractName), extract);
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  // Two threads spin on the flag to keep two cores busy; a relaxed load is enough because the flag
  // carries no other data.
  for (int core = 0; core < 2; ++core) {
    busy.emplace_back([&done] {
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  }
  for (int upload = 1; upload <= 20; ++upload) {
    // Cleared before each upload so Retries counts only this upload's steps.
    steps_.clear();
    const TransferResult result = UploadExtract(
        {TlsAccount(QStringLiteral("127.0.0.1"), Path("server.pem")), kExtractName, PavlonFile(kExtractName)}, {},
        &observer_);
    EXPECT_TRUE(result.Ok()) << "upload " << upload << ": " << result.text.toStdString();
    EXPECT_EQ(Retries(steps_), 0) << "upload " << upload << ": " << steps_.join(u'\n').toStdString();
    // Compared with == rather than EXPECT_EQ so that a failure does not print five megabytes of
    // both files.
    EXPECT_TRUE(ReadFile(Home() + u'/' + kExtractName) == extract) << "upload " << upload;
  }
  done = true;
  // The threads must be joined before the vector is destroyed, since destroying a joinable
  // std::thread calls std::terminate.
  for (std::thread& thread : busy) thread.join();
  // The log holds one line per TLS session. If the log is missing, value_or gives an empty array
  // whose split is a single empty entry, so the size check below fails instead of passing with
  // nothing recorded.
  const QList<QByteArray> versions = ReadFile(Path("tls.log")).value_or(QByteArray()).trimmed().split('\n');
  EXPECT_GE(versions.size(), 20);
  // Counting the TLSv1.2 lines and comparing with the total fails on any line with another
  // version.
  EXPECT_EQ(versions.count("TLSv1.2"), versions.size()) << "TLS 1.3 leaves the tickets unread at the close";
}

struct UntrustedCase {
  const char* label;
  const char* host;
  const char* ca_file;  // a file of the suite's folder, or a path as it stands when it starts with "/"
  // A phrase the refusal's text must contain.
  const char* reason;
};

// Lets googletest print the case's label in test names and failure messages instead of raw bytes.
void PrintTo(const UntrustedCase& c, std::ostream* out) { *out << c.label; }

class FtpsUntrusted : public FtpsTransfer, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(FtpsUntrusted, IsRefusedWithTheReasonAndNothingIsChanged) {
  const UntrustedCase& c = GetParam();
  const QByteArray server_copy = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  WriteFile(Home() + u'/' + kExtractName, server_copy);
  const QString ca_file = QString::fromLatin1(c.ca_file);

  // An absolute or empty ca_file is used as it stands, and any other is resolved in the suite
  // folder. For example, "other.pem" becomes root_/other.pem, "/nonexistent/ca.pem" stays as it
  // is, and "" passes no file at all.
  const TransferResult result =
      UploadExtract({TlsAccount(QString::fromLatin1(c.host),
                                ca_file.startsWith(u'/') || ca_file.isEmpty() ? ca_file : Path(c.ca_file)),
                     kExtractName, PavlonFile(kExtractName)},
                    FastOptions(), &observer_);

  EXPECT_EQ(result.outcome, TransferOutcome::kFailed);
  EXPECT_EQ(result.error, FtpError::kNotTrusted);
  EXPECT_TRUE(result.text.contains(QString::fromLatin1(c.reason))) << result.text.toStdString();
  EXPECT_TRUE(result.text.contains(QStringLiteral("CAFile"))) << result.text.toStdString();
  // A refusal for trust is never retried, and the server copy written above must come out
  // unchanged.
  EXPECT_EQ(Retries(steps_), 0);
  EXPECT_EQ(FilesIn(Home()), (std::map<QString, QByteArray>{{kExtractName, server_copy}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Certificates, FtpsUntrusted,
    ::testing::Values(
        UntrustedCase{"AnotherCertificateTrusted", "127.0.0.1", "other.pem",         "its certificate's issuer is unknown"},
        UntrustedCase{"OnlyTheSystemStore",        "127.0.0.1", "",                  "its certificate's issuer is unknown"},
        UntrustedCase{"AnotherHostName",           "localhost", "server.pem",        "its certificate was made for another host name"},
        UntrustedCase{"UnreadableCAFile",          "127.0.0.1", "/nonexistent/ca.pem", "cannot be read as PEM certificates"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// A fresh installation has no Secure key; the account then asks for FTPS.
TEST_F(FtpsTransfer, PlainServerIsRefusedBeforeTheAccountIsSent) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  // Default-constructed, so it carries the security a fresh installation has. The assertion below
  // ties that default to what SecurityFromSettings gives for the default Secure setting with no CA
  // file and no host key.
  FtpAccount account;  // its security as it comes
  account.host = QStringLiteral("127.0.0.1");
  // plain_ offers no TLS, so a client that insists on FTPS must stop after asking for it.
  account.port = plain_->Port();
  account.user = account::kWriter;
  account.password = kPassword;
  ASSERT_EQ(account.security.mode, SecurityFromSettings(DefaultSetting(settings_key::kSecure), {}, {}).mode);

  const TransferResult result =
      UploadExtract({account, kExtractName, PavlonFile(kExtractName)}, FastOptions(), &observer_);

  EXPECT_EQ(result.outcome, TransferOutcome::kFailed);
  EXPECT_EQ(result.error, FtpError::kNotSecure);
  EXPECT_EQ(result.text,
            QStringLiteral("The web server at 127.0.0.1 does not offer a secure connection. Ask the host for FTPS or "
                           "SFTP, or set Secure connection to Off in File Set Up to send the password in clear."));
  // Each check matches a whole line of the log. AUTH being present shows the client asked for TLS;
  // USER and PASS being absent show the account name and password were never sent.
  const QList<QByteArray> commands = ReadFile(Path("commands.log")).value_or(QByteArray()).split('\n');
  EXPECT_TRUE(commands.contains("AUTH")) << "the log records what the server received";
  EXPECT_FALSE(commands.contains("USER"));
  EXPECT_FALSE(commands.contains("PASS"));
  // FilesIn does not list the Data subfolder, so an empty map means no file arrived in the home
  // folder.
  EXPECT_TRUE(FilesIn(Home()).empty());
}

// ---- SFTP ---------------------------------------------------------------

class SftpTransfer : public LocalSide {
 protected:
  // One sshd serves the whole suite. A start failure is stored rather than asserted, so where sshd
  // cannot run every test is skipped with the reason.
  static void SetUpTestSuite() {
    root_ = std::make_unique<QTemporaryDir>();
    EmptyFolder(Home());
    server_ = std::make_unique<SshTestServer>(Home());
    start_error_ = server_->Start();
  }
  static void TearDownTestSuite() {
    // The server is reset before root_, so the folder holding its home is removed only after the
    // server is gone.
    server_.reset();
    root_.reset();
  }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so nothing below uses a server
    // that failed to start.
    if (!start_error_.isEmpty())
      GTEST_SKIP() << "SFTP not tested: sshd cannot be started here: " << start_error_.toStdString();
    LocalSide::SetUp();
    EmptyFolder(Home());
  }

  static QString Home() { return root_->filePath(QStringLiteral("home")); }
  // The password is empty and the client authenticates with the server's user key. host_key is the
  // HostKey setting under test, which is compared with the key the server offers.
  static FtpAccount SftpAccount(const QString& host_key) {
    return {QStringLiteral("127.0.0.1"),
            server_->Port(),
            server_->UserName(),
            QString(),
            {SecureMode::kSftp, {}, host_key, server_->UserKeyFile()}};
  }
  // Uses the server's own fingerprint, the setting that must be trusted.
  static FtpAccount TrustedAccount() { return SftpAccount(server_->HostKeyFingerprint()); }

  static inline std::unique_ptr<QTemporaryDir> root_;
  static inline std::unique_ptr<SshTestServer> server_;
  static inline QString start_error_;
};

class SftpUpload : public SftpTransfer, public ::testing::WithParamInterface<const char*> {};

// The staged upload: stored as .part, size checked, the old copy set aside, the new one renamed in, the old one
// removed.
TEST_P(SftpUpload, ReplacesTheServerCopy) {
  // The parameter is the extract's name, used for both the local file and the server copy.
  const QString name = QString::fromUtf8(GetParam());
  const QByteArray extract = ExtractDatabase();
  WriteFile(PavlonFile(name), extract);
  WriteFile(Home() + u'/' + name, ExtractDatabase());

  const TransferResult result = UploadExtract({TrustedAccount(), name, PavlonFile(name)}, FastOptions(), &observer_);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  // The done list must report the removal of the previous copy, the last stage of the staged
  // upload.
  EXPECT_TRUE(result.done.join(u'\n').contains(QStringLiteral("Deleted the previous")))
      << result.done.join(u'\n').toStdString();
  // A single file under the name shows that neither the .part file nor the set-aside old copy was
  // left behind.
  EXPECT_EQ(FilesIn(Home()), (std::map<QString, QByteArray>{{name, extract}}));
}

INSTANTIATE_TEST_SUITE_P(Names, SftpUpload,
                         ::testing::Values("TaxInfoVellmark.mdb",
                                           "Tax \"Info\" 100%.mdb"));  // quotes in a command

TEST_F(SftpTransfer, NewYearFetchesFromDataAndMarksTheServerCopy) {
  const QByteArray old_extract = ExtractDatabase();
  const QByteArray new_extract = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), old_extract);
  WriteFile(Home() + QStringLiteral("/Data/") + kExtractName, new_extract);

  const TransferResult result =
      DownloadNewYear({TrustedAccount(), kExtractName, PavlonFile(kExtractName), kYear}, FastOptions(), &observer_);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(ReadFile(PavlonFile(kExtractName)), new_extract);
  EXPECT_EQ(ReadFile(PavlonFile(YearArchiveName(kExtractName, kYear))), old_extract);
  EXPECT_EQ(FilesIn(Home() + QStringLiteral("/Data")),
            (std::map<QString, QByteArray>{{FetchedRemoteName(kExtractName).mid(6), new_extract}}));
}

TEST_F(SftpTransfer, AMissingServerFileIsNotFoundAtOnceAndChangesNothing) {
  const QByteArray old_extract = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), old_extract);

  const TransferResult result =
      DownloadNewYear({TrustedAccount(), kExtractName, PavlonFile(kExtractName), kYear}, FastOptions(), &observer_);

  // A missing server file must be reported as not found, with no retry.
  EXPECT_EQ(result.error, FtpError::kNotFound) << result.text.toStdString();
  EXPECT_EQ(Retries(steps_), 0);
  // PavlonFile with an empty name is the Pavlon folder itself, so this covers every local file:
  // only the old extract may be there, with no archive and no partial download.
  EXPECT_EQ(FilesIn(PavlonFile({})), (std::map<QString, QByteArray>{{kExtractName, old_extract}}));
}

// What the HostKey setting may hold, and whether the server is then trusted.
struct HostKeyCase {
  const char* label;
  // Builds the setting from the server's real fingerprint, so each case's value follows the key
  // sshd actually has.
  QString (*setting)(const QString& fingerprint);
  bool trusted;
  bool names_expected;  // the refusal names the expected fingerprint too
};

void PrintTo(const HostKeyCase& c, std::ostream* out) { *out << c.label; }

class SftpHostKey : public SftpTransfer, public ::testing::WithParamInterface<HostKeyCase> {};

TEST_P(SftpHostKey, OnlyTheExpectedKeyIsTrustedAndARefusalShowsTheOfferedOne) {
  const HostKeyCase& c = GetParam();
  const QString fingerprint = server_->HostKeyFingerprint();
  const QString setting = c.setting(fingerprint);
  const QByteArray server_copy = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  WriteFile(Home() + u'/' + kExtractName, server_copy);

  const TransferResult result =
      UploadExtract({SftpAccount(setting), kExtractName, PavlonFile(kExtractName)}, FastOptions(), &observer_);

  // Trusted cases only need a successful upload; the checks below apply to refusals.
  if (c.trusted) {
    EXPECT_TRUE(result.Ok()) << result.text.toStdString();
    return;
  }
  EXPECT_EQ(result.outcome, TransferOutcome::kFailed);
  EXPECT_EQ(result.error, FtpError::kNotTrusted);
  // Every refusal names the key the server offered, so it can be compared with the setting.
  EXPECT_TRUE(result.text.contains(QStringLiteral("offered the host key ") + fingerprint)) << result.text.toStdString();
  if (c.names_expected) {
    EXPECT_TRUE(result.text.contains(QStringLiteral("not the expected ") + setting)) << result.text.toStdString();
  }
  EXPECT_EQ(Retries(steps_), 0);
  // Nothing is retried, and the server copy stays as written above.
  EXPECT_EQ(FilesIn(Home()), (std::map<QString, QByteArray>{{kExtractName, server_copy}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, SftpHostKey,
    ::testing::Values(
        HostKeyCase{"Missing",           [](const QString&) { return QString(); },                                                        false, false},
        HostKeyCase{"Other",             [](const QString&) { return QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"); }, false, true},
        HostKeyCase{"OtherCase",         [](const QString& f) { return QStringLiteral("SHA256:") + f.mid(7).toLower(); },                 false, true},
        HostKeyCase{"AsKeygenPrintsIt",  [](const QString& f) { return f; },                                                               true,  false},
        HostKeyCase{"WholeKeygenLine",   [](const QString& f) { return QStringLiteral("256 %1 office@host (ED25519)").arg(f); },           true,  false},
        HostKeyCase{"WithPadding",       [](const QString& f) { return f + u'='; },                                                        true,  false}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

}  // namespace
}  // namespace pavlon::test
