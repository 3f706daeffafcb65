/*
 * Runs the Python FTP test server as a child process, and supplies two bare loopback sockets for
 * dead-server tests. The constructor turns users, faults and setup into command-line flags, starts
 * the interpreter on the script, and reads the first output line to learn the port. If startup
 * fails, Port() stays 0 and StartError() says why. The destructor closes the child's input to make
 * it exit, then kills it if it is still running after 3 s. ClosedPort and SilentListener both use
 * BoundLoopbackSocket to get a free port.
 */
#include "ftp_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pavlon::test {

namespace {

// A socket bound to 127.0.0.1 on a port the kernel picks; -1 on failure.
int BoundLoopbackSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port. getsockname then reads the chosen number back into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  // The port comes back in network byte order and is converted for the caller.
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FtpTestServer::FtpTestServer(const std::vector<User>& users, const Faults& faults, const Setup& setup) {
  // The script path is the first argument to the interpreter started below.
  QStringList arguments{QStringLiteral(PAVLON_FTP_TEST_SERVER_SCRIPT)};
  for (const User& user : users) {
    // Each user is one flag whose value joins name, password, permissions and home with colons.
    arguments << QStringLiteral("--user")
              << QStringList{user.name, user.password, user.permissions, user.home}.join(u':');
  }
  for (const QString& name : faults.stalling) arguments << QStringLiteral("--stalling-user") << name;
  for (const QString& name : faults.dropping) arguments << QStringLiteral("--dropping-user") << name;
  for (const QString& name : faults.truncating) arguments << QStringLiteral("--truncating-user") << name;
  // Only one flaky user is possible, so this flag is passed once at most.
  if (!faults.flaky.isEmpty()) arguments << QStringLiteral("--flaky-user") << faults.flaky;
  for (const Refusal& refusal : faults.refusals) {
    arguments << QStringLiteral("--refuse") << refusal.user << refusal.pattern << refusal.reply;
  }
  // TLS is turned on only when a certificate is given, and its key always travels with it.
  if (!setup.certificate.isEmpty()) arguments << QStringLiteral("--tls") << setup.certificate << setup.private_key;
  if (!setup.command_log.isEmpty()) arguments << QStringLiteral("--command-log") << setup.command_log;
  if (!setup.tls_log.isEmpty()) arguments << QStringLiteral("--tls-log") << setup.tls_log;
  // Forwards the server's stderr to the test's stderr, so stdout carries only the port line read
  // below.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(PAVLON_TEST_PYTHON), arguments);
  if (!process_.waitForStarted(5000)) {
    start_error_ = process_.errorString();
    return;
  }
  // Waits until a whole line is available. It gives up when 10 s pass with no new output.
  while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
  }
  const QByteArray line = process_.readLine().trimmed();  // "PORT 40123"
  // "PORT 40123".mid(5) gives "40123", which becomes 40123. Missing or non-numeric output leaves
  // port_ at 0, which is reported just below.
  if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
  if (port_ == 0)
    start_error_ = QStringLiteral("the FTP test server did not report its port: ") + QString::fromUtf8(line);
}

FtpTestServer::~FtpTestServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the server exits when its input closes
  // Waits 3 s for the normal exit, then kills the process and waits again so it is reaped.
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

// Binds to get a free port number, then closes the socket so nothing listens there. Returns 0 if
// binding failed.
int ClosedPort() {
  int port = 0;
  const int fd = BoundLoopbackSocket(port);
  if (fd >= 0) ::close(fd);
  return port;
}

SilentListener::SilentListener() {
  socket_ = BoundLoopbackSocket(port_);
  // Listens with a backlog of 4 but never calls accept, so clients connect and then hear nothing.
  // A failed listen sets port_ to 0, while the socket is still closed in the destructor.
  if (socket_ >= 0 && ::listen(socket_, 4) != 0) port_ = 0;
}

SilentListener::~SilentListener() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace pavlon::test
