// The shell window, its menu, toolbar and shortcuts, and the splash screen, offscreen.
#include "db/database_connection.h"
#include "gui/help_about.h"
#include "gui/main_menu.h"
#include "gui/qt_platform.h"
#include "gui/splash_screen.h"
#include "gui/standard_shell_window.h"
#include "posting/payment_record.h"
#include "posting/posted_files_log.h"
#include "test_extract.h"
#include "test_files.h"
#include "test_platform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <QToolBar>
#include <thread>

using namespace pavlon;

namespace {

// One payment record for tax year 2026, with the same sums each time: two posted records of 10000
// cents give the 200.00 and two of 150 cents give the 3.00 that the totals test expects.
std::string Payment(qint64 billNo, const std::string& sbl) {
  return BuildPaymentRecord({2026, billNo, Decimal::FromCents(10000), 'Y', Decimal::FromCents(10000),
                             Decimal::FromCents(150), "20260302", sbl});
}

// A shell connected to an extract of its own, with three bills and a payment file
// that pays two of them and names one that is not there.
struct PostingDesk {
  // The payment file lists the missing bill 999 between bills 1 and 2, so one run meets one
  // not-found record part-way through. The file is written before the window is built, and the
  // connection is made only afterwards.
  PostingDesk() {
    extract.Insert({{"Bill_No", "1"}, {"SblPrt", "S1"}, {"DescCode", "Y1"}});
    extract.Insert({{"Bill_No", "2"}, {"SblPrt", "S2"}, {"DescCode", "Y1"}});
    extract.Insert({{"Bill_No", "3"}, {"SblPrt", "S3"}, {"DescCode", "Y1"}});
    payments = extract.Folder().PavlonFile(QStringLiteral("TCWEBFMA"));
    // Three records in one file: two match bills in the extract and one matches nothing.
    test::WriteAll(payments, QByteArray::fromStdString(Payment(1, "S1") + Payment(999, "NONE") + Payment(2, "S2")));
    window = std::make_unique<StandardShellWindow>(extract.Folder(), platform);
    window->Context().oConn = std::make_unique<DatabaseConnection>();
    // Set only when Connect reports an empty error message; each test checks it before going
    // further.
    connected = window->Context().oConn->Connect(extract.ConnectionString()).Error().message.isEmpty();
  }
  // Every bill's payment and schedule columns, to compare two extracts.
  QStringList Table() const {
    QStringList cells;
    for (long long bill : {1, 2, 3})
      for (const char* column : {"Paid_Flag", "Paid_Date", "Post_Date", "TotalTax", "CashAmt", "Penalty", "Credit",
                                 "Teller", "BalDue", "PayDue1", "PayDue2", "DueDate", "DueDate1", "DueDate2"})
        cells << QString::fromStdString(extract.Text(bill, column));
    return cells;
  }
  // Report files in the Pavlon folder's Reports directory whose names match the wildcard pattern.
  QStringList Reports(const QString& pattern) const {
    return QDir(extract.Folder().PavlonDir() + "/Reports").entryList({pattern}, QDir::Files);
  }

  // Members are built in the order they are declared, so extract and platform exist before the
  // constructor makes the window, and the window is destroyed before either of them.
  test::TestExtract extract;
  test::TestPlatform platform;
  std::unique_ptr<StandardShellWindow> window;
  QString payments;
  bool connected = false;
};

}  // namespace

// Most slots build a shell over an empty program folder; the posting slots use a PostingDesk with
// a real extract and a platform of their own.
class ShellWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  test::TestPlatform platform_;

  // Looks only in the File menu and returns null when no item carries the id.
  QAction* ActionWithId(StandardShellWindow& window, int id) {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == id) return action;
    return nullptr;
  }

 private slots:
  // Fifteen rows in menu order, matching the fifteen actions the test expects; a separator row has
  // id 0 and no other data.
  void menuItemsMatchTheCommandTable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("open") << "&Open...\tCtrl+O" << 32001 << "FileOpen"
                          << "Open a file"
                          << "Open File"
                          << "Ctrl+O";
    QTest::newRow("sep1") << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("delete") << "Delete Payment" << 8671 << "DeletePaymnt"
                            << ""
                            << "Delete"
                            << "";
    QTest::newRow("quote") << "Payoff Quote..." << 8672 << "QuotePayoff"
                           << "Quote the amount due on a date"
                           << "Payoff Quote"
                           << "";
    QTest::newRow("bills") << "Bills..." << 8681 << "BillsRoll"
                           << "Every bill with its amount due on a date"
                           << "Bills"
                           << "";
    QTest::newRow("sep2") << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("setup") << "Set Up" << 8673 << "SetUpParams"
                           << ""
                           << "Set Up"
                           << "";
    QTest::newRow("datasource") << "Data Source..." << 8674 << "DataSource"
                                << "Connect to another database"
                                << "Data Source"
                                << "";
    QTest::newRow("sep3") << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("upload") << "UpLoad to Web" << 8675 << "UpLoadFile"
                            << "UpLoad File to Orvelco"
                            << "UpLoad to Web"
                            << "";
    QTest::newRow("sep4") << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("newyear") << "Start New Year" << 8677 << "StartNewYear"
                             << ""
                             << "New Year"
                             << "";
    QTest::newRow("sep5") << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("exit") << "E&xit\tAlt+F4" << 8679 << "FileExit"
                          << "End of application"
                          << "Close File"
                          << "Alt+F4";
    QTest::newRow("about") << "&About..." << 8680 << "HelpAbout"
                           << "About application"
                           << "About"
                           << "";
  }

  // Every row also checks that there is only a File menu and that it has fifteen items.
  void menuItemsMatchTheCommandTable() {
    QFETCH(QString, text);
    QFETCH(int, id);
    QFETCH(QString, command);
    QFETCH(QString, hint);
    QFETCH(QString, toolTip);
    QFETCH(QString, shortcut);
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    QCOMPARE(window.menuBar()->actions().size(), 1);
    QCOMPARE(window.menuBar()->actions().first()->text(), QStringLiteral("&File"));
    const QList<QAction*> items = window.Menu()->FileMenu()->actions();
    QCOMPARE(items.size(), 15);
    // The data tag picks the position: "about" is item 14, and any other tag is its place in the
    // list, so "quote" is item 3.
    const int row = QTest::currentDataTag() == QByteArray("about") ? 14 : [&] {
      static const QList<QByteArray> tags = {"open",       "sep1", "delete", "quote", "bills",   "sep2", "setup",
                                             "datasource", "sep3", "upload", "sep4",  "newyear", "sep5", "exit"};
      return static_cast<int>(tags.indexOf(QTest::currentDataTag()));
    }();
    QAction* item = items.at(row);
    // Only the separator's kind is checked; its text and properties are not.
    if (id == 0) {
      QVERIFY(item->isSeparator());
      return;
    }
    QCOMPARE(item->text(), text);
    QCOMPARE(item->property("menuId").toInt(), id);
    QCOMPARE(item->property("command").toString(), command);
    QCOMPARE(item->statusTip(), hint);
    QCOMPARE(item->toolTip(), toolTip);
    // Only Open and Exit carry a real shortcut ("Ctrl+O" and "Alt+F4"); every other row expects an
    // empty string.
    QCOMPARE(item->shortcut().toString(), shortcut);
  }

  // Each toolbar action is listed by its tooltip, with a separator shown as "|"; Payoff Quote and
  // Data Source have no button.
  void toolbarHasTheButtonsAndGapsInOrder() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    QStringList buttons;
    for (QAction* action : window.Menu()->ToolBar()->actions())
      buttons << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
    QCOMPARE(buttons, (QStringList{"Open File", "|", "Delete", "Bills", "|", "Set Up", "|", "UpLoad to Web", "|",
                                   "New Year", "Close File", "About"}));
  }

  // A clerk's screen may be 1024x768. The shell filling it (less a window manager's title bar)
  // holds each of its windows whole, lists scrolling where they are wider, and the About box
  // fits the screen as well.
  void everyWindowAndDialogFitsA1024x768Screen() {
    // The desk gives the posting windows a real extract, so windows that need a connection open
    // with data rather than failing.
    PostingDesk desk;
    QVERIFY(desk.connected);
    // What a window manager's frame takes of the screen: its borders and title bar.
    const QSize screen(1024 - 8, 768 - 32);
    // The shell's own smallest size must fit the 1016x736 that is left of the screen.
    const QSize shellMinimum = desk.window->minimumSizeHint();
    QVERIFY2(shellMinimum.width() <= screen.width() && shellMinimum.height() <= screen.height(),
             qPrintable(QStringLiteral("the shell needs %1x%2").arg(shellMinimum.width()).arg(shellMinimum.height())));
    desk.window->resize(screen);
    desk.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk.window.get()));
    // Sub-windows must fit the MDI viewport, not the whole screen.
    const QSize room = desk.window->MdiArea()->viewport()->size();
    for (const char* command :
         {"DeletePaymnt", "QuotePayoff", "BillsRoll", "SetUpParams", "UpLoadFile", "StartNewYear"}) {
      desk.window->RunCommand(QString::fromLatin1(command));
      // The newest frame by creation order is the one the command just opened.
      QMdiSubWindow* frame = desk.window->MdiArea()->subWindowList(QMdiArea::CreationOrder).last();
      // A frame sized below its minimum is counted at that minimum, since the layout will not let
      // it shrink further.
      const QSize shown = frame->size().expandedTo(frame->minimumSizeHint());
      QVERIFY2(shown.width() <= room.width() && shown.height() <= room.height(),
               qPrintable(QStringLiteral("%1 is %2x%3 in %4x%5")
                              .arg(QString::fromLatin1(command))
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(room.width())
                              .arg(room.height())));
      // Only visible direct children are checked; each must lie wholly inside the widget's
      // rectangle.
      for (const QWidget* control : frame->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!control->isVisible() || frame->widget()->rect().contains(control->geometry()),
                 qPrintable(QStringLiteral("%1 is cut off in %2").arg(control->objectName(), command)));
      // Each frame is closed before the next command runs.
      frame->close();
    }
    // The About box is built directly and checked by its size hint against the screen, not against
    // the MDI area.
    HelpAbout about(desk.window->Context(), desk.window.get());
    const QSize aboutSize = about.sizeHint();
    QVERIFY2(aboutSize.width() <= screen.width() && aboutSize.height() <= screen.height(),
             qPrintable(QStringLiteral("About is %1x%2").arg(aboutSize.width()).arg(aboutSize.height())));
  }

  void windowFurniture() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    QCOMPARE(window.windowTitle(), QStringLiteral("Orvel Pavlon Application build 15"));
    QVERIFY(!window.windowIcon().isNull());
    // The clock is found by its object name in the status bar and must already show text when the
    // window opens.
    auto* clock = window.statusBar()->findChild<QLabel*>(QStringLiteral("clock"));
    QVERIFY(clock);
    QVERIFY(!clock->text().isEmpty());
  }

  void commandsRouteByNameAndExitEndsTheWindow() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    // The window is shown first, so that being hidden afterwards says something about FileExit.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ran(&window, &StandardShellWindow::CommandRan);
    // 8679 is Exit in the command table; its command name arrives as the first argument of
    // CommandRan.
    ActionWithId(window, 8679)->trigger();
    QCOMPARE(ran.size(), 1);
    QCOMPARE(ran.first().first().toString(), QStringLiteral("FileExit"));
    QVERIFY(!window.isVisible());
  }

  void altF4RunsFileExit() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ran(&window, &StandardShellWindow::CommandRan);
    // Alt+F4 is sent to the window itself and reaches Exit through that item's shortcut.
    QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
    QCOMPARE(ran.size(), 1);
    QCOMPARE(ran.first().first().toString(), QStringLiteral("FileExit"));
  }

  // A slip in the menu table would make its item do nothing at all.
  void everyMenuRowNamesASlotOfTheShell() {
    // The command names come from the table the shell builds its menu from, plus the About item.
    QStringList rows;
    for (const MenuItemSpec& item : kEmptyShellMenuItems) rows << QString::fromLatin1(item.command);
    rows << QString::fromLatin1(kAboutItem.command);
    for (const QString& command : rows) {
      // Separators name nothing; HelpAbout is a dialog RunCommand opens itself.
      if (command.isEmpty() || command == QLatin1String("HelpAbout")) continue;
      // A command maps to a slot with no arguments, for example "BillsRoll" to "BillsRoll()".
      const QByteArray signature = command.toLatin1() + "()";
      QVERIFY2(StandardShellWindow::staticMetaObject.indexOfSlot(signature.constData()) >= 0,
               qPrintable(QStringLiteral("no slot %1").arg(command)));
    }
  }

  void misspeltCommandIsReportedByName() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    // The expected warning is declared before the call, so QtTest swallows it; if it is never
    // emitted the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no slot for the command \"FileOpn\"")));
    window.RunCommand(QStringLiteral("FileOpn"));
    QCOMPARE(platform_.messages.size(), size_t(1));
    QCOMPARE(platform_.messages[0].caption, QStringLiteral("Unknown command"));
    QVERIFY2(platform_.messages[0].text.contains(QStringLiteral("\"FileOpn\"")),
             qPrintable(platform_.messages[0].text));
    // A misspelt command must not fall through to opening a file.
    QVERIFY(platform_.openFileRequests.empty());
    // platform_ is shared by every slot, and later slots expect an empty message list.
    platform_.messages.clear();
  }

  void cancellingTheOpenDialogStartsNoImport() {
    QTemporaryDir lookIn;
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    window.Context().settings.lookInFolder = lookIn.path();
    // A nullopt answer plays the clerk cancelling the file dialog.
    platform_.fileAnswers.push_back(std::nullopt);
    ActionWithId(window, 32001)->trigger();
    QCOMPARE(platform_.openFileRequests.size(), size_t(1));
    // A request is recorded as four strings: caption, filter, starting folder and preselected
    // name; an existing look-in folder is offered as it stands.
    QCOMPARE(
        platform_.openFileRequests[0],
        (QStringList{"Locate file- TCWEBFMA to apply", "Payment files (TCWEBFMA*);;All files (*)", lookIn.path(), ""}));
    QVERIFY(platform_.messages.empty());
    QVERIFY(platform_.statuses.isEmpty());
    // Cleared for the same reason as the messages: later slots count requests from zero.
    platform_.openFileRequests.clear();
  }

  // The web site's file has no extension: the dialog must show it, start where it is kept
  // and have it selected, so that the clerk only presses Open.
  void fileOpenStartsInThePavlonFolderWithThePaymentFileSelected_data() {
    // Of TCWEBFMA, TCWEBFMA.old and SQL.Ini only the exact name is preselected, in either case;
    // with none present nothing is selected, and a look-in folder that is empty or missing gives
    // way to the Pavlon folder.
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("selected");
    QTest::newRow("present") << "" << QStringList{"TCWEBFMA", "TCWEBFMA.old", "SQL.Ini"} << "TCWEBFMA";
    QTest::newRow("lower case") << "" << QStringList{"tcwebfma"} << "tcwebfma";
    QTest::newRow("absent") << "" << QStringList{"TCWEBFMA.old"} << "";
    QTest::newRow("no such look-in folder") << "/no/such/folder" << QStringList{"TCWEBFMA"} << "TCWEBFMA";
  }

  void fileOpenStartsInThePavlonFolderWithThePaymentFileSelected() {
    QFETCH(QString, lookIn);
    QFETCH(QStringList, files);
    QFETCH(QString, selected);
    // A home for each row, so files written for one row are never seen by the next.
    QTemporaryDir home;
    const ProgramFolder folder(home.path());
    QVERIFY(folder.EnsurePavlonDir());
    for (const QString& name : files) QVERIFY(test::WriteAll(folder.PavlonDir() + u'/' + name, "x"));
    StandardShellWindow window(folder, platform_);
    window.Context().settings.lookInFolder = lookIn;
    // The dialog is cancelled, so only the request is checked and no posting starts.
    platform_.fileAnswers.push_back(std::nullopt);
    window.FileOpen();
    QCOMPARE(platform_.openFileRequests.size(), size_t(1));
    const QStringList request = platform_.openFileRequests[0];
    platform_.openFileRequests.clear();
    QCOMPARE(request.at(1), QStringLiteral("Payment files (TCWEBFMA*);;All files (*)"));
    QCOMPARE(request.at(2), folder.PavlonDir());
    QCOMPARE(request.at(3), selected);
  }

  // The clerk sees one not-found box, then the totals in a fixed-pitch font with the counts
  // and the report's path; the report is on disk; the same file again asks first.
  void postingWritesItsReportAndAFilePostedBeforeAsksFirst() {
    PostingDesk desk;
    QVERIFY(desk.connected);
    // DoOpenFile is given the path directly, skipping the dialog.
    desk.window->DoOpenFile(desk.payments);
    QCOMPARE(desk.platform.messages.size(), size_t(2));
    // The first box is the not-found one, raised for bill 999, with offeredSilence set.
    QVERIFY(desk.platform.messages[0].offeredSilence);
    const auto& totals = desk.platform.messages[1];
    QCOMPARE(totals.caption, QStringLiteral("Orvel Load Totals "));
    QVERIFY(totals.fixedPitch);
    QCOMPARE(totals.icon, MessageIcon::Question);
    // Lines end in "\n\r", and the amounts are right-aligned in fixed columns, which is why the
    // box is fixed-pitch.
    QVERIFY2(totals.text.startsWith("Tax Bill Amt           200.00\n\rPenalty Amt              3.00\n\r"),
             qPrintable(totals.text));
    for (const char* line :
         {"Records read                3\n\r", "Posted                      2\n\r", "Not paid                    0\n\r",
          "Not found                   1\n\r", "Not posted                  0\n\r"})
      QVERIFY2(totals.text.contains(QLatin1String(line)), line);
    // Exactly one CSV report after one run, named under "posting-*.csv".
    const QStringList csv = desk.Reports("posting-*.csv");
    QCOMPARE(csv.size(), 1);
    const QString csvPath = desk.extract.Folder().PavlonDir() + "/Reports/" + csv[0];
    // The totals end with the full path of that CSV report.
    QVERIFY2(totals.text.endsWith("Report: " + csvPath + "\n\r"), qPrintable(totals.text));
    // The CSV must hold exactly four CRLF line ends.
    QCOMPARE(QString(test::ReadAll(csvPath)).count("\r\n"), 4);
    // A PDF with the same base name sits beside the CSV, and its bytes begin with "%PDF".
    QVERIFY(test::ReadAll(QString(csvPath).replace(".csv", ".pdf")).startsWith("%PDF"));
    QCOMPARE(desk.extract.Text(1, "Paid_Flag"), std::string("P"));
    QCOMPARE(desk.window->MdiArea()->subWindowList().size(), 1);  // the upload window follows

    desk.window->DoOpenFile(desk.payments);
    // The second run of the same file asks one question first, naming the file and when it was
    // posted.
    QCOMPARE(desk.platform.questions.size(), size_t(1));
    QVERIFY2(desk.platform.questions[0].text.startsWith(desk.payments + " was posted on "),
             qPrintable(desk.platform.questions[0].text));
    QVERIFY(desk.platform.questions[0].text.endsWith(". Post it again?"));
    QCOMPARE(desk.platform.messages.size(), size_t(2));  // No, the default: nothing ran
    // Nothing ran, so there is still only one report.
    QCOMPARE(desk.Reports("posting-*.csv").size(), 1);
  }

  // The not-found box comes once the batch is committed: while it is up another clerk can write
  // the bills the run posted. Cancel, clicked then, ends the run with no box after it; the posted
  // records stay, and posting the file again ends where one clean run ends.
  void aRecordsBoxHoldsNoLockAndCancelEndsTheRunAtOnce() {
    PostingDesk desk;
    QVERIFY(desk.connected);
    // Records what became of the other clerk's write: "wrote" on success, or the database error's
    // text.
    std::string otherClerk = "not tried";
    // The hook runs while the not-found box is up; an UPDATE of bill 2 from outside succeeds only
    // if the run holds no write lock at that point.
    desk.platform.onMessage = [&desk, &otherClerk](const test::TestPlatform::Message& message) {
      if (!message.caption.startsWith("Did NOT find")) return;
      try {
        desk.extract.Exec("UPDATE ARLMYR SET Teller = 'B2' WHERE Bill_No = 2");
        otherClerk = "wrote";
      } catch (const std::runtime_error& error) {
        otherClerk = error.what();
      }
      // Emitting canceled() stands for the clerk pressing Cancel on the progress dialog while the
      // box is up.
      auto* progress = desk.window->findChild<QProgressDialog*>();
      QVERIFY(progress && progress->isVisible());
      emit progress->canceled();
    };
    desk.window->DoOpenFile(desk.payments);
    QCOMPARE(otherClerk, std::string("wrote"));
    QCOMPARE(desk.extract.Text(2, "Teller"), std::string("B2"));
    // Only two boxes: the not-found box and the cancel notice, with no totals after it.
    QCOMPARE(desk.platform.messages.size(), size_t(2));
    const auto& cancelled = desk.platform.messages[1];
    QCOMPARE(cancelled.caption, "Posting of " + desk.payments + " cancelled");
    QVERIFY2(cancelled.text.startsWith("All 3 records read were posted;"), qPrintable(cancelled.text));
    QCOMPARE(desk.extract.Text(1, "Paid_Flag"), std::string("P"));
    QVERIFY(desk.window->MdiArea()->subWindowList().isEmpty());
    // The posted-files log holds no finished entry for this file's fingerprint, which is why the
    // rerun below asks nothing.
    QVERIFY(!PostedFilesLog(desk.extract.Folder()).LastFinished(ReadPaymentFileFacts(desk.payments, {}).fingerprint));

    // The hook is removed so that the rerun's not-found box does not cancel it as well.
    desk.platform.onMessage = nullptr;
    desk.window->DoOpenFile(desk.payments);
    QVERIFY2(desk.platform.questions.empty(), "a cancelled run is not a posting");
    QCOMPARE(desk.platform.messages.back().caption, QStringLiteral("Orvel Load Totals "));
    // A second desk with its own extract is posted once without interruption, as the reference.
    PostingDesk clean;
    QVERIFY(clean.connected);
    clean.window->DoOpenFile(clean.payments);
    // All 42 cells, Teller included, must match the single clean run.
    QCOMPARE(desk.Table(), clean.Table());
    QCOMPARE(desk.extract.Text(2, "Paid_Flag"), std::string("P"));
  }

  // Close File while a posting runs asks first: No keeps everything going, Yes stops the run
  // (what it had not committed is rolled back) and closes the window. Without work, it closes unasked.
  void closeFileWhileAPostingRunsAsksFirst() {
    PostingDesk desk;
    QVERIFY(desk.connected);
    // Shown, so that FileExit's hiding of the window can be seen.
    desk.window->show();
    bool visibleAfterNo = false;
    // Both Close File attempts happen inside the not-found box, while the run is still going:
    // first answered No, then Yes.
    desk.platform.onMessage = [&](const test::TestPlatform::Message& message) {
      if (!message.caption.startsWith("Did NOT find")) return;
      desk.platform.yesNoAnswers = {false};
      desk.window->FileExit();
      // Read between the two attempts: after No the window must still be up.
      visibleAfterNo = desk.window->isVisible();
      desk.platform.yesNoAnswers = {true};
      desk.window->FileExit();
    };
    desk.window->DoOpenFile(desk.payments);
    QVERIFY(visibleAfterNo);
    QCOMPARE(desk.platform.questions.size(), size_t(2));
    QCOMPARE(desk.platform.questions[0].caption, QStringLiteral("Close File"));
    QVERIFY2(desk.platform.questions[0].text.startsWith("Posting TCWEBFMA is still running. Quit anyway?"),
             qPrintable(desk.platform.questions[0].text));
    QVERIFY(!desk.window->isVisible());
    // Yes stops the run, which ends with the same cancel notice as pressing Cancel.
    QCOMPARE(desk.platform.messages.back().caption, "Posting of " + desk.payments + " cancelled");

    desk.window->show();
    // With no posting running, Close File asks nothing, so the question count stays at two.
    desk.window->FileExit();
    QCOMPARE(desk.platform.questions.size(), size_t(2));
    QVERIFY(!desk.window->isVisible());
  }

  // A message at start-up (a data source that failed) is never hidden under the splash.
  void theSplashMakesWayForTheFirstMessage() {
    QPointer<SplashScreen> splash = new SplashScreen();
    // Shown with Show(0) and handed to the platform before any message is raised.
    splash->Show(0);
    QVERIFY(splash->isVisible());
    QtPlatform platform;
    platform.SetSplash(splash);
    bool splashVisibleUnderTheBox = true;
    // The zero-delay timer runs inside the message box's own event loop: it records whether the
    // splash is still showing and closes the box, so that ShowMessage returns.
    QTimer::singleShot(0, [&] {
      splashVisibleUnderTheBox = splash && splash->isVisible();
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    platform.ShowMessage(QStringLiteral("Pavlon"), QStringLiteral("The server is not answering."),
                         MessageIcon::Exclamation);
    // The splash must already be gone, or at least hidden, while the box is up.
    QVERIFY(!splashVisibleUnderTheBox);
    // QPointer turns null if the splash deleted itself, so this delete is harmless either way.
    delete splash;
  }

  // A notice of a slow statement comes from the thread that watches it: the status bar is
  // changed by the GUI thread, when it gets to it, never by the watcher.
  void aStatusFromAnotherThreadReachesTheStatusBarThroughTheGuiThread() {
    QMainWindow window;
    QtPlatform platform;
    platform.SetOwner(&window);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    // The watcher thread raises the notice and ends before the GUI thread has run any events.
    std::thread watcher([&platform] { platform.ShowNotice(QStringLiteral("waiting for the database")); });
    watcher.join();
    // Still "Ready" after join: the watcher did not touch the status bar itself.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
    // QTRY_COMPARE keeps the event loop turning until the queued update lands.
    QTRY_COMPARE(window.statusBar()->currentMessage(), QStringLiteral("waiting for the database"));
  }

  // The data-source prompt offers the given sources first, each shown without its password,
  // and gives back the one chosen as it is, password and all.
  void theDataSourcePromptOffersTheSourceInUseFirst() {
    // A connection string holding a password, to check that the prompt hides it but still returns
    // it.
    const QString server =
        QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=db.office.lan;Database=pavlon;PWD=s3cret");
    DataSourceChoices choices;
    choices.sources = {server, QStringLiteral("DSN=Archive")};
    choices.defaultConnectionString = QStringLiteral("DRIVER=SQLite3;DATABASE=/x/TaxInfoVellmark.mdb");
    choices.dataSourceNames = {QStringLiteral("Archive"), QStringLiteral("Training")};
    choices.problem = QStringLiteral("The server db.office.lan refused the database pavlon: it does not exist.");
    QStringList offered;
    QString problemShown;
    // Inside the dialog's loop: read every item of the "dataSources" combo, find the label
    // carrying the problem text, then accept whatever item is current.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (auto* sources = dialog->findChild<QComboBox*>(QStringLiteral("dataSources")))
        for (int i = 0; i < sources->count(); ++i) offered << sources->itemText(i);
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains(QLatin1String("refused"))) problemShown = label->text();
      dialog->accept();
    });
    QtPlatform platform;
    const std::optional<QString> chosen = platform.ChooseDataSource(choices);
    // Order offered: the given sources, then the default connection string, then the DSN names;
    // the first source appears in its ShownDataSource form.
    QCOMPARE(offered, (QStringList{ShownDataSource(server), "DSN=Archive", choices.defaultConnectionString, "Archive",
                                   "Training"}));
    QVERIFY(!offered.join(' ').contains("s3cret"));
    QCOMPARE(problemShown, choices.problem);
    // Accepting with the first item current gives back the full string, password included.
    QCOMPARE(chosen, std::optional<QString>(server));
  }

  void splashShowsItsTextOnTopAndGoesAfterThreeSeconds() {
    QPointer<SplashScreen> splash = new SplashScreen();
    // The text label is looked up by its control id and must be a QLabel.
    auto* text = qobject_cast<QLabel*>(splash->Control(SplashScreen::kTextId));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Orvel co., Inc. Application"));
    QVERIFY(text->font().bold());
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QElapsedTimer clock;
    clock.start();
    splash->Show(0);
    QVERIFY(splash->isVisible());
    // At 2.5 seconds the splash must still be showing.
    QTest::qWait(2500);
    QVERIFY2(splash && splash->isVisible(), "still up before three seconds");
    // Within two more seconds it must be hidden or deleted; QPointer makes deletion count as gone.
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull() || !splash->isVisible(), 2000);
    // The elapsed time since Show must reach SplashScreen::kLifetimeMs, so it did not leave early.
    QVERIFY(clock.elapsed() >= SplashScreen::kLifetimeMs);
  }
};

QTEST_MAIN(ShellWindowTest)
#include "shell_window_test.moc"
