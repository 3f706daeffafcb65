#pragma once

#include "transfer/ftp_client.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace pavlon {

// The server and the account a transfer logs on with, as the user typed them.
struct FtpAccount {
  QString host;  // the web server's address (the setting `IP`), possibly ending in ":port"
  int port = 0;  // 0: the protocol's own (21, or 22 for SFTP)
  QString user;
  QString password;
  FtpSecurity security;  // FTPS unless the settings say otherwise
};

// How often an operation that failed for a passing reason (time-out, lost
// connection, a 4xx reply) is tried in all, and the pause between tries. A
// permanent failure (5xx reply, refused account, missing local file) is never
// repeated.
struct RetryPolicy {
  int attempts = 3;
  std::chrono::milliseconds pause{2000};
};

struct TransferOptions {
  FtpTimeouts timeouts;
  RetryPolicy retry;
};

// Where a transfer is. Until the new copy starts to move into place nothing
// that matters has changed, and the transfer may be stopped; from then on it
// runs to its end, so that no copy is ever left half-replaced.
enum class TransferPhase {
  kPreparing,       // checking the extract, copying a server's bills, logging on
  kMoving,          // the file's bytes on their way to or from the server, and their check
  kPuttingInPlace,  // renaming the new copy into place and tidying up: cannot be stopped
};

// Watches a transfer for a window or the command line: each step as it
// begins, and the bytes of the file as they move, which may be asked to stop.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // A step begins, e.g. "Sending TaxInfoVellmark.mdb to 192.0.2.10 as TaxInfoVellmark.mdb.part".
  virtual void StepBegun(TransferPhase /*phase*/, const QString& /*step*/) {}
  // `done` of `total` bytes of the file on its way (total 0 when unknown); asked
  // too, with the latest figures, between steps while the transfer may still
  // stop. False stops it there: the transfer fails with FtpError::kCancelled
  // and its text says what the server and the local files hold. Never asked
  // once the phase is kPuttingInPlace.
  [[nodiscard]] virtual bool KeepGoing(TransferPhase /*phase*/, qint64 /*done*/, qint64 /*total*/) { return true; }
};

enum class TransferOutcome {
  kOk,
  kLogOnFailed,  // connecting or logging on failed: nothing was touched
  kFailed,       // anything else; `text` says what failed and why
};

// What kind of failure stopped a transfer, as the person at the screen can act on it.
// The engine derives it from the FTP client's error (libcurl's result code and
// the server's reply code) and from whether the log-on had succeeded.
enum class TransferFailure {
  kNone,
  kAccountRefused,     // the server refused the user name or password
  kServerUnreachable,  // no connection to the server at that address (refused, unknown host, no answer)
  kFileRefused,        // logged on, but the server refused a command on the file; `reason` holds its reply
  kUntrusted,          // no secure connection or an unverified server; `text` names the setting to change
  kOther,              // anything else (a local file, a lost connection, an unusable extract); `text` says what
};

// The message-box text for a failed log-on.
inline const QString kLogOnFailedText = QStringLiteral("Unable to log onto WebSite");

// The caption of the log-on failure box: the file and the user name as typed.
// The password is never part of a caption, a message or a step.
[[nodiscard]] QString LogOnFailedCaption(const QString& file_name, const FtpAccount& account);

struct [[nodiscard]] TransferResult {
  TransferOutcome outcome = TransferOutcome::kOk;
  FtpError error = FtpError::kNone;  // the failing FTP operation's error, if one failed
  QString caption;                   // identifies the transfer: the file (and for a log-on failure the account)
  QString text;                      // one sentence for the user, naming the file and the server's reply or the reason
  QString reason;    // the server's reply line or the local reason alone, e.g. "550 Not enough privileges."
  QStringList done;  // the steps that were carried out, in order
  QString warning;   // set on a success when a last, non-essential step failed
  TransferFailure failure = TransferFailure::kNone;
  QString server;     // the server as addressed: the host, with ":port" when the port is not 21
  qint64 bytes = -1;  // the size of the file sent or fetched; -1 when none moved
  QString archive;    // the new year only: where the previous local extract is kept, empty when there was none
  QString bills;      // with a database server: what moved, "N bills from SERVER as of HH:MM:SS" (upload)
                      // or "N bills loaded into SERVER; ..." (new year); empty for the extract file alone

  [[nodiscard]] bool Ok() const { return outcome == TransferOutcome::kOk; }
};

}  // namespace pavlon
