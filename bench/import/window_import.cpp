// The window's import, for the import benchmark: the main window posts a payment file as
// File Open does (its progress dialog, the worker thread with its own connection, the
// status bar, the posting report), offscreen. The message boxes are answered at once
// and printed; the run fails unless it ends with the load totals.
// Usage: QT_QPA_PLATFORM=offscreen import_window HOME CONNECTION PAYMENT_FILE
#include "gui/qt_platform.h"
#include "gui/standard_shell_window.h"
#include "posting/payment_import.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

using namespace pavlon;

// The Qt platform of the program, with its boxes answered instead of waited on: the run's
// end shows its totals in one, and after a posting the upload window asks to go on.
class UnattendedPlatform : public QtPlatform {
 public:
  void ShowMessage(const QString& caption, const QString& text, MessageIcon /*icon*/) override {
    if (caption == QLatin1String(kLoadTotalsCaption)) sawTotals = true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(caption), qPrintable(text));
  }
  bool ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) override {
    ShowMessage(caption, text, icon);
    return true;  // as a clerk would after the first of many
  }
  void ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) override {
    ShowMessage(caption, text, icon);
  }
  bool AskYesNo(const QString& caption, const QString& text) override {
    ShowMessage(caption, text, MessageIcon::Question);
    return false;
  }

  bool sawTotals = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HOME CONNECTION PAYMENT_FILE\n", argv[0]);
    return 2;
  }
  UnattendedPlatform platform;
  StandardShellWindow window(ProgramFolder(QString::fromLocal8Bit(argv[1])), platform);
  platform.SetOwner(&window);
  window.show();
  window.Context().oConn = std::make_unique<DatabaseConnection>();
  if (const Done connected = window.Context().oConn->Connect(QString::fromLocal8Bit(argv[2])); !connected) {
    std::fprintf(stderr, "Cannot connect: %s\n", qPrintable(connected.Error().message));
    return 1;
  }
  window.DoOpenFile(QString::fromLocal8Bit(argv[3]));
  if (!platform.sawTotals) {
    std::fprintf(stderr, "The posting did not end with its totals\n");
    return 1;
  }
  return 0;
}
