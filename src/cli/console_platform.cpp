#include "cli/console_platform.h"

#include <cstdio>

namespace pavlon {

void ConsolePlatform::ShowMessage(const QString& caption, const QString&, MessageIcon) {
  std::fprintf(stderr, "%s\n", caption.toLocal8Bit().constData());
}

void ConsolePlatform::ShowNotice(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

}  // namespace pavlon
