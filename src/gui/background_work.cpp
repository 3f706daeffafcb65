#include "gui/background_work.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

namespace pavlon {
namespace {

// Hands the platform calls of a worker thread to the GUI thread, which alone
// may show windows. A call that needs an answer waits for it; status text
// keeps only the latest, so a fast run never floods the GUI thread.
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

// A modal progress dialog over `work.owner` that follows `watch`. Cancel stays
// in view, greyed out, once clicked or while the work cannot be stopped; the
// dialog itself stays up until the work has ended.
class ProgressDialog {
 public:
  ProgressDialog(const BackgroundWork& work, ProgressWatch& watch) : work_(work), watch_(watch), dialog_(work.owner) {
    dialog_.setObjectName(work.dialogName);
    dialog_.setWindowTitle(work.title);
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setMinimumWidth(420);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    dialog_.setCancelButton(cancel_);
    // Cancel asks the work to stop; the dialog stays to show that it has not ended yet.
    // (The dialog made that connection by name, so it is undone by name.)
    QObject::disconnect(&dialog_, SIGNAL(canceled()), &dialog_, SLOT(cancel()));
    QObject::connect(&dialog_, &QProgressDialog::canceled, &dialog_, [this] { AskToStop(); });
    QObject::connect(&tick_, &QTimer::timeout, &dialog_, [this] { Follow(); });
    Follow();
    tick_.start(100);
    dialog_.show();
  }

  QProgressDialog& Dialog() { return dialog_; }

 private:
  void AskToStop() {
    watch_.Cancel();
    Follow();
  }

  void Follow() {
    const ProgressWatch::Snapshot now = watch_.Latest();
    const QString text = work_.label ? work_.label(now) : now.step;
    dialog_.setLabelText(watch_.CancelAsked() ? QStringLiteral("Stopping...\n%1").arg(text) : text);
    cancel_->setEnabled(now.stoppable && !watch_.CancelAsked());
    if (now.total <= 0) {
      dialog_.setRange(0, 0);  // a busy bar while the amount is unknown
      return;
    }
    // The dialog's range is an int: a huge count is shown in thousandths.
    dialog_.setRange(0, 1000);
    dialog_.setValue(static_cast<int>(std::min(now.done, now.total) * 1000 / now.total));
  }

  const BackgroundWork& work_;
  ProgressWatch& watch_;
  QProgressDialog dialog_;
  QPushButton* cancel_ = nullptr;  // owned by the dialog
  QTimer tick_;
};

}  // namespace

void ProgressWatch::SetStep(const QString& step, bool stoppable) {
  const QMutexLocker lock(&mutex_);
  step_ = step;
  stoppable_ = stoppable;
  done_ = 0;
  total_ = 0;
}

ProgressWatch::Snapshot ProgressWatch::Latest() const {
  const QMutexLocker lock(&mutex_);
  return {step_, done_, total_, stoppable_};
}

void RunInBackground(const BackgroundWork& work, PlatformServices& platform, ProgressWatch& watch,
                     const std::function<void(PlatformServices& workerPlatform)>& job) {
  GuiThreadPlatform workerPlatform(platform);
  std::unique_ptr<QThread> worker(QThread::create([&] { job(workerPlatform); }));
  ProgressDialog progress(work, watch);

  // Events are handled until the worker has ended, even once the program was asked to quit
  // (Close File during the run): the worker may still need this thread before it can end, and
  // an event loop would stop handling them at once. Its end wakes this thread.
  QObject::connect(worker.get(), &QThread::finished, &progress.Dialog(), [] {});
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker->wait();
  workerPlatform.Flush();
}

}  // namespace pavlon
