#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pavlon::test {

// A real OpenSSH server on 127.0.0.1 and a free port, for as long as this
// object lives, with a configuration, a host key and a log-on key of its
// own: the current user logs on with `UserKeyFile()` and lands in `home`,
// SFTP only. Start() says why when sshd cannot run here.
class SshTestServer {
 public:
  explicit SshTestServer(QString home);
  ~SshTestServer();
  SshTestServer(const SshTestServer&) = delete;
  SshTestServer& operator=(const SshTestServer&) = delete;

  // Empty when the server runs; otherwise why it does not.
  QString Start();

  [[nodiscard]] int Port() const { return port_; }
  [[nodiscard]] QString UserName() const;
  [[nodiscard]] QString UserKeyFile() const { return files_.filePath(QStringLiteral("user_key")); }
  // The host key's fingerprint as `ssh-keygen -lf` prints it ("SHA256:...").
  [[nodiscard]] QString HostKeyFingerprint() const { return fingerprint_; }

 private:
  QString MakeKeys();
  QString WriteConfig() const;

  QString home_;
  QTemporaryDir files_;
  QProcess sshd_;
  int port_ = 0;
  QString fingerprint_;
};

// Runs a program to its end; empty when it exited with 0, else what it said.
QString RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

}  // namespace pavlon::test
