#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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

  // A command of `user` whose whole line ("RNFR TaxInfoVellmark.mdb.part")
  // matches the regular expression `pattern` is answered with `reply`.
  struct Refusal {
    QString user;
    QString pattern;
    QString reply;
  };

  // How some users' sessions misbehave (see ftp_test_server.py).
  struct Faults {
    QStringList stalling;    // data connections open and never move a byte
    QStringList dropping;    // uploads cut off after the first piece, with "426"
    QStringList truncating;  // uploads keep their first bytes only, yet "226 Transfer complete"
    QString flaky;           // the first put and first get on each connection get "451 Busy"
    std::vector<Refusal> refusals;
  };

  // FTPS and a record of the commands received.
  struct Setup {
    QString certificate;  // a PEM certificate and its key: an FTPS server that refuses clear text
    QString private_key;
    QString command_log;  // a file that gets the name of every command received, one a line
    QString tls_log;      // a file that gets the TLS version of every data connection, one a line
  };

  explicit FtpTestServer(const std::vector<User>& users, const Faults& faults = {}, const Setup& setup = {});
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
