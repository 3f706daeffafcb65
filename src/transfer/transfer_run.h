#pragma once

#include "transfer/ftp_client.h"
#include "transfer/transfer_types.h"

#include <functional>

namespace pavlon {

// What the upload and the new-year download share: the client, the log-on,
// bounded repetition and the wording of their results. Internal to the
// transfer engines.
class TransferRun {
 public:
  TransferRun(const FtpAccount& account, QString file_name, const TransferOptions& options,
              const TransferObserver& observer);

  FtpClient& Client() { return client_; }
  QString Host() const { return account_.host.trimmed(); }

  // Connects and logs on; false when that failed, with the result in `failure`.
  bool LogOn(TransferResult& failure);
  // Runs `operation` until it succeeds, fails permanently or has used up its attempts.
  FtpStatus Repeat(const std::function<FtpStatus()>& operation) const;

  void Step(const QString& text) const;
  void Done(const QString& text) { done_.append(text); }

  TransferResult Succeeded(const QString& text) const;
  // `text` says what failed; the reason follows it; `aftermath`, a sentence of
  // its own, says in what state the failure left the files.
  TransferResult Failed(const QString& text, const FtpStatus& why, const QString& aftermath = {}) const;
  TransferResult Failed(const QString& text, FtpError error, const QString& reason,
                        const QString& aftermath = {}) const;

 private:
  FtpAccount account_;
  QString file_name_;
  TransferOptions options_;
  const TransferObserver& observer_;
  FtpClient client_;
  QStringList done_;
};

}  // namespace pavlon
