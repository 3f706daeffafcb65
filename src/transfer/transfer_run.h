#pragma once

#include "transfer/ftp_client.h"
#include "transfer/transfer_types.h"

#include <functional>
#include <optional>

namespace pavlon {

// What the upload and the new-year download share: the client, the log-on,
// bounded repetition and the wording of their results. Internal to the
// transfer engines.
class TransferRun {
 public:
  // `observer` may be null.
  TransferRun(const FtpAccount& account, QString file_name, const TransferOptions& options, TransferObserver* observer);

  FtpClient& Client() { return client_; }
  [[nodiscard]] QString Host() const { return account_.host.trimmed(); }
  // The host, with ":port" when the port is not FTP's own 21: what the user is told was reached or not.
  [[nodiscard]] QString Server() const;

  // Connects and logs on. Nothing when that worked; otherwise the log-on
  // failure, ready to be returned as the transfer's result.
  [[nodiscard]] std::optional<TransferResult> LogOn();
  // Runs `operation` until it succeeds, fails permanently or has used up its
  // attempts; a stop asked for during the pause between attempts ends it as cancelled.
  [[nodiscard]] FtpStatus Repeat(const std::function<FtpStatus()>& operation) const;

  // Tells the observer that a step of the current phase begins.
  void Step(const QString& text) const;
  // From kPuttingInPlace on, the transfer can no longer be stopped.
  void EnterPhase(TransferPhase phase) { phase_ = phase; }
  // The bytes of the file on its way, for the FTP client: passed on to the
  // observer, whose "stop" cancels the transfer while the phase allows it.
  [[nodiscard]] FtpProgress Progress();
  // Whether the observer asks the transfer to stop now; never once the new copy is moving into place.
  [[nodiscard]] bool StopAsked() const;
  void Done(const QString& text) { done_.append(text); }

  // `bytes` is the size of the file that moved.
  [[nodiscard]] TransferResult Succeeded(const QString& text, qint64 bytes) const;
  // `text` says what failed; the reason follows it; `aftermath`, a sentence of
  // its own, says in what state the failure left the files.
  [[nodiscard]] TransferResult Failed(const QString& text, const FtpStatus& why, const QString& aftermath = {}) const;
  [[nodiscard]] TransferResult Failed(const QString& text, FtpError error, const QString& reason,
                                      const QString& aftermath = {}) const;
  // A stop the user asked for: `text` says what was stopped, `aftermath` what the files hold.
  [[nodiscard]] TransferResult Cancelled(const QString& text, const QString& aftermath) const;

 private:
  // Sleeps the retry pause; false, at once, when a stop is asked for meanwhile.
  [[nodiscard]] bool PauseUnlessStopped() const;

  FtpAccount account_;
  QString file_name_;
  TransferOptions options_;
  TransferObserver* observer_;
  TransferPhase phase_ = TransferPhase::kPreparing;
  qint64 bytes_done_ = 0;  // the latest figures passed on, asked again between steps
  qint64 bytes_total_ = 0;
  FtpClient client_;
  QStringList done_;
  bool logged_on_ = false;  // a failure after the log-on is the server's answer to a command, not to the account
};

}  // namespace pavlon
