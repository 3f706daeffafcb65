#include "app/standard_shell_window.h"

#include "app/artwork.h"
#include "app/empty_shell_menu.h"
#include "app/help_about.h"
#include "app/payment_file_posting.h"
#include "config/set_up_win.h"
#include "reversal/delete_pay_win.h"
#include "transfer/my_ftp_new_yr_win.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

namespace pavlon {

StandardShellWindow::StandardShellWindow(ProgramFolder folder, PlatformServices& platform, QWidget* parent)
    : QMainWindow(parent), context_(std::move(folder), platform), mdiArea_(new QMdiArea(this)) {
  setObjectName(QStringLiteral("StandardShellWindow"));
  setCentralWidget(mdiArea_);
  menu_ = new EmptyShellMenu(this);
  connect(menu_, &EmptyShellMenu::CommandChosen, this, &StandardShellWindow::RunCommand);
  setWindowIcon(ApplicationIcon());
  setWindowTitle(QString::fromLatin1(kShellCaption));

  clock_ = new QLabel(this);
  clock_->setObjectName(QStringLiteral("clock"));
  statusBar()->addPermanentWidget(clock_);
  auto* tick = new QTimer(this);
  connect(tick, &QTimer::timeout, this, &StandardShellWindow::UpdateClock);
  tick->start(1000);
  UpdateClock();
}

void StandardShellWindow::UpdateClock() {
  clock_->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss AP")));
}

void StandardShellWindow::ShowChild(QWidget* child) {
  QMdiSubWindow* frame = mdiArea_->addSubWindow(child);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  child->show();
}

void StandardShellWindow::RunCommand(const QString& command) {
  if (command == QLatin1String("HelpAbout")) {
    HelpAbout about(this);
    about.exec();
  } else if (!QMetaObject::invokeMethod(this, command.toLatin1().constData(), Qt::DirectConnection)) {
    ReportUnknownCommand(command);
  }
  emit CommandRan(command);
}

void StandardShellWindow::ReportUnknownCommand(const QString& command) {
  // A command name that no slot answers to is a slip in the menu table; the
  // user is told the item did nothing instead of the click going unanswered.
  qWarning("StandardShellWindow: no slot for the command \"%s\"", qUtf8Printable(command));
  Platform().ShowMessage(QStringLiteral("Unknown command"),
                         QStringLiteral("The main window has no command \"%1\"; nothing was done.").arg(command),
                         MessageIcon::Exclamation);
}

void StandardShellWindow::FileOpen() {
  const auto file = Platform().OpenFileName(QStringLiteral("Locate file- TCWEBFMA to apply"), QStringLiteral("*.*"),
                                            context_.cLookInFolder.trimmed());
  // The dialog gives a full path; anything of three characters or fewer is no file to post.
  if (file && file->size() > 3) DoOpenFile(*file, false);
}

void StandardShellWindow::DoOpenFile(const QString& fileName, bool /*readOnly*/) {
  if (!context_.oConn || !context_.oConn->IsConnected()) {
    Platform().ShowMessage(QStringLiteral("No database connection"),
                           QStringLiteral("Pavlon is not connected to a data source; %1 was not posted.").arg(fileName),
                           MessageIcon::Exclamation);
    return;
  }
  // The posting runs on its own connection; the window's connection stays idle meanwhile.
  if (PostPaymentFile(this, context_, fileName)) UpLoadFile();
}

bool StandardShellWindow::SetConnection() {
  const bool connected = context_.SetConnection();
  emit ConnectionChanged();
  return connected;
}

void StandardShellWindow::DeletePaymnt() {
  auto* window = new DeletePayWin(context_);
  // Its list is cleared once the connection it was read from is gone: at once when the shell
  // reconnects, and otherwise (a transfer window reconnects, then closes) when windows change.
  connect(this, &StandardShellWindow::ConnectionChanged, window, &DeletePayWin::ForgetListOfAnotherConnection);
  connect(mdiArea_, &QMdiArea::subWindowActivated, window, &DeletePayWin::ForgetListOfAnotherConnection);
  ShowChild(window);
}

void StandardShellWindow::SetUpParams() { ShowChild(new SetUpWin(context_)); }

void StandardShellWindow::UpLoadFile() {
  auto* window = new MyFTPwin(context_, transferSettings_);
  window->PostInit();
  ShowChild(window);
}

void StandardShellWindow::StartNewYear() {
  auto* window = new MyFTPNewYrWin(context_, transferSettings_);
  window->PostInit();
  ShowChild(window);
}

void StandardShellWindow::FileExit() { close(); }

void StandardShellWindow::WindowCascade() { mdiArea_->cascadeSubWindows(); }

void StandardShellWindow::WindowTile() { mdiArea_->tileSubWindows(); }

void StandardShellWindow::WindowIcon() {
  for (QMdiSubWindow* window : mdiArea_->subWindowList()) window->showMinimized();
}

}  // namespace pavlon
