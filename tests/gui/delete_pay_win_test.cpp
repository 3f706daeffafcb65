// The delete-payment window offscreen: opened from the shell's menu over a real SQLite extract.
#include "gui/delete_pay_win.h"
#include "gui/bill_list.h"
#include "gui/main_menu.h"
#include "gui/my_ftp_new_yr_win.h"
#include "gui/standard_shell_window.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace pavlon;

namespace {

// A port on 127.0.0.1 that nothing listens on: a connection there is refused at once.
quint16 ClosedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

// A shell connected to a fresh extract, shown offscreen.
struct Shell {
  // The member order below matters: extract and platform are declared before window, so both exist
  // before the window's constructor receives extract.Folder() and platform.
  Shell() : window(extract.Folder(), platform) {
    // The context's connection is replaced with a new one to this extract. The error message is
    // kept rather than checked here, so each test decides whether an unconnected shell should fail
    // it; an empty message means the connection was made.
    window.Context().oConn = std::make_unique<DatabaseConnection>();
    connectError = window.Context().oConn->Connect(extract.ConnectionString()).Error().message;
    window.show();
  }

  // Triggers every file-menu action whose menuId property is 8671, then takes the newest subwindow
  // in creation order. Each call opens a separate window, as severalWindowsKeepTheirOwnLists
  // relies on. The result is null if no subwindow exists or the newest one's widget is not a
  // DeletePayWin.
  DeletePayWin* OpenFromMenu() {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == 8671) action->trigger();
    const QList<QMdiSubWindow*> frames = window.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return frames.isEmpty() ? nullptr : qobject_cast<DeletePayWin*>(frames.last()->widget());
  }

  test::TestExtract extract;
  test::TestPlatform platform;
  StandardShellWindow window;
  QString connectError;
};

void Insert(const test::TestExtract& extract, const char* billNo, const char* sbl, const char* paidDate,
            const char* totalTax) {
  // A paid date of two blanks marks an unpaid bill. Paid_Flag and Teller then get a single blank
  // instead of "P" and "LC". Post_Date copies the paid date and CashAmt copies the tax.
  const bool paid = std::string(paidDate) != "  ";
  extract.Insert({{"Bill_No", billNo},
                  {"SblPrt", sbl},
                  {"DescCode", "Y1"},
                  {"Paid_Date", paidDate},
                  {"Post_Date", paidDate},
                  {"TotalTax", totalTax},
                  {"CashAmt", totalTax},
                  {"Paid_Flag", paid ? "P" : " "},
                  {"Teller", paid ? "LC" : " "},
                  {"Own1", std::string("Owner of ") + billNo}});
}

// Two paid bills and an unpaid one on one parcel, and a paid bill elsewhere.
void InsertParcels(const test::TestExtract& extract) {
  // Bills are inserted out of bill-number order (30, 10, 15) so the tests can show that a search
  // lists them sorted: 10, 15, 30. Bill 20 lies on another parcel and is found only by its number.
  Insert(extract, "30", "12.34-1-5", "02/10/2026", "101.00");
  Insert(extract, "10", "12.34-1-5", "01/15/2026", "100.00");
  Insert(extract, "15", "12.34-1-5", "  ", "0.00");
  Insert(extract, "20", "7.00-2-1", "01/20/2026", "100.00");
}

QStringList Column(const BillList& list, int column) {
  // Reads the display text of one column for every row of the list's model, so a whole column
  // compares in one step. Column 0 is the bill number, 4 the date paid and 5 the amount paid,
  // following the headings checked below.
  QStringList values;
  for (int row = 0; row < list.Model().rowCount(); ++row)
    values << list.Model().data(list.Model().index(row, column)).toString();
  return values;
}

// The press goes through the mouse, so a disabled button ignores it; tests that must bypass the
// button's state call OnDelete directly.
void Click(DeletePayWin* win, int id) { QTest::mouseClick(win->Button(id), Qt::LeftButton); }

// A single blank stands for an empty field. Both fields are set before Search is pressed, because
// the search reads both.
void Search(DeletePayWin* win, const QString& billNo, const QString& sbl) {
  win->BillNumberText(billNo);
  win->SblText(sbl);
  Click(win, DeletePayWin::kSearchId);
}

void SelectRow(BillList* list, int row) {
  // Clicks the centre of the row's cell in column 1 inside the viewport, so the selection and the
  // list's current bill change through the view's own mouse handling, as a user's click would.
  QTableView* browser = list->Browser();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->visualRect(list->Model().index(row, 1)).center());
}

bool DeleteEnabled(DeletePayWin* win) { return win->Button(DeletePayWin::kDeleteId)->isEnabled(); }

}  // namespace

class DeletePayWinTest : public QObject {
  Q_OBJECT

 private slots:
  // Each control is checked against its template rectangle converted to pixels by the window's
  // Units. Its text is checked as well, read through whichever of label, edit or button the
  // control turns out to be.
  void theWindowIsBuiltFromItsTemplate() {
    Shell shell;
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QCOMPARE(win->windowTitle(), QStringLiteral("Delete Payment"));
    struct Expected {
      int id;
      const char* text;
      DialogRect rect;
    };
    // clang-format off
    const std::vector<Expected> controls = {
        {100, "Select Parcel to Delete Payment", {4, 7, 124, 15}}, {101, "Enter Bill #", {16, 30, 64, 12}},
        {102, " ", {88, 29, 68, 12}},  // PostInit blanks the bill edit
        {103, "OR", {16, 48, 64, 12}},     {104, "", {87, 66, 69, 12}},
        {105, "Enter SBL", {20, 67, 60, 12}}, {106, "Search", {16, 88, 64, 12}},
        {107, "", {180, 14, 408, 148}},    {108, "Delete Payment", {372, 170, 72, 18}},
    };
    // clang-format on
    for (const Expected& c : controls) {
      QWidget* control = win->Control(c.id);
      QVERIFY2(control, qPrintable(QString::number(c.id)));
      const QRect templateRect = win->Units().ToPixels(c.rect);
      if (c.id == 100) {
        // The 12-point title keeps its place and grows to its text rather than being cut off.
        QCOMPARE(control->geometry().topLeft(), templateRect.topLeft());
        QCOMPARE(control->height(), templateRect.height());
        QVERIFY(control->width() >= std::max(templateRect.width(), control->sizeHint().width()));
      } else if (c.id == DeletePayWin::kListAreaId) {
        // The window is cut to fit a 1024x768 screen; the list keeps its place and its margin to the edge.
        const int drawnWidth = win->Units().Horizontal(614);
        const int cutOff = std::max(0, drawnWidth - kLargestTemplateBox.width());
        QCOMPARE(win->sizeHint().width(), drawnWidth - cutOff);
        QCOMPARE(control->geometry(), templateRect.adjusted(0, 0, -cutOff, 0));
      } else {
        QCOMPARE(control->geometry(), templateRect);
      }
      // The list area is none of the three widget kinds, so its text stays empty and matches its
      // "" entry.
      QString text;
      if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
      if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
      if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
      QCOMPARE(text, QString::fromLatin1(c.text));
    }
    QWidget* title = win->Control(DeletePayWin::kTitleId);
    QCOMPARE(title->font().family(), QStringLiteral("Microsoft Sans Serif"));
    QCOMPARE(title->font().pointSize(), 12);
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Only the horizontal alignment bits are compared, so whatever vertical alignment the labels
    // carry does not matter.
    QCOMPARE(qobject_cast<QLabel*>(win->Control(101))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(qobject_cast<QLabel*>(win->Control(103))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    QLineEdit* billNo = win->Edit(DeletePayWin::kBillNoId);
    // The edit is cleared first because it opens holding the single blank. Typing "12a-3" leaves
    // "123": the bill number edit drops letters and the dash. The SBL edit keeps dots and dashes
    // as typed.
    billNo->clear();
    QTest::keyClicks(billNo, QStringLiteral("12a-3"));
    QCOMPARE(billNo->text(), QStringLiteral("123"));
    QLineEdit* sbl = win->Edit(DeletePayWin::kSblId);
    QTest::keyClicks(sbl, QStringLiteral("12.34-1-5"));
    QCOMPARE(sbl->text(), QStringLiteral("12.34-1-5"));
  }

  void theListStartsEmptyWithItsHeadingsInBrowseView() {
    Shell shell;
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    BillList* list = win->List();
    // The list lives inside the template's list area, starts with no rows and has no current bill.
    // Its browser is read-only and selects whole rows.
    QVERIFY(win->Control(DeletePayWin::kListAreaId)->isAncestorOf(list));
    QCOMPARE(list->Model().rowCount(), 0);
    QVERIFY(!list->CurrentBill());
    QTableView* browser = list->Browser();
    QCOMPARE(browser->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(browser->selectionBehavior(), QAbstractItemView::SelectRows);
    const QStringList headings = {"Bill #", "SBL", "Addr No", "Addr Name", "Date Paid", "Amt Paid", "Owner"};
    // Widths are given in average character widths of the browser's font. For example, the Bill #
    // column's 11 characters at 7 pixels each must measure 77 pixels.
    const std::vector<int> widths = {11, 17, 10, 17, 12, 17, 18};
    const int charWidth = QFontMetrics(browser->font()).averageCharWidth();
    InsertParcels(shell.extract);
    // The headings and widths are checked twice, before any search and after one, so a search that
    // resets the model cannot lose them unnoticed.
    for (bool searched : {false, true}) {
      if (searched) Search(win, " ", "12.34-1-5");  // a new row set keeps the headings and widths
      for (int column = 0; column < headings.size(); ++column) {
        QCOMPARE(list->Model().headerData(column, Qt::Horizontal).toString(), headings[column]);
        QCOMPARE(browser->columnWidth(column), widths[static_cast<size_t>(column)] * charWidth);
      }
    }
    QVERIFY(shell.platform.messages.empty());
  }

  void searchSelectDeleteShowsTheRefreshedListAndTheMessage() {
    Shell shell;
    // This test needs the connection, so a failed connect stops it with the database's message.
    QVERIFY2(shell.connectError.isEmpty(), qPrintable(shell.connectError));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window));
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    BillList* list = win->List();

    // The blanks around the SBL are ignored. Unpaid bill 15 lists a two-blank date and 0.00.
    Search(win, " ", "  12.34-1-5 ");
    QCOMPARE(Column(*list, 0), (QStringList{"10", "15", "30"}));
    QCOMPARE(Column(*list, 4), (QStringList{"01/15/2026", "  ", "02/10/2026"}));
    QCOMPARE(Column(*list, 5), (QStringList{"100.00", "0.00", "101.00"}));
    QCOMPARE(list->CurrentBillNo(), qint64(10));  // the first listed is current right after a search
    // After a search both entry fields are reset to a single blank.
    QCOMPARE(win->BillNumberText(), QStringLiteral(" "));
    QCOMPARE(win->SblText(), QStringLiteral(" "));

    SelectRow(list, 2);
    QCOMPARE(list->CurrentBillNo(), qint64(30));
    // Queues a Yes for the next yes/no question. Without it the test platform answers No.
    shell.platform.yesNoAnswers.push_back(true);
    Click(win, DeletePayWin::kDeleteId);

    // The question quotes the amount, bill number, owner, SBL and paid date of the row as listed.
    // The result message is captioned with the SBL and the bill number.
    QCOMPARE(shell.platform.questions.size(), size_t(1));
    QCOMPARE(shell.platform.questions[0].caption, QStringLiteral("Delete Payment"));
    QCOMPARE(shell.platform.questions[0].text,
             QStringLiteral("Delete the payment of 101.00 for bill # 30, owner Owner of 30, SBL 12.34-1-5, paid "
                            "02/10/2026?"));
    QCOMPARE(shell.platform.messages.size(), size_t(1));
    QCOMPARE(shell.platform.messages[0].caption, QStringLiteral("12.34-1-5 Bill # 30"));
    QCOMPARE(shell.platform.messages[0].text, QStringLiteral("Payment on 02/10/2026 for 101.00 DELETED!"));
    QCOMPARE(shell.platform.messages[0].icon, MessageIcon::Exclamation);
    // The list is read again after the deletion. Bill 30 stays listed but now shows no paid date
    // and 0.00. In the extract only bill 30 loses its paid flag; bills 10 and 20 keep theirs. The
    // deletion is also written to DeletedPayments.csv in the program folder.
    QCOMPARE(Column(*list, 0), (QStringList{"10", "15", "30"}));
    QCOMPARE(Column(*list, 4), (QStringList{"01/15/2026", "  ", "  "}));
    QCOMPARE(Column(*list, 5), (QStringList{"100.00", "0.00", "0.00"}));
    QCOMPARE(shell.extract.Text(30, "Paid_Flag"), std::string(" "));
    QCOMPARE(shell.extract.Text(30, "PayDue2"), std::string("102.00"));
    QCOMPARE(shell.extract.Text(10, "Paid_Flag"), std::string("P"));
    QCOMPARE(shell.extract.Text(20, "Paid_Flag"), std::string("P"));
    QVERIFY(QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")));

    // The list came back with no line selected: a second press has no bill to act on.
    QVERIFY(!list->CurrentBill());
    QVERIFY(!DeleteEnabled(win));
    // Calling OnDelete directly bypasses the disabled button. It still neither asks nor tells, and
    // the paid count stays at 2 (bills 10 and 20).
    win->OnDelete();
    QCOMPARE(shell.platform.questions.size(), size_t(1));
    QCOMPARE(shell.platform.messages.size(), size_t(1));
    QCOMPARE(shell.extract.Count("Paid_Flag = 'P'"), 2LL);
  }

  void answeringNoLeavesEverythingAsItWas() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    Search(win, " ", "12.34-1-5");
    SelectRow(win->List(), 2);
    // The single question is answered No, so nothing is changed or written. The list keeps bill 30
    // current and Delete stays enabled.
    Click(win, DeletePayWin::kDeleteId);  // nobody answers Yes: No is the default
    QCOMPARE(shell.platform.questions.size(), size_t(1));
    QVERIFY(shell.platform.messages.empty());
    QCOMPARE(shell.extract.Text(30, "Paid_Flag"), std::string("P"));
    QCOMPARE(shell.extract.Text(30, "TotalTax"), std::string("101.00"));
    QVERIFY(shell.extract.IsNull(30, "BalDue"));
    QVERIFY(!QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")));
    QCOMPARE(win->List()->CurrentBillNo(), qint64(30));
    QVERIFY(DeleteEnabled(win));
  }

  void deletePaymentCanBePressedOnlyWithAPaidBillSelected() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    BillList* list = win->List();
    // The Delete button follows the current bill: enabled only while a paid bill is current, and
    // disabled before a search and after an empty result.
    QVERIFY2(!DeleteEnabled(win), "before any search");
    Search(win, " ", "12.34-1-5");  // 10 paid, 15 unpaid, 30 paid
    QVERIFY2(DeleteEnabled(win), "the first listed bill is paid");
    SelectRow(list, 1);
    QCOMPARE(list->CurrentBillNo(), qint64(15));
    QVERIFY2(!DeleteEnabled(win), "an unpaid bill");
    SelectRow(list, 2);
    QVERIFY2(DeleteEnabled(win), "a paid bill again");
    Search(win, "999", "no such parcel");
    QVERIFY2(!DeleteEnabled(win), "an empty list");

    // Pressed all the same (not through the button), an unpaid bill is refused, unasked, and named.
    Search(win, " ", "12.34-1-5");
    SelectRow(list, 1);
    // Unlike a click on the disabled button, OnDelete on an unpaid bill reports the refusal under
    // the parcel-and-bill caption, without asking a question.
    win->OnDelete();
    QVERIFY(shell.platform.questions.empty());
    QCOMPARE(shell.platform.Captions(), QStringList{"12.34-1-5 Bill # 15"});
    QCOMPARE(shell.platform.messages[0].text,
             QStringLiteral("Payment NOT deleted: bill 15 has no payment to delete: it is not marked paid."));
    QVERIFY(shell.extract.IsNull(15, "BalDue"));
    QVERIFY(!QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")));
  }

  void aBillChangedSinceTheSearchIsNotDeleted() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // The search uses the bill number alone, with the SBL left empty.
    Search(win, "20", "");
    // Meanwhile the bill number came to stand for next year's bill of the parcel.
    shell.extract.Exec("UPDATE ARLMYR SET TaxYr = '2027' WHERE Bill_No = 20");
    // Yes is queued so that only the check for a changed bill can stop the deletion. The refusal
    // leaves the flag, BalDue and the CSV file untouched.
    shell.platform.yesNoAnswers.push_back(true);
    Click(win, DeletePayWin::kDeleteId);
    QCOMPARE(shell.platform.messages.size(), size_t(1));
    QVERIFY2(shell.platform.messages[0].text.contains("bill 20 has changed since it was listed"),
             qPrintable(shell.platform.messages[0].text));
    QCOMPARE(shell.extract.Text(20, "Paid_Flag"), std::string("P"));
    QVERIFY(shell.extract.IsNull(20, "BalDue"));
    QVERIFY(!QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")));
  }

  // Another clerk deleted the payment first: the deletion here is refused, and the list shows
  // the bill as the database has it now, not as it was listed.
  void aRefusedDeletionReadsTheListAgain() {
    // Both windows list bill 30, and both queued answers are Yes. The other window deletes first,
    // and mine still shows the old paid date because it has not read the list again.
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* mine = shell.OpenFromMenu();
    DeletePayWin* otherClerks = shell.OpenFromMenu();
    QVERIFY(mine && otherClerks && mine != otherClerks);
    Search(mine, "30", "");
    Search(otherClerks, "30", "");
    shell.platform.yesNoAnswers = {true, true};
    Click(otherClerks, DeletePayWin::kDeleteId);
    QCOMPARE(shell.extract.Text(30, "Paid_Flag"), std::string(" "));
    QCOMPARE(Column(*mine->List(), 4), QStringList{"02/10/2026"});

    // The second deletion is refused, so its message lacks "DELETED". Mine's list is then read
    // again and shows bill 30 unpaid, which disables Delete.
    Click(mine, DeletePayWin::kDeleteId);
    QCOMPARE(shell.platform.messages.size(), size_t(2));
    QVERIFY2(!shell.platform.messages[1].text.contains("DELETED"), qPrintable(shell.platform.messages[1].text));
    QCOMPARE(Column(*mine->List(), 0), QStringList{"30"});
    QCOMPARE(Column(*mine->List(), 4), QStringList{"  "});
    QVERIFY(!DeleteEnabled(mine));
  }

  void aListIsClearedOnceItsConnectionIsGone() {
    struct Case {
      const char* name;
      std::function<void(Shell&)> changeConnection;
      // clearedAtOnce marks the cases where the shell tells its windows about the new connection.
      // In the third case nothing tells them, and the list is emptied only when Delete Payment
      // finds the connection changed.
      bool clearedAtOnce;  // else when Delete Payment is pressed
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"the shell connects to a data source anew",
         [](Shell& shell) {
           // Queues the answer the shell's data-source prompt receives when SetConnection runs.
           shell.platform.dataSourceAnswers.push_back(shell.extract.ConnectionString());
           QVERIFY(shell.window.SetConnection());
         },
         true},
        {"Start New Year reconnects, then its window closes",
         [](Shell& shell) {
           shell.platform.dataSourceAnswers.push_back(shell.extract.ConnectionString());
           // The transfer goes to a port with no listener and makes only one attempt, so the
           // download fails at once. The test still expects the shell to end up connected.
           shell.window.Transfer().port = ClosedPort();
           shell.window.Transfer().options.retry.attempts = 1;
           shell.window.Context().settings.webServer = QStringLiteral("127.0.0.1");
           for (QAction* action : shell.window.Menu()->FileMenu()->actions())
             if (action->property("menuId").toInt() == 8677) action->trigger();
           auto* newYear = qobject_cast<MyFTPNewYrWin*>(shell.window.MdiArea()->activeSubWindow()->widget());
           QVERIFY(newYear);
           shell.platform.yesNoAnswers.push_back(true);  // the new-year window asks before it replaces the extract
           QTest::mouseClick(newYear->Button(MyFTPwin::kSend), Qt::LeftButton);
           // The new-year window's question is cleared so that the later check for no question
           // concerns only Delete Payment.
           shell.platform.questions.clear();
           QVERIFY(shell.window.Context().oConn->IsConnected());
         },
         true},
        {"the connection is replaced behind the window's back",
         [](Shell& shell) {
           // Swapping oConn directly sends no notice to the open windows.
           auto fresh = std::make_unique<DatabaseConnection>();
           QVERIFY(fresh->Connect(shell.extract.ConnectionString()).Error().message.isEmpty());
           shell.window.Context().oConn = std::move(fresh);
         },
         false},
    };
    // clang-format on
    for (const Case& c : cases) {
      Shell shell;
      InsertParcels(shell.extract);
      DeletePayWin* win = shell.OpenFromMenu();
      QVERIFY(win);
      Search(win, " ", "12.34-1-5");
      QCOMPARE(win->List()->Model().rowCount(), 3);
      c.changeConnection(shell);
      // A QVERIFY inside the lambda only returns from the lambda, so the failure is caught here
      // and reported with the case's name.
      if (QTest::currentTestFailed()) QFAIL(c.name);
      QVERIFY2((win->List()->Model().rowCount() == 0) == c.clearedAtOnce, c.name);
      // Messages are cleared so only Delete Payment's own count. Yes is queued so that, had a
      // question been asked, a deletion would follow. The empty question list and the unchanged
      // count of 3 paid bills show that none did.
      shell.platform.messages.clear();
      shell.platform.yesNoAnswers.push_back(true);
      win->OnDelete();
      QVERIFY2(win->List()->Model().rowCount() == 0, c.name);
      QVERIFY2(!DeleteEnabled(win), c.name);
      QVERIFY2(shell.platform.questions.empty(), c.name);
      if (!c.clearedAtOnce) {
        QCOMPARE(shell.platform.messages.size(), size_t(1));
        QVERIFY2(shell.platform.messages[0].text.startsWith("The data source has changed since the list was read"),
                 qPrintable(shell.platform.messages[0].text));
      }
      QCOMPARE(shell.extract.Count("Paid_Flag = 'P'"), 3LL);
      QVERIFY2(!QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")), c.name);
    }
  }

  void deleteRightAfterASearchActsOnTheFirstListedBill() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // A bill number and an SBL together list bills matching either one: 10, 15, 20 and 30. Delete
    // acts on the first listed, bill 10, not on the typed bill 20.
    Search(win, "20", "12.34-1-5");
    QCOMPARE(Column(*win->List(), 0), (QStringList{"10", "15", "20", "30"}));
    shell.platform.yesNoAnswers.push_back(true);
    Click(win, DeletePayWin::kDeleteId);
    QCOMPARE(shell.platform.Captions(), QStringList{"12.34-1-5 Bill # 10"});
    QCOMPARE(shell.extract.Text(10, "Paid_Flag"), std::string(" "));
    QCOMPARE(shell.extract.Count("Paid_Flag = 'P'"), 2LL);
  }

  void deleteWithAnEmptyListTouchesNothing() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // Unlike OnDelete on an unpaid bill, the button with an empty list, before or after a search,
    // shows no message at all.
    Click(win, DeletePayWin::kDeleteId);  // before any search
    Search(win, "999", "no such parcel");
    QCOMPARE(win->List()->Model().rowCount(), 0);
    Click(win, DeletePayWin::kDeleteId);  // after a search that found nothing
    QVERIFY(shell.platform.messages.empty());
    QCOMPARE(shell.extract.Count("Paid_Flag = 'P'"), 3LL);
    QVERIFY(!QFile::exists(shell.extract.Folder().PavlonFile("DeletedPayments.csv")));
  }

  void severalWindowsKeepTheirOwnLists() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* first = shell.OpenFromMenu();
    DeletePayWin* second = shell.OpenFromMenu();
    QVERIFY(first && second && first != second);
    Search(first, "20", "");
    Search(second, " ", "12.34-1-5");
    QCOMPARE(Column(*first->List(), 0), QStringList{"20"});
    QCOMPARE(Column(*second->List(), 0), (QStringList{"10", "15", "30"}));
  }

  void aFailedSearchIsShownWithTheDatabasesMessageAndEmptiesTheList() {
    Shell shell;
    InsertParcels(shell.extract);
    DeletePayWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    Search(win, "20", "");
    QCOMPARE(win->List()->Model().rowCount(), 1);
    // Renaming the table makes the next search fail in the database. The message must carry the
    // database's own text naming the table, and the rows of the earlier search must be gone.
    shell.extract.Exec("ALTER TABLE ARLMYR RENAME TO ARLMYR_Gone");
    Search(win, "20", "");
    QCOMPARE(shell.platform.messages.size(), size_t(1));
    QVERIFY2(shell.platform.messages[0].text.startsWith("Cannot search the bills: "),
             qPrintable(shell.platform.messages[0].text));
    QVERIFY2(shell.platform.messages[0].text.contains("ARLMYR"), qPrintable(shell.platform.messages[0].text));
    QCOMPARE(win->List()->Model().rowCount(), 0);
  }

  void withoutAConnectionTheSearchSaysSo() {
    // Built without Shell: the window is never connected, and the DeletePayWin is constructed
    // directly on the context rather than through the menu. platform and extract are declared
    // before window, which refers to both.
    test::TestPlatform platform;
    test::TestExtract extract;
    StandardShellWindow window(extract.Folder(), platform);
    ShellContext& context = window.Context();
    DeletePayWin win(context);
    Search(&win, "20", "");
    QCOMPARE(platform.Captions(), QStringList{"Not connected"});
    QVERIFY2(platform.messages[0].text.contains("File > Data Source..."), qPrintable(platform.messages[0].text));
    QCOMPARE(win.List()->Model().rowCount(), 0);
  }
};

QTEST_MAIN(DeletePayWinTest)
#include "delete_pay_win_test.moc"
