/*
 * Starts a private OpenSSH server for tests and runs helper tools through a shared RunTool
 * wrapper. Start() first checks that sshd is installed. It then has MakeKeys() create a host key,
 * a PEM user key and an authorized_keys copy in the temporary folder files_, picks the port, and
 * has WriteConfig() write an sshd_config that points at those files. It launches sshd in the
 * foreground and waits for its "Server listening on" line. The destructor stops the process, and
 * files_ takes the keys and the config away with the object.
 */
#include "ssh_test_server.h"

#include "ftp_test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace pavlon::test {

namespace {

// sshd re-executes itself, so it must be started by its absolute path.
constexpr const char* kSshd = "/usr/sbin/sshd";

}  // namespace

// Waits up to 5 s for the tool to start and up to 60 s for it to end. Standard output is handed
// back even when the tool fails, and the error text puts stderr before stdout.
QString RunTool(const QString& program, const QStringList& arguments, QByteArray* output) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return program + QStringLiteral(": ") + process.errorString();
  // Closing stdin gives the tool end-of-file at once, so a tool that reads input does not sit
  // waiting for the whole 60 s.
  process.closeWriteChannel();
  process.waitForFinished(60000);
  const QByteArray out = process.readAllStandardOutput();
  if (output != nullptr) *output = out;
  // Only a normal exit with code 0 counts as success; a crash or a non-zero code gives the failure
  // text.
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError() + out);
}

SshTestServer::SshTestServer(QString home) : home_(std::move(home)) {}

// Asks sshd to stop with terminate(), and only when it has not ended within 3 s kills it, waiting
// another 3 s.
SshTestServer::~SshTestServer() {
  if (sshd_.state() == QProcess::NotRunning) return;
  sshd_.terminate();
  if (!sshd_.waitForFinished(3000)) {
    sshd_.kill();
    sshd_.waitForFinished(3000);
  }
}

QString SshTestServer::UserName() const {
  // Uses the real user id, so the name is the account running the tests; the name is empty when
  // the passwd database has no entry.
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString SshTestServer::MakeKeys() {
  const QString host_key = files_.filePath(QStringLiteral("host_key"));
  // The host key is ed25519 with an empty passphrase (-N followed by an empty argument), so sshd
  // can load it without a prompt.
  if (QString failed =
          RunTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                 QStringLiteral("-N"), QString(), QStringLiteral("-f"), host_key});
      !failed.isEmpty()) {
    return failed;
  }
  // libssh2 reads a PEM-format ECDSA key.
  if (QString failed =
          RunTool(QStringLiteral("ssh-keygen"),
                  {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-m"),
                   QStringLiteral("PEM"), QStringLiteral("-N"), QString(), QStringLiteral("-f"), UserKeyFile()});
      !failed.isEmpty()) {
    return failed;
  }
  // authorized_keys is the user key's public half, which lets the user key log on. QFile::copy
  // refuses an existing target, so this depends on the temporary folder being fresh.
  if (!QFile::copy(UserKeyFile() + QStringLiteral(".pub"), files_.filePath(QStringLiteral("authorized_keys")))) {
    return QStringLiteral("cannot write authorized_keys");
  }
  QByteArray printed;  // "256 SHA256:... comment (ED25519)"
  if (QString failed =
          RunTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), host_key + QStringLiteral(".pub")}, &printed);
      !failed.isEmpty()) {
    return failed;
  }
  // Takes the second space-separated field: for "256 SHA256:abc comment (ED25519)" that is
  // "SHA256:abc". The result is empty when the output has fewer fields.
  fingerprint_ = QString::fromLatin1(printed).split(u' ').value(1);
  return {};
}

QString SshTestServer::WriteConfig() const {
  // arg(port_) fills %1 first, then the four-string arg fills %2 to %5 in order. Both %5 get
  // home_, so the forced command and the sftp subsystem both start in home_.
  const QString config = QStringLiteral(
                             "Port %1\n"
                             "ListenAddress 127.0.0.1\n"
                             "HostKey %2\n"
                             "PidFile none\n"
                             "AuthorizedKeysFile %3\n"
                             "StrictModes no\n"
                             "UsePAM no\n"
                             "PasswordAuthentication no\n"
                             "KbdInteractiveAuthentication no\n"
                             "PermitRootLogin prohibit-password\n"
                             "AllowUsers %4\n"
                             "ForceCommand internal-sftp -d %5\n"
                             "Subsystem sftp internal-sftp -d %5\n"
                             "LogLevel INFO\n")
                             .arg(port_)
                             .arg(files_.filePath(QStringLiteral("host_key")),
                                  files_.filePath(QStringLiteral("authorized_keys")), UserName(), home_);
  QFile file(files_.filePath(QStringLiteral("sshd_config")));
  // A short write counts as a failure just as an open error does.
  if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size()) {
    return QStringLiteral("cannot write sshd_config");
  }
  return {};
}

QString SshTestServer::Start() {
  // Checked first, so a machine without sshd gets an install hint rather than a launch error.
  if (!QFileInfo(QString::fromLatin1(kSshd)).isExecutable()) {
    return QStringLiteral("%1 is not installed (Debian package openssh-server)").arg(QString::fromLatin1(kSshd));
  }
  if (!files_.isValid()) return QStringLiteral("no temporary folder");
  // Keys come before the config, and the port is set before WriteConfig(), because the config
  // names the key files and port_.
  if (QString failed = MakeKeys(); !failed.isEmpty()) return failed;
  port_ = ClosedPort();
  if (QString failed = WriteConfig(); !failed.isEmpty()) return failed;
  // Run as root, sshd wants its privilege-separation folder.
  if (::getuid() == 0) QDir().mkpath(QStringLiteral("/run/sshd"));
  // -D keeps sshd in the foreground so QProcess owns it and the destructor can stop it; -e sends
  // its log to stderr, where the loop below reads it.
  sshd_.start(QString::fromLatin1(kSshd), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                                           files_.filePath(QStringLiteral("sshd_config"))});
  if (!sshd_.waitForStarted(5000)) return QStringLiteral("sshd did not start: ") + sshd_.errorString();
  // waitForReadyRead() waits on the current read channel, so the channel must be stderr for the
  // loop to see sshd's log.
  sshd_.setReadChannel(QProcess::StandardError);
  QByteArray said;
  while (!said.contains("Server listening on") && sshd_.waitForReadyRead(10000)) said += sshd_.readAllStandardError();
  // The loop ends when the line appears or when no new stderr arrives within 10 s. On failure this
  // waits a second for sshd to exit and reports everything it logged.
  if (said.contains("Server listening on")) return {};
  sshd_.waitForFinished(1000);
  said += sshd_.readAllStandardError();
  return QStringLiteral("sshd did not start listening: ") + QString::fromLocal8Bit(said);
}

}  // namespace pavlon::test
