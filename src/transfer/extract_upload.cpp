#include "transfer/extract_upload.h"

#include "transfer/extract_check.h"
#include "transfer/extract_names.h"
#include "transfer/transfer_run.h"

#include <QFileInfo>

namespace pavlon {

namespace {

// Deletes the server's copy; no copy at all is as good as a deleted one.
// `deleted` tells whether there was a copy that is gone now.
FtpStatus DeleteServerCopy(TransferRun& run, const QString& name, bool& deleted) {
  run.Step(QStringLiteral("Deleting %1 on %2").arg(name, run.Host()));
  FtpStatus status = run.Repeat([&] { return run.Client().DeleteFile(name); });
  deleted = status.Ok();
  if (status.error == FtpError::kNotFound) {
    run.Done(QStringLiteral("%1 had no copy of %2").arg(run.Host(), name));
    return {};
  }
  if (status.Ok()) run.Done(QStringLiteral("Deleted %1 on %2").arg(name, run.Host()));
  return status;
}

}  // namespace

TransferResult UploadExtract(const UploadRequest& request, const TransferOptions& options,
                             const TransferObserver& observer) {
  const QString name = request.file_name.trimmed();
  TransferRun run(request.account, name, options, observer);
  if (QString problem = ExtractNameProblem(name); !problem.isEmpty()) {
    return run.Failed(problem, FtpError::kBadInput, {});
  }
  const QFileInfo local(request.local_extract);
  if (!local.isFile()) {
    return run.Failed(
        QStringLiteral("The extract file %1 does not exist, so there is nothing to send").arg(local.filePath()),
        FtpError::kLocalFile, {});
  }
  // Checked before the log-on: an unusable extract must never replace a good server copy.
  if (QString problem = ExtractDatabaseProblem(local.filePath()); !problem.isEmpty()) {
    return run.Failed(QStringLiteral("The extract file %1 cannot be sent").arg(local.filePath()),
                      FtpError::kNotAnExtract, problem,
                      QStringLiteral("Nothing on the server was changed."));
  }

  TransferResult failure;
  if (!run.LogOn(failure)) return failure;

  bool deleted = false;
  if (FtpStatus status = DeleteServerCopy(run, name, deleted); !status.Ok()) {
    return run.Failed(
        QStringLiteral("Could not delete the old %1 on %2, so the new one was not sent").arg(name, run.Host()), status);
  }
  run.Step(QStringLiteral("Sending %1 to %2").arg(name, run.Host()));
  const FtpStatus sent =
      run.Repeat([&] { return run.Client().PutFile(local.filePath(), name, observer.progress); });
  if (!sent.Ok()) {
    const QString server_state = deleted ? QStringLiteral(" (the server has no copy now)") : QString();
    return run.Failed(QStringLiteral("Could not send %1 to %2%3").arg(name, run.Host(), server_state), sent);
  }
  const QString size = QStringLiteral("%1 bytes").arg(local.size());
  run.Done(QStringLiteral("Sent %1 (%2) to %3").arg(name, size, run.Host()));
  run.Client().CloseRemote();
  return run.Succeeded(QStringLiteral("Sent %1 (%2) to %3.").arg(name, size, run.Host()));
}

}  // namespace pavlon
