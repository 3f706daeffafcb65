#pragma once

#include "gui/my_ftp_win.h"
#include "session/shell_context.h"

#include <QMainWindow>

class QLabel;
class QMdiArea;

namespace pavlon {

class MainMenu;

inline constexpr const char* kShellCaption = "Orvel Pavlon Application build 15";
inline constexpr const char* kOpenPaymentFileTitle = "Locate file- TCWEBFMA to apply";
// Payment files first: the web site's file has no extension, which "*.*" would hide.
inline constexpr const char* kPaymentFileFilters = "Payment files (TCWEBFMA*);;All files (*)";
inline constexpr const char* kPaymentFileName = "TCWEBFMA";

// The multiple-document shell: its menu, toolbar and status bar start every
// job, and it holds the settings and the database connection (ShellContext).
class StandardShellWindow : public QMainWindow {
  Q_OBJECT
 public:
  StandardShellWindow(ProgramFolder folder, PlatformServices& platform, QWidget* parent = nullptr);

  ShellContext& Context() { return context_; }
  PlatformServices& Platform() { return context_.Platform(); }
  [[nodiscard]] QMdiArea* MdiArea() const { return mdiArea_; }
  [[nodiscard]] MainMenu* Menu() const { return menu_; }
  // How the transfer windows reach the web server (tests point them at their own server).
  TransferSettings& Transfer() { return transferSettings_; }
  // Adds a child window to the shell and shows it.
  void ShowChild(QWidget* child);

  // The settings and the connection.
  void ReadSettings() { context_.ReadSettings(); }
  void SaveLastFile() { context_.SaveLastFile(); }
  void SaveLastFolder() { context_.SaveLastFolder(); }
  void SaveParameters() { context_.SaveParameters(); }
  [[nodiscard]] bool SetConnection();

  // Runs the main-window command of that name; HelpAbout opens the About box.
  // A name no slot answers to is reported through the platform, naming it.
  void RunCommand(const QString& command);

  // Posts a payment file: the posting pass, the amount-due recalculation, the totals, then the upload window.
  void DoOpenFile(const QString& fileName, bool readOnly = false);

 public slots:
  void FileOpen();
  void DeletePaymnt();
  void QuotePayoff();
  void BillsRoll();
  void SetUpParams();
  // Reconnects through the data-source prompt; the connection in use stays when it is cancelled.
  void DataSource();
  void UpLoadFile();
  void StartNewYear();
  void FileExit();
  void WindowCascade();
  void WindowTile();
  void WindowIcon();

 signals:
  // Emitted after each command ran, for whoever watches the shell (tests, for one).
  void CommandRan(const QString& command);
  // Emitted after the shell opened a new connection: lists read over the old one are out of date.
  void ConnectionChanged();

 protected:
  // Quitting while a posting or a transfer runs is asked first; Yes stops what can be stopped.
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateClock();
  // The status bar's connection field: what the program is connected to, or "No database".
  void ShowConnection();
  // Where File Open starts: the settings' look-in folder when it exists, else the Pavlon folder.
  [[nodiscard]] QString PaymentFileFolder() const;
  void ReportUnknownCommand(const QString& command);

  ShellContext context_;
  TransferSettings transferSettings_;
  QMdiArea* mdiArea_;
  MainMenu* menu_;
  QLabel* clock_;
  QLabel* connection_;
};

}  // namespace pavlon
