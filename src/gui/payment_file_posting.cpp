/*
 * Connects the generic PostPaymentFile flow to the main window. WindowPostingFrontEnd supplies the
 * yes/no question for a file posted before and runs the import on a worker thread.
 * ShowPostingResult turns the final PostingResult into one message box. One ImportWatch is shared
 * by the front end, the progress dialog and the request given to PostPaymentFile. The phase and
 * counts it records drive the dialog text, and Cancel reaches the import through it. The import
 * opens its own database connection on the worker thread, from the shell connection's data source
 * name.
 */
#include "gui/payment_file_posting.h"

#include "gui/background_work.h"
#include "posting/post_payment_file.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>

namespace pavlon {
namespace {

// The import's progress, for the report that watches the run and for the dialog.
class ImportWatch : public ImportObserver, public ProgressWatch {
 public:
  // Records the phase on each call so the dialog text switches from posting to recalculating; the
  // return value is how Cancel stops the import.
  [[nodiscard]] bool KeepGoing(ImportPhase phase, qint64 done, qint64 total) override {
    phase_ = phase;
    SetCount(done, total);
    return !CancelAsked();
  }
  [[nodiscard]] ImportPhase Phase() const { return phase_; }

 private:
  // Atomic because KeepGoing writes it on the worker thread while the dialog's text function reads
  // it.
  std::atomic<ImportPhase> phase_{ImportPhase::kPosting};
};

// E.g. phase kPosting, done 3, total 10 gives "Posting payments: record 3 of 10"; any other phase
// reads as recalculation.
QString ProgressText(ImportPhase phase, const ProgressWatch::Snapshot& now) {
  if (phase == ImportPhase::kPosting)
    return QStringLiteral("Posting payments: record %1 of %2").arg(now.done).arg(now.total);
  return QStringLiteral("Recalculating amounts due: bill %1 of %2").arg(now.done).arg(now.total);
}

// Runs the import on a worker thread with its own connection to the data source.
ImportOutcome RunOnWorkerThread(QWidget* owner, PlatformServices& platform, const QString& dataSource,
                                const QString& fileName, PostingReport& report, ImportWatch& watch) {
  // Filled by the worker lambda and read only after RunInBackground returns.
  ImportOutcome outcome;
  const BackgroundWork work{owner, QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()),
                            QStringLiteral("importProgress"),
                            [&watch](const ProgressWatch::Snapshot& now) { return ProgressText(watch.Phase(), now); }};
  RunInBackground(work, platform, watch, [&](PlatformServices& workerPlatform) {
    // A connection may be used only by the thread that opened it: this one is opened, used and closed here.
    DatabaseConnection connection;
    // A failed connect leaves only error set, and the import never runs.
    if (const Done connected = connection.Connect(dataSource); !connected) {
      outcome.error =
          QStringLiteral("Cannot connect to %1: %2").arg(ShownDataSource(dataSource), connected.Error().message);
      return;
    }
    PaymentImport import(connection.Database(), workerPlatform);
    import.SetObserver(&report);
    outcome = import.Run(fileName);
  });
  return outcome;
}

QString CancelledText(const ImportOutcome& outcome, const FateCounts& counts, const QString& reportPath) {
  // Fewer committed than read means posting itself was cut short: committed 40 of 50 read gives
  // "40 of the 50 records read were posted". Equal counts mean the cancel came during
  // recalculation.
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

namespace {

// The window's part in a posting: the question, and the run on a worker thread behind a progress dialog.
class WindowPostingFrontEnd : public PostingFrontEnd {
 public:
  WindowPostingFrontEnd(QWidget* owner, ShellContext& context, ImportWatch& watch)
      : owner_(owner), context_(context), watch_(watch) {}

  // The answer decides whether a file found among earlier postings is posted again; earlier
  // describes that posting for the question.
  bool PostAgain(const QString& fileName, const PostedFileEntry& earlier) override {
    return context_.Platform().AskYesNo(QStringLiteral("Payment file already posted"),
                                        PostAgainQuestion(fileName, earlier));
  }

  ImportOutcome RunImport(const QString& fileName, PostingReport& report) override {
    // RunningWork covers only the run, and its cancel hook reaches the same watch the dialog uses.
    const RunningWork running(
        context_, {QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()), [this] { watch_.Cancel(); }});
    // Only the data source name crosses to the worker; the shell's own connection is not handed to
    // it.
    return RunOnWorkerThread(owner_, context_.Platform(), context_.oConn->DataSourceName(), fileName, report, watch_);
  }

 private:
  QWidget* owner_;
  ShellContext& context_;
  ImportWatch& watch_;
};

// The box that ends the posting; true when the run finished and its totals were shown.
bool ShowPostingResult(PlatformServices& platform, const QString& fileName, const PostingResult& result) {
  const QString& reportPath = result.reportPaths.csv;
  // Only kPosted returns true; kDeclined shows nothing, since the user already answered No.
  switch (result.end) {
    case PostingEnd::kRefused:
      platform.ShowMessage(QStringLiteral("Payment file not posted"), result.refusal.message, MessageIcon::Exclamation);
      return false;
    case PostingEnd::kDeclined: return false;
    case PostingEnd::kNotPaymentFile:
      platform.ShowMessage(QStringLiteral("Not a payment file"), result.outcome.error, MessageIcon::Exclamation);
      return false;
    case PostingEnd::kCancelled:
      platform.ShowMessage(QStringLiteral("Posting of %1 cancelled").arg(fileName),
                           CancelledText(result.outcome, result.counts, reportPath), MessageIcon::Information);
      return false;
    case PostingEnd::kStopped:
      platform.ShowMessage(
          QStringLiteral("Posting of %1 stopped").arg(fileName),
          result.outcome.error +
              QStringLiteral("\n\rWork not yet committed was rolled back.\n\rReport: %1").arg(reportPath),
          MessageIcon::Exclamation);
      return false;
    case PostingEnd::kPosted:
      platform.ShowFixedPitchMessage(
          QString::fromLatin1(kLoadTotalsCaption),
          LoadTotalsText(result.outcome.totals, kTotalsLabelWidth) + CountsText(result.counts, reportPath),
          MessageIcon::Question);
      return true;
  }
  // Reached only with an end value the switch does not list.
  return false;
}

}  // namespace

bool PostPaymentFileInWindow(QWidget* owner, ShellContext& context, const QString& fileName) {
  // One watch for the whole posting: the front end, the dialog and the request all see the same
  // counts and cancel flag.
  ImportWatch watch;
  WindowPostingFrontEnd frontEnd(owner, context, watch);
  // The shell's connection is used here on the calling thread; only the import itself runs on the
  // worker with its own connection.
  const PostingResult result = PostPaymentFile({fileName, QDateTime::currentDateTime(), std::nullopt, &watch},
                                               context.oConn->Database(), context.Folder(), frontEnd);
  // The report's problems come before the box that ends the posting, as they were met.
  if (result.recordProblems)
    context.Platform().ShowMessage(QStringLiteral("Posting report not written"), result.recordProblems->message,
                                   MessageIcon::Exclamation);
  // Called even after a report problem, so the user always gets the ending box except when the
  // switch shows none.
  return ShowPostingResult(context.Platform(), fileName, result);
}

}  // namespace pavlon
