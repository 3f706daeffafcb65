#include "gui/standard_shell_window.h"

#include "gui/artwork.h"
#include "gui/bills_win.h"
#include "gui/delete_pay_win.h"
#include "gui/help_about.h"
#include "gui/main_menu.h"
#include "gui/my_ftp_new_yr_win.h"
#include "gui/payment_file_posting.h"
#include "gui/payoff_quote_win.h"
#include "gui/set_up_win.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

namespace pavlon {

StandardShellWindow::StandardShellWindow(ProgramFolder folder, PlatformServices& platform, QWidget* parent)
    : QMainWindow(parent), context_(std::move(folder), platform), mdiArea_(new QMdiArea(this)) {
  setObjectName(QStringLiteral("StandardShellWindow"));
  setCentralWidget(mdiArea_);
  menu_ = new MainMenu(this);
  connect(menu_, &MainMenu::CommandChosen, this, &StandardShellWindow::RunCommand);
  setWindowIcon(ApplicationIcon());
  setWindowTitle(QString::fromLatin1(kShellCaption));

  connection_ = new QLabel(this);
  connection_->setObjectName(QStringLiteral("connection"));
  statusBar()->addPermanentWidget(connection_);
  // Every new connection is announced, also the one a transfer window opens after its transfer.
  context_.connectionChanged = [this] { emit ConnectionChanged(); };
  connect(this, &StandardShellWindow::ConnectionChanged, this, &StandardShellWindow::ShowConnection);
  ShowConnection();

  // Esc closes the child window in front, as its close box would. The shell holds the one
  // shortcut: children nest templated parts, and two shortcuts on one key would cancel out.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (QMdiSubWindow* front = mdiArea_->activeSubWindow()) front->close();
  });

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

void StandardShellWindow::ShowConnection() {
  const bool connected = context_.oConn && context_.oConn->IsConnected();
  const QString source = connected ? context_.oConn->DataSourceName() : QString();
  const QString& problem = context_.ConnectionProblem();
  connection_->setText(connected || problem.isEmpty() ? DataSourceLabel(source)
                                                      : QStringLiteral("Not connected: %1").arg(problem));
  connection_->setToolTip(ShownDataSource(connected ? source : context_.settings.dataSource));
}

void StandardShellWindow::ShowChild(QWidget* child) {
  QMdiSubWindow* frame = mdiArea_->addSubWindow(child);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  child->show();
}

void StandardShellWindow::RunCommand(const QString& command) {
  if (command == QLatin1String("HelpAbout")) {
    HelpAbout about(context_, this);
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

QString StandardShellWindow::PaymentFileFolder() const {
  QString lookIn = context_.settings.lookInFolder.trimmed();
  if (!lookIn.isEmpty() && QFileInfo(lookIn).isDir()) return lookIn;
  return context_.Folder().PavlonDir();
}

void StandardShellWindow::FileOpen() {
  const QString folder = PaymentFileFolder();
  // The web site's file is preselected when it is there, whatever the case of its name.
  const QStringList present = QDir(folder).entryList({QString::fromLatin1(kPaymentFileName)}, QDir::Files);
  const auto file =
      Platform().OpenFileName(QString::fromLatin1(kOpenPaymentFileTitle), QString::fromLatin1(kPaymentFileFilters),
                              folder, present.isEmpty() ? QString() : present.constFirst());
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
  if (PostPaymentFileInWindow(this, context_, fileName)) UpLoadFile();
}

bool StandardShellWindow::SetConnection() { return context_.SetConnection(); }

void StandardShellWindow::DataSource() { static_cast<void>(context_.ChooseDataSource()); }

void StandardShellWindow::DeletePaymnt() {
  auto* window = new DeletePayWin(context_);
  // Its list is cleared once the connection it was read from is gone: at once when the shell
  // reconnects, and otherwise (a transfer window reconnects, then closes) when windows change.
  connect(this, &StandardShellWindow::ConnectionChanged, window, &DeletePayWin::ForgetListOfAnotherConnection);
  connect(mdiArea_, &QMdiArea::subWindowActivated, window, &DeletePayWin::ForgetListOfAnotherConnection);
  ShowChild(window);
}

void StandardShellWindow::QuotePayoff() {
  auto* window = new PayoffQuoteWin(context_);
  connect(this, &StandardShellWindow::ConnectionChanged, window, &PayoffQuoteWin::ForgetListOfAnotherConnection);
  connect(mdiArea_, &QMdiArea::subWindowActivated, window, &PayoffQuoteWin::ForgetListOfAnotherConnection);
  ShowChild(window);
}

void StandardShellWindow::BillsRoll() {
  auto* window = new BillsWin(context_);
  // Another data source has other bills: the list is read again from it.
  connect(this, &StandardShellWindow::ConnectionChanged, window, &BillsWin::Refresh);
  // A bill double-clicked opens its payoff quote for the list's date.
  connect(window, &BillsWin::QuoteRequested, this, [this](qint64 billNo, const QDate& asOf) {
    QuotePayoff();
    auto* quote = qobject_cast<PayoffQuoteWin*>(mdiArea_->subWindowList(QMdiArea::CreationOrder).last()->widget());
    quote->AsOfEdit()->setDate(asOf);
    quote->BillNumberText(QString::number(billNo));
    quote->Search();
  });
  connect(window, &BillsWin::DeletePaymentRequested, this, [this](qint64 billNo) {
    DeletePaymnt();
    auto* deletion = qobject_cast<DeletePayWin*>(mdiArea_->subWindowList(QMdiArea::CreationOrder).last()->widget());
    deletion->BillNumberText(QString::number(billNo));
    deletion->OnSearch();
  });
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

void StandardShellWindow::closeEvent(QCloseEvent* event) {
  const std::optional<ShellContext::Work>& work = context_.WorkUnderWay();
  if (!work) {
    QMainWindow::closeEvent(event);
    return;
  }
  const QString consequence = work->stop
                                  ? QStringLiteral("It is stopped, and what it has not committed is rolled back.")
                                  : QStringLiteral("It cannot be stopped half-way; Pavlon ends when it is done.");
  if (!Platform().AskYesNo(QStringLiteral("Close File"),
                           QStringLiteral("%1 is still running. Quit anyway?\n\r%2").arg(work->what, consequence))) {
    event->ignore();
    return;
  }
  if (work->stop) work->stop();
  QMainWindow::closeEvent(event);
}

void StandardShellWindow::WindowCascade() { mdiArea_->cascadeSubWindows(); }

void StandardShellWindow::WindowTile() { mdiArea_->tileSubWindows(); }

void StandardShellWindow::WindowIcon() {
  for (QMdiSubWindow* window : mdiArea_->subWindowList()) window->showMinimized();
}

}  // namespace pavlon
