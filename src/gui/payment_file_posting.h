#pragma once

#include "session/shell_context.h"

#include <QString>

class QWidget;

namespace pavlon {

// The clerk's posting of one payment file from the main window: the question
// when the file was posted before, the run on a worker thread with its own
// connection behind a progress dialog with Cancel, the posting report, and
// the box that ends it. True when the run finished and its totals were shown.
bool PostPaymentFileInWindow(QWidget* owner, ShellContext& context, const QString& fileName);

}  // namespace pavlon
