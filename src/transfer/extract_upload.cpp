#include "transfer/extract_upload.h"

#include "bills/bill_table_copy.h"
#include "db/database_connection.h"
#include "transfer/extract_check.h"
#include "transfer/extract_names.h"
#include "transfer/transfer_run.h"

#include <QFile>
#include <QFileInfo>

namespace pavlon {

namespace {

// Whether the server had a copy before the upload began. Unknown when it
// would not say (a server without SIZE).
enum class ServerCopy { kPresent, kAbsent, kUnknown };

// The names one upload uses in the login folder. The new copy is stored and
// checked under `staged`; the previous copy waits under `set_aside` while the
// new one moves in, so at no moment is a short or missing file all there is.
struct RemoteNames {
  QString target;
  QString staged;
  QString set_aside;
};

RemoteNames RemoteNamesFor(const QString& name) {
  return {name, name + QStringLiteral(".part"), name + QStringLiteral(".old")};
}

ServerCopy LookForServerCopy(TransferRun& run, const QString& name) {
  const FtpFileQuery query = run.Client().QueryFile(name);
  if (query.Ok() && query.size >= 0) return ServerCopy::kPresent;
  if (query.status.error == FtpError::kNotFound) return ServerCopy::kAbsent;
  return ServerCopy::kUnknown;
}

// The server's state when the upload stopped before touching `name`.
QString UntouchedState(ServerCopy before, const QString& name) {
  switch (before) {
    case ServerCopy::kPresent: return QStringLiteral("The server keeps its previous copy of %1.").arg(name);
    case ServerCopy::kAbsent: return QStringLiteral("The server has no copy of %1.").arg(name);
    case ServerCopy::kUnknown: break;
  }
  return QStringLiteral("The server's copy of %1, if it has one, was not changed.").arg(name);
}

// Stores the local extract under the staged name and asks the server how
// much it holds: a store the server cut short counts as failed, and is worth
// repeating like a dropped connection.
FtpStatus SendAndCheck(TransferRun& run, const QFileInfo& local, const QString& staged, const FtpProgress& progress) {
  if (FtpStatus sent = run.Client().PutFile(local.filePath(), staged, progress); !sent.Ok()) return sent;
  const FtpFileQuery asked = run.Client().QueryFile(staged);
  if (!asked.Ok()) return asked.status;
  const qint64 stored = asked.size;
  if (stored < 0) {
    return FtpStatus::Failure(
        FtpError::kRefused,
        QStringLiteral("the server does not tell the size of %1, so the copy cannot be checked").arg(staged));
  }
  if (stored != local.size()) {
    return FtpStatus::Failure(FtpError::kIncomplete,
                              QStringLiteral("the server holds %1 of the %2 bytes sent").arg(stored).arg(local.size()));
  }
  return {};
}

// Removes the staged file after a failure; false when it may still be there.
bool RemoveStaged(TransferRun& run, const QString& staged) {
  const FtpStatus status = run.Client().DeleteFile(staged);
  return status.Ok() || status.error == FtpError::kNotFound;
}

// One upload after the log-on: store, check, set the old copy aside, move the new one in, drop the old one.
class StagedUpload {
 public:
  StagedUpload(TransferRun& run, const QString& name, const QFileInfo& local)
      : run_(run), names_(RemoteNamesFor(name)), local_(local), progress_(run.Progress()) {}

  TransferResult Run();

 private:
  // The steps in their order; each says how it went.
  FtpStatus Send();
  FtpStatus SetPreviousAside();  // when the server has a copy
  FtpStatus MoveIn();
  // A failure before the server's copy was touched: the staged file goes, the previous copy stays.
  // No status: the user stopped the upload.
  TransferResult GiveUp(const QString& text, const std::optional<FtpStatus>& why);
  [[nodiscard]] QString CancelledText() const {
    return QStringLiteral("The upload of %1 to %2 was cancelled").arg(names_.target, Host());
  }
  // Puts the previous copy back after the new one could not move in.
  TransferResult PutPreviousBack(const FtpStatus& why);
  // Deletes the previous copy once the new one is in place; a failure there is only a warning.
  TransferResult Finish();
  [[nodiscard]] QString Host() const { return run_.Host(); }

  TransferRun& run_;
  const RemoteNames names_;
  const QFileInfo& local_;
  const FtpProgress progress_;
  ServerCopy before_ = ServerCopy::kUnknown;
  bool set_aside_ = false;
};

TransferResult StagedUpload::Run() {
  const QString& name = names_.target;
  before_ = LookForServerCopy(run_, name);
  if (before_ == ServerCopy::kAbsent) run_.Done(QStringLiteral("%1 had no copy of %2").arg(Host(), name));
  if (FtpStatus sent = Send(); !sent.Ok()) {
    if (sent.error == FtpError::kCancelled) return GiveUp(CancelledText(), std::nullopt);
    return GiveUp(QStringLiteral("Could not send %1 to %2").arg(name, Host()), sent);
  }
  // The last moment a stop leaves the server's copy untouched.
  if (run_.StopAsked()) return GiveUp(CancelledText(), std::nullopt);
  run_.EnterPhase(TransferPhase::kPuttingInPlace);
  if (FtpStatus aside = SetPreviousAside(); !aside.Ok()) {
    return GiveUp(QStringLiteral("Could not set the previous %1 aside on %2, so the new one was not put in place")
                      .arg(name, Host()),
                  aside);
  }
  if (FtpStatus moved = MoveIn(); !moved.Ok()) return PutPreviousBack(moved);
  return Finish();
}

FtpStatus StagedUpload::Send() {
  run_.EnterPhase(TransferPhase::kMoving);
  run_.Step(QStringLiteral("Sending %1 to %2 as %3").arg(names_.target, Host(), names_.staged));
  FtpStatus sent = run_.Repeat([&] { return SendAndCheck(run_, local_, names_.staged, progress_); });
  if (sent.Ok()) {
    run_.Done(QStringLiteral("Sent %1 (%2 bytes) to %3 as %4 and checked its size")
                  .arg(names_.target, QString::number(local_.size()), Host(), names_.staged));
  }
  return sent;
}

FtpStatus StagedUpload::SetPreviousAside() {
  if (before_ == ServerCopy::kAbsent) return {};
  const QString& name = names_.target;
  run_.Step(QStringLiteral("Setting the previous %1 aside as %2 on %3").arg(name, names_.set_aside, Host()));
  FtpStatus aside = run_.Repeat([&] { return run_.Client().RenameFile(name, names_.set_aside); });
  if (!aside.Ok() && aside.error != FtpError::kNotFound) return aside;
  // A rename whose answer was lost shows as "no such file" when repeated.
  set_aside_ = aside.Ok() || (before_ == ServerCopy::kPresent && run_.Client().QueryFile(names_.set_aside).Ok());
  if (set_aside_) {
    run_.Done(QStringLiteral("Set the previous %1 aside as %2 on %3").arg(name, names_.set_aside, Host()));
  }
  return {};
}

FtpStatus StagedUpload::MoveIn() {
  const QString& name = names_.target;
  run_.Step(QStringLiteral("Putting the new %1 in place on %2").arg(name, Host()));
  FtpStatus moved = run_.Repeat([&] { return run_.Client().RenameFile(names_.staged, name); });
  if (moved.Ok()) run_.Done(QStringLiteral("Put the new %1 in place on %2").arg(name, Host()));
  return moved;
}

TransferResult StagedUpload::GiveUp(const QString& text, const std::optional<FtpStatus>& why) {
  QString state = UntouchedState(before_, names_.target);
  if (!RemoveStaged(run_, names_.staged)) {
    state += QStringLiteral(" The unfinished %1 could not be removed from the server.").arg(names_.staged);
  }
  return why ? run_.Failed(text, *why, state) : run_.Cancelled(text, state);
}

TransferResult StagedUpload::PutPreviousBack(const FtpStatus& why) {
  const QString& name = names_.target;
  const QString text = QStringLiteral("Could not put the new %1 in place on %2").arg(name, Host());
  if (!set_aside_) return GiveUp(text, why);
  if (run_.Client().RenameFile(names_.set_aside, name).Ok()) {
    run_.Done(QStringLiteral("Put the previous %1 back in place on %2").arg(name, Host()));
    before_ = ServerCopy::kPresent;
    return GiveUp(text, why);
  }
  // Both copies stay where they are; the user can rename one by hand.
  return run_.Failed(text, why,
                     QStringLiteral("The server has no copy under the name %1 now: the previous one is there as %2 "
                                    "and the new one as %3.")
                         .arg(name, names_.set_aside, names_.staged));
}

TransferResult StagedUpload::Finish() {
  const QString& name = names_.target;
  FtpStatus dropped;
  if (set_aside_) {
    run_.Step(QStringLiteral("Deleting the previous %1 (%2) on %3").arg(name, names_.set_aside, Host()));
    dropped = run_.Repeat([&] { return run_.Client().DeleteFile(names_.set_aside); });
    if (dropped.error == FtpError::kNotFound) dropped = {};  // gone already
    if (dropped.Ok()) {
      run_.Done(QStringLiteral("Deleted the previous %1 (%2) on %3").arg(name, names_.set_aside, Host()));
    }
  }
  run_.Client().CloseRemote();
  const QString size = QStringLiteral("%1 bytes").arg(local_.size());
  TransferResult result = run_.Succeeded(QStringLiteral("Sent %1 (%2) to %3.").arg(name, size, Host()), local_.size());
  if (!dropped.Ok()) {
    result.error = dropped.error;
    result.reason = dropped.Reason();
    result.warning = QStringLiteral(
                         "The new %1 is in place on %2, but the previous copy could not be deleted and is "
                         "still there as %3: %4")
                         .arg(name, Host(), names_.set_aside, dropped.Reason());
  }
  return result;
}

// The copy of the local extract that carries a server's bills to the web site. It lies beside the
// extract (a run cut short leaves it to the next one, which starts afresh) and goes when the upload ends.
class ServerSnapshotCopy {
 public:
  explicit ServerSnapshotCopy(const QString& extract) : path_(extract + QStringLiteral(".snapshot")) {}
  ~ServerSnapshotCopy() { QFile::remove(path_); }
  ServerSnapshotCopy(const ServerSnapshotCopy&) = delete;
  ServerSnapshotCopy& operator=(const ServerSnapshotCopy&) = delete;

  [[nodiscard]] const QString& Path() const { return path_; }
  // Copies the extract and writes the server's bills into the copy; empty on success, else why not.
  QString Make(TransferRun& run, const QString& extract, const QString& source);
  // "N bills from SERVER as of HH:MM:SS"
  [[nodiscard]] const QString& Contents() const { return contents_; }

 private:
  QString path_;
  QString contents_;
};

QString ServerSnapshotCopy::Make(TransferRun& run, const QString& extract, const QString& source) {
  const QString server = DataSourceLabel(source);
  QFile::remove(path_);
  if (QFile original(extract); !original.copy(path_))
    return QStringLiteral("cannot copy the extract file %1 to %2: %3").arg(extract, path_, original.errorString());
  DatabaseConnection connection;
  if (const Done connected = connection.Connect(source); !connected)
    return QStringLiteral("cannot connect to %1: %2").arg(ShownDataSource(source), connected.Error().message);
  run.Step(QStringLiteral("Reading the bills from %1").arg(server));
  try {
    const ServerSnapshot snapshot = WriteServerSnapshot(connection.Database(), path_, [&](qint64 rows) {
      run.Step(QStringLiteral("Reading the bills from %1: %2 so far").arg(server).arg(rows));
    });
    contents_ = QStringLiteral("%1 bills from %2 as of %3")
                    .arg(snapshot.rows)
                    .arg(server, snapshot.asOf.toString(QStringLiteral("HH:mm:ss")));
  } catch (const DatabaseError& error) {
    return error.Message();
  }
  run.Done(QStringLiteral("Wrote %1 into a copy of %2").arg(contents_, QFileInfo(extract).fileName()));
  return {};
}

}  // namespace

TransferResult UploadExtract(const UploadRequest& request, const TransferOptions& options, TransferObserver* observer) {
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
                      FtpError::kNotAnExtract, problem, QStringLiteral("Nothing on the server was changed."));
  }

  if (IsExtractFileSource(request.data_source, local.filePath())) {
    if (std::optional<TransferResult> refused = run.LogOn()) return *refused;
    return StagedUpload(run, name, local).Run();
  }
  // The bills are on a server: the local extract holds none of its postings and must never go as it is.
  ServerSnapshotCopy copy(local.filePath());
  if (const QString problem = copy.Make(run, local.filePath(), request.data_source); !problem.isEmpty()) {
    return run.Failed(QStringLiteral("Could not take the bills from %1, so %2 was not sent")
                          .arg(DataSourceLabel(request.data_source), name),
                      FtpError::kDataSource, problem, QStringLiteral("Nothing on the server was changed."));
  }
  if (run.StopAsked()) {
    return run.Cancelled(QStringLiteral("The upload of %1 to %2 was cancelled").arg(name, run.Host()),
                         QStringLiteral("Nothing on the server was changed."));
  }
  if (std::optional<TransferResult> refused = run.LogOn()) return *refused;
  const QFileInfo sent(copy.Path());
  TransferResult result = StagedUpload(run, name, sent).Run();
  if (result.Ok()) {
    result.bills = copy.Contents();
    if (result.text.endsWith(u'.')) result.text.chop(1);
    result.text += QStringLiteral(": %1.").arg(result.bills);
  }
  return result;
}

}  // namespace pavlon
