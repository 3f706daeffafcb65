// pavlon: the tax collector's desktop program.
#include "app/app.h"
#include "platform/qt_platform.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pavlon"));
  pavlon::QtPlatform platform;
  // The program folder is the executable's own; platform, declared before app, outlives it when
  // main returns.
  pavlon::App app(pavlon::ProgramFolder(pavlon::ProgramFolder::ExecutableFolder()), platform);
  return app.Start();
}
