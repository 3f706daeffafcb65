#include "cli/console_platform.h"

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace pavlon {
namespace {

// A notice of a wait on a database server comes from a watching thread of its own,
// while the run draws its progress line: one writes to the terminal at a time.
std::recursive_mutex terminalMutex;

}  // namespace

void ConsolePlatform::ShowMessage(const QString& caption, const QString&, MessageIcon) { PrintLine(caption); }

void ConsolePlatform::ShowNotice(const QString& text) { PrintLine(text); }

void ConsolePlatform::PrintLine(const QString& text) {
  const std::lock_guard lock(terminalMutex);
  // The progress line is taken away first and drawn again at the next step.
  if (progress_ != nullptr) progress_->Clear();
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

TerminalProgress::TerminalProgress() : onTerminal_(isatty(STDERR_FILENO) == 1) {}

bool TerminalProgress::KeepGoing(ImportPhase phase, qint64 done, qint64 total) {
  if (!onTerminal_) return true;
  const std::lock_guard lock(terminalMutex);
  // Written again only when the whole percent or the phase changes: a terminal is slow.
  const qint64 percent = total > 0 ? done * 100 / total : 0;
  if (shown_ && phase == phase_ && percent == lastPercent_) return true;
  phase_ = phase;
  lastPercent_ = percent;
  shown_ = true;
  const char* what = phase == ImportPhase::kPosting ? "Posting payments: record" : "Recalculating amounts due: bill";
  std::fprintf(stderr, "\r\033[K%s %lld of %lld", what, static_cast<long long>(done), static_cast<long long>(total));
  std::fflush(stderr);
  return true;
}

void TerminalProgress::Clear() {
  const std::lock_guard lock(terminalMutex);
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  lastPercent_ = -1;
}

}  // namespace pavlon
