#include "cli/console_platform.h"

#include <cstdio>

#include <unistd.h>

namespace pavlon {

void ConsolePlatform::ShowMessage(const QString& caption, const QString&, MessageIcon) {
  std::fprintf(stderr, "%s\n", caption.toLocal8Bit().constData());
}

void ConsolePlatform::ShowNotice(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

TerminalProgress::TerminalProgress() : onTerminal_(isatty(STDERR_FILENO) == 1) {}

bool TerminalProgress::KeepGoing(ImportPhase phase, qint64 done, qint64 total) {
  if (!onTerminal_) return true;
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
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace pavlon
