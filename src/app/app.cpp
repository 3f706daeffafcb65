#include "app/app.h"

#include "app/splash_screen.h"
#include "app/standard_shell_window.h"
#include "platform/qt_platform.h"

#include <QApplication>
#include <QLocale>

namespace pavlon {

void App::Initialize() {
  (new SplashScreen())->Show();
  // Dates read and shown as mm/dd/yyyy throughout; the rules' own date type prints that form.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

int App::Start() {
  Initialize();
  StandardShellWindow window(folder_, platform_);
  if (auto* qtPlatform = dynamic_cast<QtPlatform*>(&platform_)) qtPlatform->SetOwner(&window);
  window.showMaximized();
  window.SetConnection();
  return QApplication::exec();
}

}  // namespace pavlon
