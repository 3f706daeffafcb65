#include "transfer/transfer_run.h"

#include <thread>

namespace pavlon {

namespace {

// The kind of a failure from the client's error. Before the log-on, a server
// that cannot be found, refuses the connection or never answers is one thing
// to the user: the address or the network is wrong. After it, a refusal is the
// server's answer to a command on the file.
TransferFailure FailureOf(FtpError error, bool logged_on) {
  switch (error) {
    case FtpError::kNone: return TransferFailure::kNone;
    case FtpError::kLogOnDenied: return TransferFailure::kAccountRefused;
    case FtpError::kUnreachable: return TransferFailure::kServerUnreachable;
    case FtpError::kTimedOut:
    case FtpError::kConnectionLost: return logged_on ? TransferFailure::kOther : TransferFailure::kServerUnreachable;
    case FtpError::kNotFound:
    case FtpError::kRefused:
    case FtpError::kBusy: return logged_on ? TransferFailure::kFileRefused : TransferFailure::kOther;
    case FtpError::kNotSecure:
    case FtpError::kNotTrusted: return TransferFailure::kUntrusted;
    // Failures of this side, whose text says what went wrong: no server setting to change.
    case FtpError::kBadInput:
    case FtpError::kNotConnected:
    case FtpError::kLocalFile:
    case FtpError::kCancelled:
    case FtpError::kIncomplete:
    case FtpError::kNotAnExtract:
    case FtpError::kDataSource: break;
  }
  return TransferFailure::kOther;
}

}  // namespace

QString LogOnFailedCaption(const QString& file_name, const FtpAccount& account) {
  return file_name + QStringLiteral(" using ") + account.user;
}

TransferRun::TransferRun(const FtpAccount& account, QString file_name, const TransferOptions& options,
                         TransferObserver* observer)
    : account_(account),
      file_name_(std::move(file_name)),
      options_(options),
      observer_(observer),
      client_(options.timeouts) {}

std::optional<TransferResult> TransferRun::LogOn() {
  Step(QStringLiteral("Logging onto %1 as %2").arg(Host(), account_.user));
  const FtpStatus status =
      client_.ConnectRemote(Host(), account_.port, account_.user, account_.password, account_.security);
  logged_on_ = status.Ok();
  if (logged_on_) return std::nullopt;
  // Not a wrong account: the server could not be trusted, and the detail says what to do.
  if (status.error == FtpError::kNotSecure || status.error == FtpError::kNotTrusted) {
    return Failed(status.detail, status.error, {});
  }
  TransferResult failure =
      Failed(QStringLiteral("%1 %2 as %3 for %4").arg(kLogOnFailedText, Host(), account_.user, file_name_), status);
  failure.outcome = TransferOutcome::kLogOnFailed;
  failure.caption = LogOnFailedCaption(file_name_, account_);
  return failure;
}

FtpStatus TransferRun::Repeat(const std::function<FtpStatus()>& operation) const {
  FtpStatus status;
  for (int attempt = 1;; ++attempt) {
    status = operation();
    if (status.Ok() || status.IsPermanent() || attempt >= options_.retry.attempts) return status;
    Step(QStringLiteral("Trying again after: %1").arg(status.Reason()));
    if (!PauseUnlessStopped()) return FtpStatus::Failure(FtpError::kCancelled, QStringLiteral("cancelled"));
  }
}

bool TransferRun::PauseUnlessStopped() const {
  // In short slices, so that Cancel does not wait out the whole pause.
  constexpr std::chrono::milliseconds kSlice{100};
  const auto until = std::chrono::steady_clock::now() + options_.retry.pause;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    if (StopAsked()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, until - now));
  }
  return !StopAsked();
}

void TransferRun::Step(const QString& text) const {
  if (observer_) observer_->StepBegun(phase_, text);
}

FtpProgress TransferRun::Progress() {
  return [this](qint64 done, qint64 total) {
    bytes_done_ = done;
    bytes_total_ = total;
    return !StopAsked();
  };
}

bool TransferRun::StopAsked() const {
  if (!observer_ || phase_ == TransferPhase::kPuttingInPlace) return false;
  return !observer_->KeepGoing(phase_, bytes_done_, bytes_total_);
}

QString TransferRun::Server() const {
  // Port 0 is the protocol's own port, which the address need not show.
  const bool ownPort = account_.port == 0 || account_.port == 21;
  return ownPort ? Host() : QStringLiteral("%1:%2").arg(Host()).arg(account_.port);
}

TransferResult TransferRun::Succeeded(const QString& text, qint64 bytes) const {
  TransferResult result;
  result.caption = file_name_;
  result.text = text;
  result.done = done_;
  result.server = Server();
  result.bytes = bytes;
  return result;
}

TransferResult TransferRun::Failed(const QString& text, const FtpStatus& why, const QString& aftermath) const {
  return Failed(text, why.error, why.Reason(), aftermath);
}

TransferResult TransferRun::Cancelled(const QString& text, const QString& aftermath) const {
  return Failed(text, FtpError::kCancelled, {}, aftermath);
}

TransferResult TransferRun::Failed(const QString& text, FtpError error, const QString& reason,
                                   const QString& aftermath) const {
  const auto sentence = [](const QString& words) { return words.endsWith(u'.') ? words : words + u'.'; };
  TransferResult result;
  result.outcome = TransferOutcome::kFailed;
  result.error = error;
  result.caption = file_name_;
  if (!reason.isEmpty()) {
    result.text = text + QStringLiteral(": ") + reason;
  } else {
    result.text = sentence(text);
  }
  if (!aftermath.isEmpty()) result.text = sentence(result.text) + u' ' + sentence(aftermath);
  result.reason = reason;
  result.done = done_;
  result.failure = FailureOf(error, logged_on_);
  result.server = Server();
  return result;
}

}  // namespace pavlon
