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
  TransferRun(const FtpAccount& account, QString file_name, const TransferOptions& options,
              const TransferObserver& observer);

  FtpClient& Client() { return client_; }
  [[nodiscard]] QString Host() const { return account_.host.trimmed(); }
  // The host, with ":port" when the port is not FTP's own 21: what the user is told was reached or not.
  [[nodiscard]] QString Server() const;

  // Connects and logs on. Nothing when that worked; otherwise the log-on
  // failure, ready to be returned as the transfer's result.
  [[nodiscard]] std::optional<TransferResult> LogOn();
  // Runs `operation` until it succeeds, fails permanently or has used up its attempts.
  [[nodiscard]] FtpStatus Repeat(const std::function<FtpStatus()>& operation) const;

  void Step(const QString& text) const;
  void Done(const QString& text) { done_.append(text); }

  // `bytes` is the size of the file that moved.
  [[nodiscard]] TransferResult Succeeded(const QString& text, qint64 bytes) const;
  // `text` says what failed; the reason follows it; `aftermath`, a sentence of
  // its own, says in what state the failure left the files.
  [[nodiscard]] TransferResult Failed(const QString& text, const FtpStatus& why, const QString& aftermath = {}) const;
  [[nodiscard]] TransferResult Failed(const QString& text, FtpError error, const QString& reason,
                                      const QString& aftermath = {}) const;

 private:
  FtpAccount account_;
  QString file_name_;
  TransferOptions options_;
  const TransferObserver& observer_;
  FtpClient client_;
  QStringList done_;
  bool logged_on_ = false;  // a failure after the log-on is the server's answer to a command, not to the account
};

}  // namespace pavlon
