#include "gui/payment_file_posting.h"

#include "gui/background_work.h"
#include "posting/payment_import.h"
#include "posting/posted_files_log.h"
#include "posting/posting_report.h"
#include "posting/posting_report_files.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>

namespace pavlon {
namespace {

// The import's progress, for the report that watches the run and for the dialog.
class ImportWatch : public ImportObserver, public ProgressWatch {
 public:
  [[nodiscard]] bool KeepGoing(ImportPhase phase, qint64 done, qint64 total) override {
    phase_ = phase;
    SetCount(done, total);
    return !CancelAsked();
  }
  [[nodiscard]] ImportPhase Phase() const { return phase_; }

 private:
  std::atomic<ImportPhase> phase_{ImportPhase::kPosting};
};

QString ProgressText(ImportPhase phase, const ProgressWatch::Snapshot& now) {
  if (phase == ImportPhase::kPosting)
    return QStringLiteral("Posting payments: record %1 of %2").arg(now.done).arg(now.total);
  return QStringLiteral("Recalculating amounts due: bill %1 of %2").arg(now.done).arg(now.total);
}

// Runs the import on a worker thread with its own connection to the data source.
ImportOutcome RunOnWorkerThread(QWidget* owner, PlatformServices& platform, const QString& dataSource,
                                const QString& fileName, PostingReport& report, ImportWatch& watch) {
  ImportOutcome outcome;
  const BackgroundWork work{owner, QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()),
                            QStringLiteral("importProgress"),
                            [&watch](const ProgressWatch::Snapshot& now) { return ProgressText(watch.Phase(), now); }};
  RunInBackground(work, platform, watch, [&](PlatformServices& workerPlatform) {
    // A connection may be used only by the thread that opened it: this one is opened, used and closed here.
    DatabaseConnection connection;
    if (const QString error = connection.Connect(dataSource); !error.isEmpty()) {
      outcome.error = QStringLiteral("Cannot connect to %1: %2").arg(ShownDataSource(dataSource), error);
      return;
    }
    PaymentImport import(connection.Database(), workerPlatform);
    import.SetObserver(&report);
    outcome = import.Run(fileName);
  });
  return outcome;
}

QString CancelledText(const ImportOutcome& outcome, const FateCounts& counts, const QString& reportPath) {
  const QString posted =
      outcome.committedRecords < counts.read
          ? QStringLiteral("%1 of the %2 records read were posted; the rest were rolled back.")
                .arg(outcome.committedRecords)
                .arg(counts.read)
          : QStringLiteral("All %1 records read were posted; the recalculation of amounts due was stopped.")
                .arg(counts.read);
  return posted + QStringLiteral("\n\rPosting the same file again completes the work.\n\rReport: %1").arg(reportPath);
}

}  // namespace

bool PostPaymentFile(QWidget* owner, ShellContext& context, const QString& fileName) {
  PlatformServices& platform = context.Platform();
  const PaymentFileFacts file = ReadPaymentFileFacts(fileName, QDateTime::currentDateTime());
  // The office's log: on a server, the file is claimed first, so that the check below cannot race another clerk.
  PostedFilesLog log(context.Folder(), context.oConn->Database());
  if (const QString refused = log.Claim(file); !refused.isEmpty()) {
    platform.ShowMessage(QStringLiteral("Payment file not posted"), refused, MessageIcon::Exclamation);
    return false;
  }
  // A second posting would bring back a payment deleted since the first.
  std::optional<PostedFileEntry> earlier;
  try {
    earlier = log.LastFinished(file.fingerprint);
  } catch (const DatabaseError& error) {
    platform.ShowMessage(QStringLiteral("Payment file not posted"), error.Message(), MessageIcon::Exclamation);
    return false;
  }
  if (earlier &&
      !platform.AskYesNo(QStringLiteral("Payment file already posted"), PostAgainQuestion(fileName, *earlier)))
    return false;

  const PostingReportPaths paths = DefaultReportPaths(context.Folder(), file.startedAt);
  ImportWatch watch;
  PostingReport report(&watch);
  ImportOutcome outcome;
  {
    const RunningWork running(
        context, {QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()), [&watch] { watch.Cancel(); }});
    outcome = RunOnWorkerThread(owner, platform, context.oConn->DataSourceName(), fileName, report, watch);
  }
  if (outcome.notPaymentFile) {
    platform.ShowMessage(QStringLiteral("Not a payment file"), outcome.error, MessageIcon::Exclamation);
    return false;
  }
  if (const QString problems = WritePostingRecords(log, paths, file, report, outcome); !problems.isEmpty())
    platform.ShowMessage(QStringLiteral("Posting report not written"), problems, MessageIcon::Exclamation);
  if (outcome.cancelled) {
    platform.ShowMessage(QStringLiteral("Posting of %1 cancelled").arg(fileName),
                         CancelledText(outcome, report.Counts(), paths.csv), MessageIcon::Information);
    return false;
  }
  if (!outcome.completed) {
    platform.ShowMessage(
        QStringLiteral("Posting of %1 stopped").arg(fileName),
        outcome.error + QStringLiteral("\n\rWork not yet committed was rolled back.\n\rReport: %1").arg(paths.csv),
        MessageIcon::Exclamation);
    return false;
  }
  platform.ShowFixedPitchMessage(
      QString::fromLatin1(kLoadTotalsCaption),
      LoadTotalsText(outcome.totals, kTotalsLabelWidth) + CountsText(report.Counts(), paths.csv),
      MessageIcon::Question);
  return true;
}

}  // namespace pavlon
