#include "transfer/new_year_download.h"

#include "bills/bill_table_copy.h"
#include "db/database_connection.h"
#include "transfer/extract_check.h"
#include "transfer/extract_names.h"
#include "transfer/transfer_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pavlon {

namespace {

// The local files of one run.
struct LocalFiles {
  QString extract;
  QString archive;
  QString scratch;  // the download lands here until it is complete
};

LocalFiles LocalFilesFor(const NewYearRequest& request, const QString& archive_name) {
  const QFileInfo extract(request.local_extract);
  return {extract.filePath(), extract.dir().filePath(archive_name), extract.filePath() + QStringLiteral(".download")};
}

// How moving the download into place went.
struct [[nodiscard]] Placement {
  QString problem;        // empty on success, else why it failed; the local extract is then as it was
  bool archived = false;  // there was a previous extract, now kept as the archive
};

// Moves the complete download into the extract's place, keeping the previous
// extract as the archive.
Placement PutDownloadInPlace(TransferRun& run, const LocalFiles& files, const QString& archive_name) {
  const bool had_extract = QFileInfo::exists(files.extract);
  if (had_extract) {
    QFile previous(files.extract);
    if (!previous.rename(files.archive)) {  // QFile::rename never replaces an existing file
      QFile::remove(files.scratch);
      return {QStringLiteral("Could not keep the previous extract as %1 (%2); the local extract was not changed")
                  .arg(archive_name, previous.errorString())};
    }
    run.Done(QStringLiteral("Kept the previous extract as %1").arg(archive_name));
  }
  QFile fresh(files.scratch);
  if (!fresh.rename(files.extract)) {
    const QString reason = fresh.errorString();
    if (had_extract) QFile::rename(files.archive, files.extract);
    QFile::remove(files.scratch);
    return {QStringLiteral("Could not put the new extract in place as %1 (%2); the previous extract was kept")
                .arg(files.extract, reason)};
  }
  return {{}, had_extract};
}

// Takes the new extract out of use again after the server refused its bills; empty when the
// previous extract is back in its place, else what is left where.
QString UndoPlacement(const LocalFiles& files, bool archived, const QString& archive_name) {
  if (!QFile::remove(files.extract))
    return QStringLiteral("The new extract %1 could not be taken out of use again").arg(files.extract);
  if (archived && !QFile::rename(files.archive, files.extract)) {
    return QStringLiteral("The previous extract could not be put back: it is kept as %1; rename it to %2")
        .arg(archive_name, files.extract);
  }
  return {};
}

// Loads the new extract's bills into the server, keeping its current ones by the archive's year.
// Empty on success with `contents` saying what moved, else why not.
QString LoadIntoServer(TransferRun& run, const NewYearRequest& request, const QString& extract, QString& contents) {
  const QString server = DataSourceLabel(request.data_source);
  DatabaseConnection connection;
  if (const Done connected = connection.Connect(request.data_source); !connected)
    return QStringLiteral("cannot connect to %1: %2")
        .arg(ShownDataSource(request.data_source), connected.Error().message);
  run.Step(QStringLiteral("Loading the new year's bills into %1").arg(server));
  try {
    const ServerLoadOutcome loaded = LoadExtractIntoServer(
        extract, connection.Database(), {ServerBillsHeld::kKeepAsYear, request.calendar_year}, [&](qint64 rows) {
          run.Step(QStringLiteral("Loading the new year's bills into %1: %2 so far").arg(server).arg(rows));
        });
    contents = QStringLiteral("%1 bills loaded into %2").arg(loaded.rows).arg(server);
    if (!loaded.keptIn.isEmpty())
      contents += QStringLiteral(", its previous %1 kept in %2").arg(loaded.previousRows).arg(loaded.keptIn);
  } catch (const DatabaseError& error) {
    return error.Message();
  }
  run.Done(QStringLiteral("%1").arg(contents));
  return {};
}

}  // namespace

TransferResult DownloadNewYear(const NewYearRequest& request, const TransferOptions& options,
                               TransferObserver* observer) {
  const QString name = request.file_name.trimmed();
  TransferRun run(request.account, name, options, observer);
  if (QString problem = NewYearNameProblem(name); !problem.isEmpty()) {
    return run.Failed(problem, FtpError::kBadInput, {});
  }
  if (request.calendar_year < 1 || request.calendar_year > 9999) {
    return run.Failed(QStringLiteral("%1 is not a four-digit calendar year").arg(request.calendar_year),
                      FtpError::kBadInput, {});
  }
  const QString archive_name = YearArchiveName(name, request.calendar_year);
  const LocalFiles files = LocalFilesFor(request, archive_name);
  if (QFileInfo::exists(files.archive)) {
    return run.Failed(QStringLiteral("The year archive %1 already exists, so %2 was not fetched and nothing was "
                                     "changed; move or rename the archive first")
                          .arg(files.archive, name),
                      FtpError::kLocalFile, {});
  }

  if (std::optional<TransferResult> refused = run.LogOn()) return *refused;

  const QString source = NewYearRemoteSource(name);
  run.EnterPhase(TransferPhase::kMoving);
  run.Step(QStringLiteral("Fetching %1 from %2").arg(source, run.Host()));
  QFile::remove(files.scratch);  // left over from an interrupted run; only this program writes it
  const FtpProgress progress = run.Progress();
  const FtpStatus fetched = run.Repeat([&] { return run.Client().GetFile(source, files.scratch, progress); });
  const auto cancelled = [&] {
    QFile::remove(files.scratch);
    return run.Cancelled(QStringLiteral("Fetching %1 from %2 was cancelled").arg(source, run.Host()),
                         QStringLiteral("Nothing was changed: the local extract and the server's copy are as they "
                                        "were."));
  };
  if (fetched.error == FtpError::kCancelled) return cancelled();
  if (!fetched.Ok()) {
    return run.Failed(
        QStringLiteral("Could not fetch %1 from %2; the local extract was not changed").arg(source, run.Host()),
        fetched);
  }
  const qint64 size = QFileInfo(files.scratch).size();
  const QString bytes = QString::number(size);
  run.Done(QStringLiteral("Fetched %1 (%2 bytes) from %3").arg(source, bytes, run.Host()));
  // An error page or an empty file must neither replace the extract nor mark
  // the server's copy fetched, so a later run can still get the real one.
  if (QString problem = ExtractDatabaseProblem(files.scratch); !problem.isEmpty()) {
    QFile::remove(files.scratch);
    return run.Failed(QStringLiteral("%1 on %2 is not a usable extract").arg(source, run.Host()),
                      FtpError::kNotAnExtract, problem,
                      QStringLiteral("Nothing was changed: the local extract, its archive and the server's copy "
                                     "are as they were."));
  }

  // The last moment a stop changes nothing.
  if (run.StopAsked()) return cancelled();
  run.EnterPhase(TransferPhase::kPuttingInPlace);
  const Placement placed = PutDownloadInPlace(run, files, archive_name);
  if (!placed.problem.isEmpty()) return run.Failed(placed.problem, FtpError::kLocalFile, {});
  run.Done(QStringLiteral("Put the new %1 in place").arg(name));

  QString loaded;
  if (!IsExtractFileSource(request.data_source, files.extract)) {
    if (const QString problem = LoadIntoServer(run, request, files.extract, loaded); !problem.isEmpty()) {
      const QString undone = UndoPlacement(files, placed.archived, archive_name);
      return run.Failed(QStringLiteral("Could not load the new year's bills into %1, so the new %2 was not put to use")
                            .arg(DataSourceLabel(request.data_source), name),
                        FtpError::kDataSource, problem,
                        undone.isEmpty() ? QStringLiteral("The server's bills, the local extract and %1 on %2 are "
                                                          "as they were.")
                                               .arg(source, run.Host())
                                         : undone);
    }
  }

  const QString marked = FetchedRemoteName(name);
  run.Step(QStringLiteral("Renaming %1 to %2 on %3").arg(source, marked, run.Host()));
  const FtpStatus renamed = run.Repeat([&] { return run.Client().RenameFile(source, marked); });
  if (renamed.Ok()) run.Done(QStringLiteral("Renamed %1 to %2 on %3").arg(source, marked, run.Host()));
  run.Client().CloseRemote();

  const QString kept = placed.archived ? QStringLiteral("the previous one is kept as %1").arg(archive_name)
                                       : QStringLiteral("there was no previous one to keep");
  TransferResult result = run.Succeeded(
      QStringLiteral("Fetched the new %1 (%2 bytes) from %3; %4.").arg(name, bytes, run.Host(), kept), size);
  if (placed.archived) result.archive = files.archive;
  if (!loaded.isEmpty()) {
    result.bills = loaded;
    result.text.chop(1);
    result.text += QStringLiteral("; %1.").arg(loaded);
  }
  if (!renamed.Ok()) {
    result.error = renamed.error;
    result.reason = renamed.Reason();
    result.warning = QStringLiteral("The new extract is in place, but %1 on %2 could not be renamed to %3: %4")
                         .arg(source, run.Host(), marked, renamed.Reason());
  }
  return result;
}

}  // namespace pavlon
