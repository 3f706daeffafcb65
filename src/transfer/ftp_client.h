#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace pavlon {

// How long the client waits before it gives a server up. libcurl checks each
// limit itself, so a dead or stalled server ends an operation with a failure
// instead of freezing the program.
struct FtpTimeouts {
  std::chrono::milliseconds connect{10'000};  // opening a connection to the server
  std::chrono::seconds reply{20};             // any one reply on the control connection
  std::chrono::seconds stall{20};             // a transfer that moves no data at all
};

// Why an operation failed.
enum class FtpError {
  kNone,
  kBadInput,        // an address, account or file name that cannot be sent safely
  kNotConnected,    // an operation before ConnectRemote succeeded
  kUnreachable,     // no connection to the server (refused, unknown host, not an FTP server)
  kLogOnDenied,     // the server refused the user name or password
  kTimedOut,        // the server stopped answering, or a transfer stalled
  kConnectionLost,  // the connection broke during the operation
  kNotFound,        // the server has no such file
  kRefused,         // the server answered with a permanent (5xx) reply
  kBusy,            // the server answered with a transient (4xx) reply
  kLocalFile,       // the local file could not be read or written
  kCancelled,       // the progress callback asked to stop
  kIncomplete,      // the server holds fewer or more bytes than were sent
  kNotAnExtract,    // the file is not a usable extract database (see extract_check.h)
};

// The outcome of one FTP operation, with the server's own words when it gave any.
struct [[nodiscard]] FtpStatus {
  FtpError error = FtpError::kNone;
  int reply_code = 0;  // the server's reply code to the failing command, 0 when none
  QString reply;       // that reply line, e.g. "550 No such file or directory."
  QString detail;      // the reason when the server said nothing (network, local file)

  [[nodiscard]] bool Ok() const { return error == FtpError::kNone; }
  // Repeating the same operation cannot help: the server or the local file said no.
  [[nodiscard]] bool IsPermanent() const;
  // The server's reply when it gave one, else the detail.
  [[nodiscard]] QString Reason() const;

  static FtpStatus Failure(FtpError error, QString detail);
};

// What QueryFile learnt of a remote file: whether it is there and, when the
// server tells, its size in bytes.
struct [[nodiscard]] FtpFileQuery {
  FtpStatus status;
  qint64 size = -1;  // -1 when the file is missing or the server does not tell

  [[nodiscard]] bool Ok() const { return status.Ok(); }
};

// Bytes done of total (total 0 when unknown). Return false to cancel the transfer.
using FtpProgress = std::function<bool(qint64 done, qint64 total)>;

// An FTP client over libcurl: passive mode, binary transfers, one control
// connection kept open from ConnectRemote to CloseRemote (libcurl reconnects
// with the same account if the server drops it). Remote names are relative to
// the login folder unless they start with "/"; the client never changes the
// server's current folder. Not thread-safe; use one client per thread.
class FtpClient {
 public:
  explicit FtpClient(FtpTimeouts timeouts = {});
  ~FtpClient();  // closes the connection
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Connects to host:port and logs on. kLogOnDenied when the account is refused.
  [[nodiscard]] FtpStatus ConnectRemote(const QString& host, int port, const QString& user, const QString& password);
  // DELE. kNotFound when the server has no such file.
  [[nodiscard]] FtpStatus DeleteFile(const QString& remote_name);
  // STOR of a local file, replacing a remote file of that name.
  [[nodiscard]] FtpStatus PutFile(const QString& local_path, const QString& remote_name,
                                  const FtpProgress& progress = {});
  // RETR into a new local file. Never replaces an existing local file (kLocalFile),
  // and removes the partial file when the get fails.
  [[nodiscard]] FtpStatus GetFile(const QString& remote_name, const QString& local_path,
                                  const FtpProgress& progress = {});
  // RNFR/RNTO. kNotFound when the server has no file under the old name.
  [[nodiscard]] FtpStatus RenameFile(const QString& old_remote_name, const QString& new_remote_name);
  // Asks the server for a file's size: Ok when the file exists, kNotFound when not.
  [[nodiscard]] FtpFileQuery QueryFile(const QString& remote_name);
  // Logs off (QUIT) and closes the connection; harmless when not connected.
  void CloseRemote();

  [[nodiscard]] bool IsConnected() const;

 private:
  struct Session;
  FtpTimeouts timeouts_;
  std::unique_ptr<Session> session_;
};

}  // namespace pavlon
