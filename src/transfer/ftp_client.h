#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pavlon {

// How long the client waits before it gives a server up. libcurl checks each
// limit itself, so a dead or stalled server ends an operation with a failure
// instead of freezing the program.
struct FtpTimeouts {
  std::chrono::milliseconds connect{10'000};  // opening a connection to the server
  std::chrono::seconds reply{20};             // any one reply on the control connection
  std::chrono::seconds stall{20};             // a transfer that moves no data at all
};

// How the client reaches the server. Secure by default: the password and the
// extract never cross the network readable unless plain FTP is chosen.
enum class SecureMode {
  kFtps,  // explicit TLS on the FTP port (AUTH TLS); control and data connections encrypted
  kSftp,  // SSH file transfer, port 22 unless the address names another
  kOff,   // plain FTP: the password and the file travel in clear
};

// The text forms "ftps", "sftp" and "off" of the Secure setting, taken
// without regard to case or surrounding blanks; nothing for any other text.
[[nodiscard]] std::optional<SecureMode> ParseSecureMode(const QString& text);
[[nodiscard]] QString SecureModeText(SecureMode mode);

// What the client trusts. FTPS always checks the server's certificate and
// its host name against the system's certificate store and `ca_file`; SFTP
// always checks the server's host key against `host_key`.
struct FtpSecurity {
  SecureMode mode = SecureMode::kFtps;
  QString ca_file;   // a PEM file of certificates trusted besides the system's (an office's own)
  QString host_key;  // the SFTP host key's fingerprint as `ssh-keygen -lf` prints it: "SHA256:" + base64
  QString key_file;  // SFTP: a private key to log on with instead of the password; empty for the password
};

// The security that the Secure, CAFile and HostKey settings ask for. A Secure
// value that is none of the three asks for FTPS: a typing error never sends
// anything in clear.
[[nodiscard]] FtpSecurity SecurityFromSettings(const QString& secure, const QString& ca_file, const QString& host_key);

// The fingerprint "SHA256:" + base64 without padding of an SSH public key
// blob, as ssh-keygen prints it.
[[nodiscard]] QString SshFingerprint(const QByteArray& public_key_blob);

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
  kDataSource,      // the bills could not be copied between the database server and the extract
  kNotSecure,       // the server offers no TLS though FTPS was asked: nothing, no password, was sent
  kNotTrusted,      // the server's certificate or host key does not verify: nothing was sent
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

// A file-transfer client over libcurl speaking FTPS, SFTP or plain FTP with
// the same operations: passive mode, binary transfers, one connection kept
// open from ConnectRemote to CloseRemote (libcurl reconnects with the same
// account if the server drops it). Over FTP remote names are relative to the
// login folder unless they start with "/"; the client never changes the
// server's current folder. Over SFTP every name, "/Data/x" too, is taken from
// the account's login folder, which is the top of the account on a web host
// that shuts its SFTP users in. Not thread-safe; use one client per thread.
class FtpClient {
 public:
  explicit FtpClient(FtpTimeouts timeouts = {});
  ~FtpClient();  // closes the connection
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Connects and logs on. `host` may end in ":port", which is used before
  // `port`; port 0 means the protocol's own (21, or 22 for SFTP).
  // kLogOnDenied when the account is refused; kNotSecure or kNotTrusted, with
  // the whole explanation in the detail, before any password is sent.
  [[nodiscard]] FtpStatus ConnectRemote(const QString& host, int port, const QString& user, const QString& password,
                                        const FtpSecurity& security);
  // DELE (SFTP: rm). kNotFound when the server has no such file.
  [[nodiscard]] FtpStatus DeleteFile(const QString& remote_name);
  // STOR of a local file, replacing a remote file of that name.
  [[nodiscard]] FtpStatus PutFile(const QString& local_path, const QString& remote_name,
                                  const FtpProgress& progress = {});
  // RETR into a new local file. Never replaces an existing local file (kLocalFile),
  // and removes the partial file when the get fails.
  [[nodiscard]] FtpStatus GetFile(const QString& remote_name, const QString& local_path,
                                  const FtpProgress& progress = {});
  // RNFR/RNTO (SFTP: rename). kNotFound when the server has no file under the old name.
  [[nodiscard]] FtpStatus RenameFile(const QString& old_remote_name, const QString& new_remote_name);
  // Asks the server for a file's size: Ok when the file exists, kNotFound when not.
  [[nodiscard]] FtpFileQuery QueryFile(const QString& remote_name);
  // Logs off (QUIT) and closes the connection; harmless when not connected.
  void CloseRemote();

  [[nodiscard]] bool IsConnected() const;

 private:
  [[nodiscard]] QByteArray LoginFolderPath() const;

  struct Session;
  FtpTimeouts timeouts_;
  std::unique_ptr<Session> session_;
};

}  // namespace pavlon
