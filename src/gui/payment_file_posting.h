#pragma once

#include "posting/import_observer.h"
#include "session/shell_context.h"

#include <QString>

#include <atomic>

class QWidget;

namespace pavlon {

// Where a run on another thread has got to, and whether the user asked it to stop.
// Written by the worker, read by the GUI thread's progress dialog.
class ProgressWatch : public ImportObserver {
 public:
  [[nodiscard]] bool KeepGoing(ImportPhase phase, qint64 done, qint64 total) override;
  void Cancel() { cancelled_ = true; }

  [[nodiscard]] ImportPhase Phase() const { return phase_; }
  [[nodiscard]] qint64 Done() const { return done_; }
  [[nodiscard]] qint64 Total() const { return total_; }

 private:
  std::atomic<ImportPhase> phase_{ImportPhase::kPosting};
  std::atomic<qint64> done_{0};
  std::atomic<qint64> total_{0};
  std::atomic<bool> cancelled_{false};
};

// The clerk's posting of one payment file from the main window: the question
// when the file was posted before, the run on a worker thread with its own
// connection behind a progress dialog with Cancel, the posting report, and
// the box that ends it. True when the run finished and its totals were shown.
bool PostPaymentFileInWindow(QWidget* owner, ShellContext& context, const QString& fileName);

}  // namespace pavlon
