#pragma once

#include "base/program_folder.h"
#include "gui/splash_screen.h"

#include <QPointer>

namespace pavlon {

class PlatformServices;
class StandardShellWindow;

// The application: splash, main window, connection, event loop.
class App {
 public:
  App(ProgramFolder folder, PlatformServices& platform) : folder_(std::move(folder)), platform_(platform) {}

  // Runs the program until the main window closes; returns the exit status.
  int Start();
  // Shows the splash screen and fixes the date format.
  void Initialize();

 private:
  ProgramFolder folder_;
  PlatformServices& platform_;
  QPointer<SplashScreen> splash_;  // gone by itself three seconds after it was shown
};

}  // namespace pavlon
