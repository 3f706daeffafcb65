#include "gui/payment_file_posting.h"

#include "posting/post_payment_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace pavlon {
namespace {

// Hands the platform calls of the import's worker thread to the GUI thread,
// which alone may show windows. A call that needs an answer waits for it;
// status text keeps only the latest, so a fast run never floods the GUI thread.
class GuiThreadPlatform : public PlatformServices {
 public:
  explicit GuiThreadPlatform(PlatformServices& gui) : gui_(gui) {}

  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    OnGui([&] { gui_.ShowMessage(caption, text, icon); });
  }
  bool ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) override {
    bool silence = false;
    OnGui([&] { silence = gui_.ShowMessageOfferingSilence(caption, text, icon); });
    return silence;
  }
  void ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    OnGui([&] { gui_.ShowFixedPitchMessage(caption, text, icon); });
  }
  bool AskYesNo(const QString& caption, const QString& text) override {
    bool yes = false;
    OnGui([&] { yes = gui_.AskYesNo(caption, text); });
    return yes;
  }
  std::optional<QString> OpenFileName(const QString& title, const QString& filters, const QString& startFolder,
                                      const QString& preselected) override {
    std::optional<QString> file;
    OnGui([&] { file = gui_.OpenFileName(title, filters, startFolder, preselected); });
    return file;
  }
  std::optional<QString> ChooseDataSource(const DataSourceChoices& choices) override {
    std::optional<QString> source;
    OnGui([&] { source = gui_.ChooseDataSource(choices); });
    return source;
  }
  // The progress dialog shows the work going on; a wait pointer over it would hide that Cancel can be clicked.
  void SetWaitPointer(bool /*waiting*/) override {}
  void ShowStatus(const QString& text) override {
    {
      const QMutexLocker lock(&mutex_);
      latestStatus_ = text;
    }
    if (!statusPending_.exchange(true))
      QMetaObject::invokeMethod(
          &receiver_, [this] { PassStatusOn(); }, Qt::QueuedConnection);
  }
  void ShowNotice(const QString& text) override {
    QMetaObject::invokeMethod(
        &receiver_, [this, text] { gui_.ShowNotice(text); }, Qt::QueuedConnection);
  }

  // Delivers what the worker left queued; called on the GUI thread after the worker ended.
  void Flush() { QCoreApplication::sendPostedEvents(&receiver_); }

 private:
  template <typename Call>
  void OnGui(Call call) {
    if (QThread::currentThread() == receiver_.thread()) {
      call();
    } else {
      QMetaObject::invokeMethod(&receiver_, call, Qt::BlockingQueuedConnection);
    }
  }

  void PassStatusOn() {
    QString text;
    {
      const QMutexLocker lock(&mutex_);
      text = latestStatus_;
      statusPending_ = false;
    }
    gui_.ShowStatus(text);
  }

  PlatformServices& gui_;
  QMutex mutex_;
  QString latestStatus_;
  std::atomic<bool> statusPending_{false};
  QObject receiver_;  // lives on the GUI thread; last, so its queued calls go before the rest of this object
};

QString ProgressText(const ProgressWatch& watch) {
  if (watch.Phase() == ImportPhase::kPosting)
    return QStringLiteral("Posting payments: record %1 of %2").arg(watch.Done()).arg(watch.Total());
  return QStringLiteral("Recalculating amounts due: bill %1 of %2").arg(watch.Done()).arg(watch.Total());
}

void ShowProgress(QProgressDialog& dialog, const ProgressWatch& watch) {
  if (dialog.wasCanceled()) return;
  dialog.setLabelText(ProgressText(watch));
  // The dialog's range is an int: a huge count is shown in thousandths.
  const qint64 total = std::max<qint64>(watch.Total(), 1);
  dialog.setMaximum(1000);
  dialog.setValue(static_cast<int>(std::min<qint64>(watch.Done(), total) * 1000 / total));
}

// Runs the import on a worker thread with its own connection to the data source; the GUI
// thread meanwhile answers the worker's platform calls, paints, and keeps the progress dialog.
ImportOutcome RunOnWorkerThread(QWidget* owner, PlatformServices& platform, const QString& dataSource,
                                const QString& fileName, PostingReport& report, ProgressWatch& watch) {
  GuiThreadPlatform workerPlatform(platform);
  ImportOutcome outcome;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // A connection may be used only by the thread that opened it: this one is opened, used and closed here.
    DatabaseConnection connection;
    if (const Done connected = connection.Connect(dataSource); !connected) {
      outcome.error =
          QStringLiteral("Cannot connect to %1: %2").arg(ShownDataSource(dataSource), connected.Error().message);
      return;
    }
    PaymentImport import(connection.Database(), workerPlatform);
    import.SetObserver(&report);
    outcome = import.Run(fileName);
  }));

  QProgressDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("importProgress"));
  dialog.setWindowTitle(QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumWidth(420);
  dialog.setLabelText(ProgressText(watch));
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&watch] { watch.Cancel(); });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &dialog, [&] { ShowProgress(dialog, watch); });
  tick.start(100);
  dialog.show();

  // Events are handled until the worker has ended, even once the program was asked to quit
  // (Close File during the run): the worker may still need this thread before it can end, and
  // an event loop would stop handling them at once. Its end wakes this thread.
  QObject::connect(worker.get(), &QThread::finished, &dialog, [] {});
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker->wait();
  workerPlatform.Flush();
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

bool ProgressWatch::KeepGoing(ImportPhase phase, qint64 done, qint64 total) {
  phase_ = phase;
  done_ = done;
  total_ = total;
  return !cancelled_;
}

namespace {

// The window's part in a posting: the question, and the run on a worker thread behind a progress dialog.
class WindowPostingFrontEnd : public PostingFrontEnd {
 public:
  WindowPostingFrontEnd(QWidget* owner, ShellContext& context, ProgressWatch& watch)
      : owner_(owner), context_(context), watch_(watch) {}

  bool PostAgain(const QString& fileName, const PostedFileEntry& earlier) override {
    return context_.Platform().AskYesNo(QStringLiteral("Payment file already posted"),
                                        PostAgainQuestion(fileName, earlier));
  }

  ImportOutcome RunImport(const QString& fileName, PostingReport& report) override {
    const RunningWork running(
        context_, {QStringLiteral("Posting %1").arg(QFileInfo(fileName).fileName()), [this] { watch_.Cancel(); }});
    return RunOnWorkerThread(owner_, context_.Platform(), context_.oConn->DataSourceName(), fileName, report, watch_);
  }

 private:
  QWidget* owner_;
  ShellContext& context_;
  ProgressWatch& watch_;
};

// The box that ends the posting; true when the run finished and its totals were shown.
bool ShowPostingResult(PlatformServices& platform, const QString& fileName, const PostingResult& result) {
  const QString& reportPath = result.reportPaths.csv;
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
  return false;
}

}  // namespace

bool PostPaymentFileInWindow(QWidget* owner, ShellContext& context, const QString& fileName) {
  ProgressWatch watch;
  WindowPostingFrontEnd frontEnd(owner, context, watch);
  const PostingResult result = PostPaymentFile({fileName, QDateTime::currentDateTime(), std::nullopt, &watch},
                                               context.oConn->Database(), context.Folder(), frontEnd);
  // The report's problems come before the box that ends the posting, as they were met.
  if (result.recordProblems)
    context.Platform().ShowMessage(QStringLiteral("Posting report not written"), result.recordProblems->message,
                                   MessageIcon::Exclamation);
  return ShowPostingResult(context.Platform(), fileName, result);
}

}  // namespace pavlon
