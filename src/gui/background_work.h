#pragma once

#include "base/platform_services.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace pavlon {

// Where work on another thread has got to, and whether the user asked it to stop.
// Written by the worker, read by the GUI thread's progress dialog.
class ProgressWatch {
 public:
  // What the dialog shows at one moment.
  struct Snapshot {
    QString step;
    qint64 done = 0;
    qint64 total = 0;       // 0 while unknown
    bool stoppable = true;  // Cancel is offered only while stopping is safe
  };

  // A new step begins; its count starts again at nothing.
  void SetStep(const QString& step, bool stoppable = true);
  // The work is at `done` of `total`; cheap enough for every record.
  void SetCount(qint64 done, qint64 total) {
    done_ = done;
    total_ = total;
  }
  void Cancel() { cancelled_ = true; }
  [[nodiscard]] bool CancelAsked() const { return cancelled_; }
  [[nodiscard]] Snapshot Latest() const;

 private:
  mutable QMutex mutex_;
  QString step_;
  bool stoppable_ = true;
  std::atomic<qint64> done_{0};
  std::atomic<qint64> total_{0};
  std::atomic<bool> cancelled_{false};
};

// The progress dialog of one piece of background work.
struct BackgroundWork {
  QWidget* owner = nullptr;  // the dialog is modal over this window
  QString title;             // "Posting TCWEBFMA"
  QString dialogName;        // the dialog's object name
  // The dialog's text for the watch's latest state; the step alone when empty.
  std::function<QString(const ProgressWatch::Snapshot&)> label;
};

// Runs `job` on a worker thread and returns when it has ended. Meanwhile this
// thread, the GUI thread, paints, keeps a modal progress dialog of `watch`
// whose Cancel asks the watch to stop, and answers the platform calls the job
// makes through the platform it is given, with `platform`. A database
// connection the job needs is opened by the job: a connection may be used only
// by the thread that opened it.
void RunInBackground(const BackgroundWork& work, PlatformServices& platform, ProgressWatch& watch,
                     const std::function<void(PlatformServices& workerPlatform)>& job);

}  // namespace pavlon
