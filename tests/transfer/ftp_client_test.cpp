/*
 * Exercises FtpClient against the test FTP server through accounts that the TransferTest fixture
 * supplies. Each test lays out files in the server's upload folder and the local folder, calls one
 * client operation, then checks the returned FtpStatus and the files on both sides. Parameterized
 * suites cover round trips over several remote path forms, server refusals answered with 550, and
 * dead servers on a closed port or a silent listener. Plain tests cover a wrong password, the
 * refusal to overwrite a local file, line-break injection, cancellation through the progress
 * callback, and a stalled download.
 */
#include "transfer/ftp_client.h"

#include "transfer_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

namespace pavlon::test {
namespace {

const QString kHost = QStringLiteral("127.0.0.1");

class FtpClientTest : public TransferTest {
 protected:
  // A fatal ASSERT in a void helper ends only this helper, so a test keeps running after a failed
  // log-on; its later expectations then run against an unconnected client.
  void LogOn(const QString& user) {
    const FtpAccount a = Account(user);
    const FtpStatus status = client_.ConnectRemote(a.host, a.port, a.user, a.password, a.security);
    ASSERT_TRUE(status.Ok()) << status.Reason().toStdString();
  }
  QString Local(const QString& name) const { return PavlonFile(name); }

  // Built with the fixture's short time-outs, so the stalled and dead-server cases finish within
  // the 5000 ms bounds checked below.
  FtpClient client_{FastOptions().timeouts};
};

// --- transfers

class FtpRoundTrip : public FtpClientTest, public ::testing::WithParamInterface<const char*> {};

// A put followed by a get of the same name must bring back identical bytes. The final progress
// report in each direction must say done == total == file size.
TEST_P(FtpRoundTrip, PutThenGetIsByteExactAndReportsProgress) {
  const QString remote = QString::fromUtf8(GetParam());
  // Creates "sub" below the upload folder, so the "sub/relative.mdb" and "/sub/absolute.mdb"
  // parameters have a folder to land in.
  ASSERT_TRUE(QDir(UploadHome()).mkpath(QStringLiteral("sub")));
  const QByteArray bytes = ExtractBytes('r');
  WriteFile(Local(QStringLiteral("out.mdb")), bytes);
  LogOn(account::kWriter);

  qint64 last_done = -1;
  qint64 last_total = -1;
  // Returning true lets the transfer continue. The cancellation test below returns false to stop
  // it.
  const FtpProgress progress = [&](qint64 done, qint64 total) {
    last_done = done;
    last_total = total;
    return true;
  };
  const FtpStatus put = client_.PutFile(Local(QStringLiteral("out.mdb")), remote, progress);
  ASSERT_TRUE(put.Ok()) << put.Reason().toStdString();
  EXPECT_EQ(last_done, bytes.size());
  EXPECT_EQ(last_total, bytes.size());
  // A leading slash means "from the top of the account", which is UploadHome here. Dropping it
  // maps "/sub/absolute.mdb" to UploadHome()+"/sub/absolute.mdb", the same file that
  // "sub/absolute.mdb" would reach.
  EXPECT_EQ(ReadFile(UploadHome() + u'/' + (remote.startsWith(u'/') ? remote.mid(1) : remote)), bytes);

  // Reuses the same callback, so last_done and last_total now hold the get's last report.
  const FtpStatus got = client_.GetFile(remote, Local(QStringLiteral("back.mdb")), progress);
  ASSERT_TRUE(got.Ok()) << got.Reason().toStdString();
  EXPECT_EQ(ReadFile(Local(QStringLiteral("back.mdb"))), bytes);
  EXPECT_EQ(last_done, bytes.size());
  EXPECT_EQ(last_total, bytes.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, FtpRoundTrip,
                         ::testing::Values("TaxInfoVellmark.mdb",     // the login folder
                                           "with space & 100%.mdb",   // characters a URL must encode
                                           "sub/relative.mdb",        // a folder below the login folder
                                           "/sub/absolute.mdb"));     // from the top of the account
// clang-format on

// --- the server says no

struct RefusalCase {
  const char* label;
  const QString& user;
  // Receives PavlonFile({}) and appends file names to it directly, giving each case a local source
  // or target.
  std::function<FtpStatus(FtpClient&, const QString& local_folder)> operation;
  FtpError error;
};

// gtest prints a parameter through PrintTo, so failure messages show the label instead of the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class FtpRefusals : public FtpClientTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each case must fail with the server's 550 reply kept verbatim and be marked permanent. The
// server's present.mdb must stay unchanged, and no local in.mdb may appear.
TEST_P(FtpRefusals, CarryTheServersReplyAndAreNotWorthRepeating) {
  const RefusalCase& c = GetParam();
  // present.mdb is written before log-on, so the forbidden delete, put and rename have a real
  // target whose bytes can be compared afterwards.
  const QByteArray present = ExtractBytes('p', 1000);
  WriteFile(UploadHome() + QStringLiteral("/present.mdb"), present);
  WriteFile(Local(QStringLiteral("out.mdb")), ExtractBytes('o', 1000));
  LogOn(c.user);

  const FtpStatus status = c.operation(client_, PavlonFile({}));
  EXPECT_EQ(status.error, c.error);
  EXPECT_EQ(status.reply_code, 550);
  EXPECT_TRUE(status.reply.startsWith(QStringLiteral("550 "))) << status.reply.toStdString();
  // The human-readable reason is exactly the server's reply line, e.g. "550 ...".
  EXPECT_EQ(status.Reason(), status.reply);
  EXPECT_TRUE(status.IsPermanent());
  EXPECT_EQ(ReadFile(UploadHome() + QStringLiteral("/present.mdb")), present);
  EXPECT_FALSE(QFile::exists(Local(QStringLiteral("in.mdb"))));  // a failed get leaves no file
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Server, FtpRefusals,
    ::testing::Values(
        RefusalCase{"DeleteMissing", account::kWriter, [](FtpClient& c, const QString&) { return c.DeleteFile(QStringLiteral("missing.mdb")); }, FtpError::kNotFound},
        RefusalCase{"DeleteForbidden", account::kReader, [](FtpClient& c, const QString&) { return c.DeleteFile(QStringLiteral("present.mdb")); }, FtpError::kRefused},
        RefusalCase{"PutForbidden", account::kPutless, [](FtpClient& c, const QString& l) { return c.PutFile(l + QStringLiteral("out.mdb"), QStringLiteral("present.mdb")); }, FtpError::kRefused},
        RefusalCase{"GetMissing", account::kWriter, [](FtpClient& c, const QString& l) { return c.GetFile(QStringLiteral("missing.mdb"), l + QStringLiteral("in.mdb")); }, FtpError::kNotFound},
        RefusalCase{"RenameMissing", account::kWriter, [](FtpClient& c, const QString&) { return c.RenameFile(QStringLiteral("missing.mdb"), QStringLiteral("x.mdb")); }, FtpError::kNotFound},
        RefusalCase{"RenameForbidden", account::kReader, [](FtpClient& c, const QString&) { return c.RenameFile(QStringLiteral("present.mdb"), QStringLiteral("x.mdb")); }, FtpError::kRefused}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(FtpClientTest, WrongPasswordIsALogOnDenialWithTheReply) {
  // The second argument replaces the account's password, so the server answers 530.
  const FtpAccount a = Account(account::kWriter, QStringLiteral("wrong"));
  const FtpStatus status = client_.ConnectRemote(a.host, a.port, a.user, a.password, a.security);
  EXPECT_EQ(status.error, FtpError::kLogOnDenied);
  EXPECT_TRUE(status.reply.startsWith(QStringLiteral("530 "))) << status.reply.toStdString();
  // After a denied log-on the client must not count as connected. A later command must then fail
  // locally with kNotConnected.
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_EQ(client_.DeleteFile(QStringLiteral("x.mdb")).error, FtpError::kNotConnected);
}

// --- the client refuses

TEST_F(FtpClientTest, GetNeverReplacesALocalFile) {
  // The server has the file, so only the local check can stop this get.
  WriteFile(UploadHome() + QStringLiteral("/present.mdb"), ExtractBytes('n', 1000));
  const QByteArray mine = ExtractBytes('m', 1000);
  WriteFile(Local(QStringLiteral("mine.mdb")), mine);
  LogOn(account::kWriter);

  // The target mine.mdb already exists locally, so the get must fail with kLocalFile and leave its
  // bytes as they were.
  EXPECT_EQ(client_.GetFile(QStringLiteral("present.mdb"), Local(QStringLiteral("mine.mdb"))).error,
            FtpError::kLocalFile);
  EXPECT_EQ(ReadFile(Local(QStringLiteral("mine.mdb"))), mine);
}

// Each name carries CR LF (or a bare LF) followed by a DELE command. The client must reject it
// with kBadInput, and present.mdb must still exist on the server at the end.
TEST_F(FtpClientTest, NeverSendsALineBreakThatWouldStartAnotherCommand) {
  WriteFile(UploadHome() + QStringLiteral("/present.mdb"), ExtractBytes('p', 10));
  const FtpAccount a = Account(account::kWriter);
  EXPECT_EQ(
      client_.ConnectRemote(a.host, a.port, a.user + QStringLiteral("\r\nDELE present.mdb"), a.password, a.security)
          .error,
      FtpError::kBadInput);
  // The injected user name was refused before log-on, so a real log-on is needed before trying
  // injection through file names.
  LogOn(account::kWriter);
  EXPECT_EQ(client_.DeleteFile(QStringLiteral("x.mdb\r\nDELE present.mdb")).error, FtpError::kBadInput);
  EXPECT_EQ(client_.RenameFile(QStringLiteral("x.mdb"), QStringLiteral("y\nDELE present.mdb")).error,
            FtpError::kBadInput);
  EXPECT_TRUE(QFile::exists(UploadHome() + QStringLiteral("/present.mdb")));
}

TEST_F(FtpClientTest, ProgressCanCancelAndACancelledGetLeavesNoFile) {
  WriteFile(UploadHome() + QStringLiteral("/present.mdb"), ExtractBytes('p'));
  WriteFile(Local(QStringLiteral("out.mdb")), ExtractBytes('o'));
  LogOn(account::kWriter);
  // Returns true only while done is 0. The first report passes, and the first report after any
  // bytes have moved cancels.
  const FtpProgress cancel = [](qint64 done, qint64) { return done == 0; };

  EXPECT_EQ(client_.GetFile(QStringLiteral("present.mdb"), Local(QStringLiteral("in.mdb")), cancel).error,
            FtpError::kCancelled);
  // A cancelled get must remove whatever it had started writing locally.
  EXPECT_FALSE(QFile::exists(Local(QStringLiteral("in.mdb"))));
  // Only the error is checked for a cancelled put; the server side is not inspected.
  EXPECT_EQ(client_.PutFile(Local(QStringLiteral("out.mdb")), QStringLiteral("sent.mdb"), cancel).error,
            FtpError::kCancelled);
}

// --- dead servers end within the time-outs (1 s each here)

enum class DeadServer { kClosedPort, kSilent };

// Pairs a kind of unresponsive endpoint with the error the client must report for it.
struct DeadServerCase {
  const char* label;
  DeadServer server;
  FtpError error;
};

void PrintTo(const DeadServerCase& c, std::ostream* out) { *out << c.label; }

// Takes no fixture, because no FTP server or account is involved: the client is pointed straight
// at a bare loopback port.
class FtpDeadServers : public ::testing::TestWithParam<DeadServerCase> {};

TEST_P(FtpDeadServers, FailClearlyWithinTheTimeOut) {
  // Created for every case, though only kSilent uses its port.
  SilentListener silent;
  const int port = GetParam().server == DeadServer::kSilent ? silent.Port() : ClosedPort();
  // Port 0 means the loopback socket could not be set up, so the case cannot run.
  ASSERT_NE(port, 0);
  FtpClient client(FastOptions().timeouts);
  QElapsedTimer clock;
  clock.start();
  // A closed port must give kUnreachable and a silent one kTimedOut, each with a non-empty reason.
  const FtpStatus status = client.ConnectRemote(kHost, port, account::kWriter, kPassword, kPlainFtp);
  EXPECT_EQ(status.error, GetParam().error);
  EXPECT_FALSE(status.Reason().isEmpty());
  // Allows several 1 s time-outs plus slack; any run longer than 5 s counts as a hang.
  EXPECT_LT(clock.elapsed(), 5000) << "a dead server must not hold the program";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Network, FtpDeadServers,
                         ::testing::Values(DeadServerCase{"ClosedPort", DeadServer::kClosedPort, FtpError::kUnreachable},
                                           DeadServerCase{"Silent", DeadServer::kSilent, FtpError::kTimedOut}),
                         [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(FtpClientTest, StalledDownloadTimesOutAndLeavesNoFile) {
  // The file exists on the server, so only the staller account's fault can make this get fail.
  WriteFile(ServerDataFile(kExtractName), ExtractBytes('s'));
  LogOn(account::kStaller);
  QElapsedTimer clock;
  clock.start();
  // The leading slash makes the path absolute from the top of the account, reaching its /Data
  // folder.
  const FtpStatus status = client_.GetFile(QStringLiteral("/Data/") + kExtractName, Local(QStringLiteral("in.mdb")));
  EXPECT_EQ(status.error, FtpError::kTimedOut);
  // A time-out counts as not permanent, so it may be worth trying again, unlike the 550 refusals
  // above.
  EXPECT_FALSE(status.IsPermanent());
  EXPECT_LT(clock.elapsed(), 5000) << "a stalled transfer must not hold the program";
  // The abandoned download must not leave a partial in.mdb behind.
  EXPECT_FALSE(QFile::exists(Local(QStringLiteral("in.mdb"))));
}

}  // namespace
}  // namespace pavlon::test
