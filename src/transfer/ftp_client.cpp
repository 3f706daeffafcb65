#include "transfer/ftp_client.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

#include <cctype>
#include <vector>

namespace pavlon {

namespace {

void InitialiseCurlOnce() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

// Line breaks or NULs in a name would let it smuggle extra commands onto the
// control connection.
bool IsSafeToSend(const QString& text) {
  for (QChar c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\0') return false;
  }
  return true;
}

FtpStatus CheckRemoteName(const QString& name) {
  if (name.isEmpty() || name.endsWith(u'/') || !IsSafeToSend(name)) {
    return FtpStatus::Failure(FtpError::kBadInput, QStringLiteral("\"%1\" is not a usable remote file name").arg(name));
  }
  return {};
}

// The URL path for a remote name. The FTP client never changes folder
// (libcurl's NOCWD method sends the whole path with each command), so a
// relative name stays relative to the login folder and "%2F" keeps a leading
// "/" absolute. SFTP names start in the login folder, which libcurl calls "~".
QByteArray UrlPath(const QString& remote_name, SecureMode mode) {
  QString rest = remote_name;
  QByteArray path;
  if (mode == SecureMode::kSftp) {
    path = "~/";
    while (rest.startsWith(u'/')) rest.remove(0, 1);
  } else if (rest.startsWith(u'/')) {
    path = "%2F";
    rest.remove(0, 1);
  }
  const QStringList segments = rest.split(u'/');
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (i > 0) path += '/';
    path += QUrl::toPercentEncoding(segments[i]);
  }
  return path;
}

// An SFTP quote command's path, in double quotes with '"' and '\\' escaped as
// libcurl reads it. It is relative, so the server takes it from the folder
// the session starts in, the login folder.
QByteArray SftpPath(const QString& remote_name) {
  QString rest = remote_name;
  while (rest.startsWith(u'/')) rest.remove(0, 1);
  QByteArray quoted = "\"";
  for (const char c : rest.toUtf8()) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// The server's own commands for deleting and renaming a file.
std::vector<QByteArray> DeleteCommands(const QString& name, SecureMode mode) {
  if (mode == SecureMode::kSftp) return {"rm " + SftpPath(name)};
  return {"DELE " + name.toUtf8()};
}

std::vector<QByteArray> RenameCommands(const QString& old_name, const QString& new_name, SecureMode mode) {
  if (mode == SecureMode::kSftp) return {"rename " + SftpPath(old_name) + ' ' + SftpPath(new_name)};
  return {"RNFR " + old_name.toUtf8(), "RNTO " + new_name.toUtf8()};
}

// Host and port from an address that may end in ":port" ("[::1]:2222" for IPv6).
struct ServerAddress {
  QString host;
  int port = 0;  // 0 when the address names none
};

std::optional<ServerAddress> SplitAddress(const QString& address) {
  static const QRegularExpression kWithPort(QStringLiteral("^(\\[[^\\]]*\\]|[^:]*):([0-9]{1,5})$"));
  const QString text = address.trimmed();
  const QRegularExpressionMatch match = kWithPort.match(text);
  if (!match.hasMatch()) return ServerAddress{text, 0};
  QString host = match.captured(1);
  if (host.startsWith(u'[')) host = host.mid(1, host.size() - 2);
  return ServerAddress{host, match.captured(2).toInt()};
}

int DefaultPort(SecureMode mode) { return mode == SecureMode::kSftp ? 22 : 21; }

// Why a certificate did not verify, from OpenSSL's verification result.
QString CertificateProblem(long verify_result) {
  switch (verify_result) {
    case 0:   // the chain verified; libcurl's own name check failed
    case 1:   // what libcurl records for that failure
    case 62:  // OpenSSL's host name mismatch
    case 64: return QStringLiteral("its certificate was made for another host name");  // OpenSSL's address mismatch
    case 9: return QStringLiteral("its certificate is not valid yet");
    case 10: return QStringLiteral("its certificate has expired");
    case 2:   // unable to get issuer certificate
    case 18:  // self-signed certificate
    case 19:  // self-signed certificate in the chain
    case 20:  // unable to get the local issuer certificate
    case 21: return QStringLiteral("its certificate's issuer is unknown");  // unable to verify the first certificate
    default: break;
  }
  return QStringLiteral("its certificate does not verify");
}

FtpError ErrorOf(CURLcode code, int reply_code) {
  switch (code) {
    case CURLE_OK: return FtpError::kNone;
    case CURLE_LOGIN_DENIED: return FtpError::kLogOnDenied;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_WEIRD_SERVER_REPLY: return FtpError::kUnreachable;
    case CURLE_OPERATION_TIMEDOUT: return FtpError::kTimedOut;
    case CURLE_REMOTE_FILE_NOT_FOUND: return FtpError::kNotFound;
    case CURLE_ABORTED_BY_CALLBACK: return FtpError::kCancelled;
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR: return FtpError::kLocalFile;
    case CURLE_USE_SSL_FAILED: return FtpError::kNotSecure;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return FtpError::kNotTrusted;  // a bad CA file leaves nothing to check against
    default: break;
  }
  if (reply_code >= 500) return FtpError::kRefused;
  if (reply_code >= 400) return FtpError::kBusy;
  // SFTP has no reply lines: a refused command shows only in libcurl's code.
  if (code == CURLE_QUOTE_ERROR || code == CURLE_UPLOAD_FAILED || code == CURLE_REMOTE_ACCESS_DENIED) {
    return FtpError::kRefused;
  }
  return FtpError::kConnectionLost;
}

// One command or transfer on the session's connection.
struct Request {
  QByteArray url_path;  // empty: the login folder itself
  bool no_body = false;
  std::vector<QByteArray> commands;  // sent before the transfer (DELE, RNFR, RNTO)
  QFile* upload = nullptr;
  QFile* download = nullptr;
  const FtpProgress* progress = nullptr;
  // Set by the callbacks, which must not throw into libcurl.
  QString local_failure;
  bool progress_threw = false;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* data) {
  auto* request = static_cast<Request*>(data);
  const size_t room = size * count;  // libcurl's buffer, a few kilobytes at most
  const qint64 got = request->upload->read(buffer, static_cast<qint64>(room));
  if (got < 0) {
    request->local_failure = request->upload->errorString();
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

size_t WriteDownload(char* buffer, size_t size, size_t count, void* data) {
  auto* request = static_cast<Request*>(data);
  const size_t bytes = size * count;
  if (request->download == nullptr) return bytes;  // nothing wanted
  if (request->download->write(buffer, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
    request->local_failure = request->download->errorString();
    return 0;
  }
  return bytes;
}

int ReportProgress(void* data, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total, curl_off_t up_now) {
  auto* request = static_cast<Request*>(data);
  const bool uploading = request->upload != nullptr;
  try {
    const bool go_on = (*request->progress)(uploading ? up_now : down_now, uploading ? up_total : down_total);
    return go_on ? 0 : 1;
  } catch (...) {
    request->progress_threw = true;
    return 1;
  }
}

}  // namespace

// The libcurl handle and the account it logs on with. libcurl keeps the
// control connection alive inside the handle between requests.
struct FtpClient::Session {
  CURL* curl = nullptr;
  QByteArray base_url;  // "ftp://host:port" or "sftp://host:port"
  QString host;         // as the user typed it, for messages
  QByteArray user;
  QByteArray password;
  FtpSecurity security;
  QString offered_host_key;  // the SFTP server's host key fingerprint, once it has shown one
  // The last complete reply line the server sent during the current request.
  int reply_code = 0;
  QByteArray reply;
  char error_text[CURL_ERROR_SIZE] = {};

  Session() {
    InitialiseCurlOnce();
    curl = curl_easy_init();
  }
  ~Session() {
    if (curl != nullptr) curl_easy_cleanup(curl);  // sends QUIT
  }

  FtpStatus Perform(Request& request, const FtpTimeouts& timeouts);

 private:
  void Configure(Request& request, const FtpTimeouts& timeouts, curl_slist* commands);
  void ConfigureSecurity();
  FtpStatus Outcome(CURLcode code, const Request& request) const;
  [[nodiscard]] QString SecurityRefusal(CURLcode code) const;
  static size_t RecordReply(char* buffer, size_t size, size_t count, void* data);
  static int CheckHostKey(void* data, int key_type, const char* key, size_t key_length);
};

// The fingerprint a HostKey setting names: the "SHA256:..." word of what
// `ssh-keygen -lf` printed (the whole line may have been pasted), or the
// bare base64; base64 padding is not part of it.
QString ExpectedFingerprint(const QString& setting) {
  const QStringList words = setting.simplified().split(u' ', Qt::SkipEmptyParts);
  QString fingerprint = words.size() == 1 ? words.front() : QString();
  for (const QString& word : words) {
    if (word.startsWith(QStringLiteral("SHA256:"))) fingerprint = word;
  }
  if (fingerprint.isEmpty()) return {};
  if (!fingerprint.startsWith(QStringLiteral("SHA256:"))) fingerprint.prepend(QStringLiteral("SHA256:"));
  while (fingerprint.endsWith(u'=')) fingerprint.chop(1);
  return fingerprint;
}

int FtpClient::Session::CheckHostKey(void* data, int /*key_type*/, const char* key, size_t key_length) {
  auto* session = static_cast<Session*>(data);
  session->offered_host_key = SshFingerprint(QByteArray(key, static_cast<qsizetype>(key_length)));
  const QString expected = ExpectedFingerprint(session->security.host_key);
  // No expected key is no trust: the user checks the offered one with the host first.
  return !expected.isEmpty() && expected == session->offered_host_key ? CURLKHMATCH_OK : CURLKHMATCH_MISMATCH;
}

void FtpClient::Session::ConfigureSecurity() {
  switch (security.mode) {
    case SecureMode::kOff: curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp"); return;
    case SecureMode::kFtps: {
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
      // Everything encrypted or nothing sent: no fall back to clear text.
      curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
      // A TLS 1.3 server sends its session tickets on each data connection after the handshake.
      // An upload never reads them, and closing a connection with bytes unread resets it: a
      // server still reading the file then loses its last bytes and keeps a short copy. TLS 1.2
      // sends its tickets within the handshake, so nothing is left unread at the close.
      curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                       static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
      // OpenSSL looks in both the CA file and the CA folder; libcurl's default
      // folder is the system's store, so naming a file adds to the store.
      if (!security.ca_file.trimmed().isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(security.ca_file.trimmed()).constData());
      }
      return;
    }
    case SecureMode::kSftp: {
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
      curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, &Session::CheckHostKey);
      curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, this);
      if (security.key_file.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                         static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
      } else {
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(security.key_file).constData());
      }
      return;
    }
  }
}

size_t FtpClient::Session::RecordReply(char* buffer, size_t size, size_t count, void* data) {
  auto* session = static_cast<Session*>(data);
  const size_t bytes = size * count;
  const QByteArray line = QByteArray(buffer, static_cast<qsizetype>(bytes)).trimmed();
  // "550 No such file." ends a reply; "230-Welcome" continues one; libcurl
  // also passes made-up header lines ("Content-Length: 6"), which are no reply.
  const bool is_last_reply_line = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                                  std::isdigit(static_cast<unsigned char>(line[1])) &&
                                  std::isdigit(static_cast<unsigned char>(line[2])) &&
                                  (line.size() == 3 || line[3] == ' ');
  if (is_last_reply_line) {
    session->reply_code = line.left(3).toInt();
    session->reply = line;
  }
  return bytes;
}

void FtpClient::Session::Configure(Request& request, const FtpTimeouts& timeouts, curl_slist* commands) {
  curl_easy_reset(curl);  // keeps the live connection
  const QByteArray url = base_url + '/' + request.url_path;
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  ConfigureSecurity();
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeouts.reply.count()));
  // Less than one byte a second for the whole stall time counts as stalled.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Session::RecordReply);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteDownload);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
  curl_easy_setopt(curl, CURLOPT_NOBODY, request.no_body ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
  if (request.upload != nullptr) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &request);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.upload->size()));
  }
  if (request.progress != nullptr && *request.progress) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
  }
}

FtpStatus FtpClient::Session::Perform(Request& request, const FtpTimeouts& timeouts) {
  if (curl == nullptr) return FtpStatus::Failure(FtpError::kLocalFile, QStringLiteral("libcurl could not start"));
  curl_slist* commands = nullptr;
  for (const QByteArray& command : request.commands) commands = curl_slist_append(commands, command.constData());
  reply_code = 0;
  reply.clear();
  error_text[0] = '\0';
  Configure(request, timeouts, commands);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(commands);
  return Outcome(code, request);
}

FtpStatus FtpClient::Session::Outcome(CURLcode code, const Request& request) const {
  if (!request.local_failure.isEmpty()) return FtpStatus::Failure(FtpError::kLocalFile, request.local_failure);
  if (request.progress_threw) {
    return FtpStatus::Failure(FtpError::kCancelled, QStringLiteral("the progress display failed"));
  }
  FtpStatus status;
  status.error = ErrorOf(code, reply_code);
  if (status.Ok()) return status;
  if (status.error == FtpError::kNotSecure || status.error == FtpError::kNotTrusted) {
    status.detail = SecurityRefusal(code);
    return status;
  }
  if (reply_code >= 400) {  // the server said why
    status.reply_code = reply_code;
    status.reply = QString::fromUtf8(reply);
  }
  if (status.error == FtpError::kCancelled) {
    status.detail = QStringLiteral("cancelled");
  } else {
    status.detail = QString::fromUtf8(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
  }
  return status;
}

// The whole explanation of a refusal to talk to an untrusted or unsecured
// server, naming the setting that decides it.
QString FtpClient::Session::SecurityRefusal(CURLcode code) const {
  if (code == CURLE_USE_SSL_FAILED) {
    return QStringLiteral(
               "The web server at %1 does not offer a secure connection. Ask the host for FTPS or SFTP, or set "
               "Secure connection to Off in File Set Up to send the password in clear.")
        .arg(host);
  }
  if (code == CURLE_SSL_CACERT_BADFILE) {
    return QStringLiteral(
               "The CA file %1 (the CAFile setting) cannot be read as PEM certificates, so the web server "
               "at %2 cannot be checked; nothing was sent.")
        .arg(security.ca_file.trimmed(), host);
  }
  if (security.mode == SecureMode::kSftp) {
    const QString offered = offered_host_key.isEmpty() ? QStringLiteral("(none)") : offered_host_key;
    const QString expected = ExpectedFingerprint(security.host_key);
    if (expected.isEmpty()) {
      return QStringLiteral(
                 "The SFTP server at %1 offered the host key %2, and no Host key (HostKey setting) is set "
                 "to check it against, so nothing was sent. Ask the host whether that is their server's "
                 "key, then enter it as the Host key in File Set Up.")
          .arg(host, offered);
    }
    return QStringLiteral(
               "The SFTP server at %1 offered the host key %2, not the expected %3 (HostKey setting), so "
               "nothing was sent. The server may have been replaced, or someone may be in between: ask "
               "the host before changing the Host key in File Set Up.")
        .arg(host, offered, expected);
  }
  long verify_result = 0;
  curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  const QString why = QString::fromUtf8(error_text[0] != '\0' ? error_text : "");
  return QStringLiteral(
             "The web server at %1 cannot be trusted: %2 (%3), so nothing was sent. If the office's "
             "server has a certificate of its own, name its PEM file in the CAFile setting (CA file in "
             "File Set Up).")
      .arg(host, CertificateProblem(verify_result), why);
}

std::optional<SecureMode> ParseSecureMode(const QString& text) {
  const QString word = text.trimmed().toLower();
  for (const SecureMode mode : {SecureMode::kFtps, SecureMode::kSftp, SecureMode::kOff}) {
    if (word == SecureModeText(mode)) return mode;
  }
  return std::nullopt;
}

QString SecureModeText(SecureMode mode) {
  switch (mode) {
    case SecureMode::kFtps: return QStringLiteral("ftps");
    case SecureMode::kSftp: return QStringLiteral("sftp");
    case SecureMode::kOff: return QStringLiteral("off");
  }
  return QStringLiteral("ftps");
}

FtpSecurity SecurityFromSettings(const QString& secure, const QString& ca_file, const QString& host_key) {
  FtpSecurity security;
  security.mode = ParseSecureMode(secure).value_or(SecureMode::kFtps);
  security.ca_file = ca_file.trimmed();
  security.host_key = host_key.trimmed();
  return security;
}

QString SshFingerprint(const QByteArray& public_key_blob) {
  const QByteArray digest = QCryptographicHash::hash(public_key_blob, QCryptographicHash::Sha256);
  return QStringLiteral("SHA256:") +
         QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

bool FtpStatus::IsPermanent() const {
  switch (error) {
    case FtpError::kNone:
    case FtpError::kUnreachable:
    case FtpError::kTimedOut:
    case FtpError::kConnectionLost:
    case FtpError::kIncomplete:
    case FtpError::kBusy: return false;
    case FtpError::kBadInput:
    case FtpError::kNotConnected:
    case FtpError::kLogOnDenied:
    case FtpError::kNotFound:
    case FtpError::kRefused:
    case FtpError::kLocalFile:
    case FtpError::kCancelled:
    case FtpError::kNotAnExtract:
    case FtpError::kDataSource:
    case FtpError::kNotSecure:
    case FtpError::kNotTrusted: return true;
  }
  return true;
}

QString FtpStatus::Reason() const { return reply.isEmpty() ? detail : reply; }

FtpStatus FtpStatus::Failure(FtpError error, QString detail) {
  FtpStatus status;
  status.error = error;
  status.detail = std::move(detail);
  return status;
}

FtpClient::FtpClient(FtpTimeouts timeouts) : timeouts_(timeouts) {}

FtpClient::~FtpClient() = default;

bool FtpClient::IsConnected() const { return session_ != nullptr; }

// Where a command without a transfer points: the login folder, which SFTP names "~/".
QByteArray FtpClient::LoginFolderPath() const {
  return session_->security.mode == SecureMode::kSftp ? QByteArray("~/") : QByteArray();
}

FtpStatus FtpClient::ConnectRemote(const QString& host, int port, const QString& user, const QString& password,
                                   const FtpSecurity& security) {
  CloseRemote();
  const std::optional<ServerAddress> address = SplitAddress(host);
  const int chosen_port = address && address->port != 0 ? address->port : port != 0 ? port : DefaultPort(security.mode);
  QUrl server;
  server.setScheme(security.mode == SecureMode::kSftp ? QStringLiteral("sftp") : QStringLiteral("ftp"));
  if (address) server.setHost(address->host, QUrl::StrictMode);
  server.setPort(chosen_port);
  if (!address || address->host.isEmpty() || !server.isValid() || chosen_port <= 0 || chosen_port > 65535) {
    return FtpStatus::Failure(
        FtpError::kBadInput,
        QStringLiteral("\"%1\" port %2 is not a usable server address").arg(host, QString::number(chosen_port)));
  }
  if (!IsSafeToSend(user) || !IsSafeToSend(password)) {
    return FtpStatus::Failure(FtpError::kBadInput, QStringLiteral("the user name or password holds a line break"));
  }
  auto session = std::make_unique<Session>();
  session->base_url = server.toString(QUrl::FullyEncoded).toUtf8();
  session->host = host.trimmed();
  session->user = user.toUtf8();
  session->password = password.toUtf8();
  session->security = security;
  Request log_on;
  log_on.no_body = true;
  if (security.mode == SecureMode::kSftp) log_on.url_path = "~/";
  FtpStatus status = session->Perform(log_on, timeouts_);
  if (status.Ok()) session_ = std::move(session);
  return status;
}

void FtpClient::CloseRemote() { session_.reset(); }

FtpStatus FtpClient::DeleteFile(const QString& remote_name) {
  if (!IsConnected()) return FtpStatus::Failure(FtpError::kNotConnected, QStringLiteral("not connected"));
  if (FtpStatus bad = CheckRemoteName(remote_name); !bad.Ok()) return bad;
  Request request;
  request.no_body = true;
  request.url_path = LoginFolderPath();
  request.commands = DeleteCommands(remote_name, session_->security.mode);
  FtpStatus status = session_->Perform(request, timeouts_);
  // Servers answer a missing file and a forbidden one with the same 550.
  if (status.error == FtpError::kRefused && QueryFile(remote_name).status.error == FtpError::kNotFound) {
    status.error = FtpError::kNotFound;
  }
  return status;
}

FtpStatus FtpClient::RenameFile(const QString& old_remote_name, const QString& new_remote_name) {
  if (!IsConnected()) return FtpStatus::Failure(FtpError::kNotConnected, QStringLiteral("not connected"));
  if (FtpStatus bad = CheckRemoteName(old_remote_name); !bad.Ok()) return bad;
  if (FtpStatus bad = CheckRemoteName(new_remote_name); !bad.Ok()) return bad;
  Request request;
  request.no_body = true;
  request.url_path = LoginFolderPath();
  request.commands = RenameCommands(old_remote_name, new_remote_name, session_->security.mode);
  FtpStatus status = session_->Perform(request, timeouts_);
  if (status.error == FtpError::kRefused && QueryFile(old_remote_name).status.error == FtpError::kNotFound) {
    status.error = FtpError::kNotFound;
  }
  return status;
}

FtpFileQuery FtpClient::QueryFile(const QString& remote_name) {
  if (!IsConnected()) return {FtpStatus::Failure(FtpError::kNotConnected, QStringLiteral("not connected"))};
  if (FtpStatus bad = CheckRemoteName(remote_name); !bad.Ok()) return {bad};
  Request request;
  request.url_path = UrlPath(remote_name, session_->security.mode);
  request.no_body = true;
  FtpFileQuery query{session_->Perform(request, timeouts_)};
  if (query.Ok()) {
    curl_off_t length = -1;
    curl_easy_getinfo(session_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    query.size = length;
  }
  return query;
}

FtpStatus FtpClient::PutFile(const QString& local_path, const QString& remote_name, const FtpProgress& progress) {
  if (!IsConnected()) return FtpStatus::Failure(FtpError::kNotConnected, QStringLiteral("not connected"));
  if (FtpStatus bad = CheckRemoteName(remote_name); !bad.Ok()) return bad;
  QFile local(local_path);
  if (!QFileInfo(local_path).isFile() || !local.open(QIODevice::ReadOnly)) {
    return FtpStatus::Failure(
        FtpError::kLocalFile,
        QStringLiteral("cannot read %1: %2")
            .arg(local_path, local.exists() ? local.errorString() : QStringLiteral("no such file")));
  }
  Request request;
  request.url_path = UrlPath(remote_name, session_->security.mode);
  request.upload = &local;
  request.progress = &progress;
  return session_->Perform(request, timeouts_);
}

FtpStatus FtpClient::GetFile(const QString& remote_name, const QString& local_path, const FtpProgress& progress) {
  if (!IsConnected()) return FtpStatus::Failure(FtpError::kNotConnected, QStringLiteral("not connected"));
  if (FtpStatus bad = CheckRemoteName(remote_name); !bad.Ok()) return bad;
  QFile local(local_path);
  // NewOnly creates the file or fails: an existing file is never overwritten.
  if (!local.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return FtpStatus::Failure(FtpError::kLocalFile,
                              QStringLiteral("cannot create %1: %2").arg(local_path, local.errorString()));
  }
  Request request;
  request.url_path = UrlPath(remote_name, session_->security.mode);
  request.download = &local;
  request.progress = &progress;
  FtpStatus status = session_->Perform(request, timeouts_);
  // The file must be on disk before anyone renames it into a place that matters.
  if (status.Ok() && (!local.flush() || ::fsync(local.handle()) != 0)) {
    status = FtpStatus::Failure(FtpError::kLocalFile,
                                QStringLiteral("cannot write %1: %2").arg(local_path, local.errorString()));
  }
  local.close();
  if (!status.Ok()) local.remove();
  return status;
}

}  // namespace pavlon
