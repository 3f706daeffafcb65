#include "gui/app.h"

#include "gui/qt_platform.h"
#include "gui/splash_screen.h"
#include "gui/standard_shell_window.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>

namespace pavlon {

void App::Initialize() {
  splash_ = new SplashScreen();
  splash_->Show();
  // Dates read and shown as mm/dd/yyyy throughout; the rules' own date type prints that form.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

int App::Start() {
  Initialize();
  StandardShellWindow window(folder_, platform_);
  if (auto* qtPlatform = dynamic_cast<QtPlatform*>(&platform_)) {
    qtPlatform->SetOwner(&window);
    qtPlatform->SetSplash(splash_);
  }
  // Fill the screen even where no window manager honours "maximised".
  if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  // The splash stays on top of the shell that opened under it.
  if (splash_) splash_->raise();
  // A failed connection has been explained to the user already; the shell
  // stays open so that Set Up or another data source can put it right.
  static_cast<void>(window.SetConnection());
  return QApplication::exec();
}

}  // namespace pavlon
