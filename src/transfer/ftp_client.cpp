#include "transfer/ftp_client.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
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

// The URL path for a remote name. The client never changes folder (libcurl's
// NOCWD method sends the whole path with each command), so a relative name
// stays relative to the login folder and "%2F" keeps a leading "/" absolute.
QByteArray UrlPath(const QString& remote_name) {
  QString rest = remote_name;
  QByteArray path;
  if (rest.startsWith(u'/')) {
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
    default: break;
  }
  if (reply_code >= 500) return FtpError::kRefused;
  if (reply_code >= 400) return FtpError::kBusy;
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
  QByteArray base_url;  // "ftp://host:port"
  QByteArray user;
  QByteArray password;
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
  FtpStatus Outcome(CURLcode code, const Request& request) const;
  static size_t RecordReply(char* buffer, size_t size, size_t count, void* data);
};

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
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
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
    case FtpError::kNotAnExtract: return true;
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

FtpStatus FtpClient::ConnectRemote(const QString& host, int port, const QString& user, const QString& password) {
  CloseRemote();
  QUrl server;
  server.setScheme(QStringLiteral("ftp"));
  server.setHost(host.trimmed(), QUrl::StrictMode);
  server.setPort(port);
  if (host.trimmed().isEmpty() || !server.isValid() || port <= 0 || port > 65535) {
    return FtpStatus::Failure(
        FtpError::kBadInput,
        QStringLiteral("\"%1\" port %2 is not a usable server address").arg(host, QString::number(port)));
  }
  if (!IsSafeToSend(user) || !IsSafeToSend(password)) {
    return FtpStatus::Failure(FtpError::kBadInput, QStringLiteral("the user name or password holds a line break"));
  }
  auto session = std::make_unique<Session>();
  session->base_url = server.toString(QUrl::FullyEncoded).toUtf8();
  session->user = user.toUtf8();
  session->password = password.toUtf8();
  Request log_on;
  log_on.no_body = true;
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
  request.commands = {"DELE " + remote_name.toUtf8()};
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
  request.commands = {"RNFR " + old_remote_name.toUtf8(), "RNTO " + new_remote_name.toUtf8()};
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
  request.url_path = UrlPath(remote_name);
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
  request.url_path = UrlPath(remote_name);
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
  request.url_path = UrlPath(remote_name);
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
