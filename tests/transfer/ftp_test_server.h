#pragma once

#include <QProcess>
#include <QString>

#include <vector>

namespace pavlon::test {

// A real FTP server (pyftpdlib) on 127.0.0.1 and a free port, for as long as
// this object lives.
class FtpTestServer {
 public:
  struct User {
    QString name;
    QString password;
    QString permissions;  // pyftpdlib letters: "elr" reads, "adfmwMT" write
    QString home;         // an existing folder
  };

  // `stalling_user`'s downloads open the data connection and never send a byte;
  // `flaky_user`'s first put and first get on each connection get "451 Busy".
  explicit FtpTestServer(const std::vector<User>& users, const QString& stalling_user = {},
                         const QString& flaky_user = {});
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  int Port() const { return port_; }  // 0 when the server did not start
  QString StartError() const { return start_error_; }

 private:
  QProcess process_;
  int port_ = 0;
  QString start_error_;
};

// A port on 127.0.0.1 with nothing listening: connections are refused.
int ClosedPort();

// A socket on 127.0.0.1 that accepts connections (in the kernel's backlog) but
// never says a word, as a hung server does.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace pavlon::test
