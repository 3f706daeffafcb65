// The Bills window offscreen: opened from the shell's menu over a real SQLite extract.
#include "gui/bills_win.h"
#include "gui/bill_list.h"
#include "gui/delete_pay_win.h"
#include "gui/main_menu.h"
#include "gui/payoff_quote_win.h"
#include "gui/standard_shell_window.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace pavlon;

namespace {

constexpr int kBillsMenuId = 8681;

struct Shell {
  Shell() : window(extract.Folder(), platform) {
    extract.Insert({{"Bill_No", "7"},
                    {"SblPrt", "12.34-1-5"},
                    {"DescCode", "Y1"},
                    {"BillAmt", "100.00"},
                    {"Own1", "O'Brien, Pat"},
                    {"Addr_No", "12"},
                    {"Addr_Name", "Main St"}});
    extract.Insert({{"Bill_No", "8"},
                    {"SblPrt", "12.34-1-5"},
                    {"DescCode", "Y1"},
                    {"BillAmt", "40.00"},
                    {"TotalTax", "40.00"},
                    {"Paid_Date", "01/15/2026"},
                    {"Paid_Flag", "P"}});
    extract.Insert({{"Bill_No", "9"},
                    {"SblPrt", "3.00-1-1"},
                    {"DescCode", "CO"},
                    {"BillAmt", "60.00"},
                    {"Own1", std::nullopt},
                    {"Addr_Name", "Oak Ave"}});
    window.Context().oConn = std::make_unique<DatabaseConnection>();
    connectError = window.Context().oConn->Connect(extract.ConnectionString()).Error().message;
    window.show();
  }

  template <typename Win>
  Win* Front() const {
    const QList<QMdiSubWindow*> frames = window.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return frames.isEmpty() ? nullptr : qobject_cast<Win*>(frames.last()->widget());
  }

  BillsWin* OpenFromMenu() {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == kBillsMenuId) action->trigger();
    return Front<BillsWin>();
  }

  test::TestExtract extract;
  test::TestPlatform platform;
  StandardShellWindow window;
  QString connectError;
};

QStringList Column(const BillsWin* win, int column) {
  QStringList shown;
  for (int row = 0; row < win->Model().rowCount(); ++row) shown << win->Model().index(row, column).data().toString();
  return shown;
}

}  // namespace

class BillsWinTest : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheMenuWithEveryBillAsOfToday() {
    Shell shell;
    QVERIFY2(shell.connectError.isEmpty(), qPrintable(shell.connectError));
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QCOMPARE(win->AsOfEdit()->date(), QDate::currentDate());
    QCOMPARE(Column(win, 0), (QStringList{"7", "8", "9"}));
    QCOMPARE(Column(win, 2), (QStringList{"O'Brien, Pat", "Owner", ""}));
    QCOMPARE(Column(win, 9), (QStringList{"Unpaid", "Paid 01/15/2026", "Unpaid"}));
    QVERIFY(win->SummaryText().contains(QStringLiteral("All: 3 bills; paid 1 (40.00); unpaid 2, tax 160.00")));
  }

  void filtersNarrowTheListAndTheSummary() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->AsOfEdit()->setDate(QDate(2026, 2, 10));
    win->StatusBox()->setCurrentIndex(1);  // unpaid
    QCOMPARE(Column(win, 0), (QStringList{"7", "9"}));
    win->SearchEdit()->setText(QStringLiteral("main"));
    QTest::keyClick(win->SearchEdit(), Qt::Key_Return);
    QCOMPARE(Column(win, 0), (QStringList{"7"}));
    QCOMPARE(win->Model().index(0, 11).data().toString(), QStringLiteral("101.00"));
    QCOMPARE(win->Model().index(0, 12).data().toString(), QStringLiteral("03/02/2026"));
    QVERIFY(
        win->SummaryText().contains(QStringLiteral("All: 1 bills; paid 0 (0.00); unpaid 1, tax 100.00, due 101.00")));
    win->SearchEdit()->clear();
    win->DescCodeEdit()->setText(QStringLiteral("ZZ"));
    QTest::keyClick(win->DescCodeEdit(), Qt::Key_Return);
    QCOMPARE(win->Model().rowCount(), 0);
  }

  void doubleClickOpensThePayoffQuoteOfTheBill() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->AsOfEdit()->setDate(QDate(2026, 2, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window));
    QTableView* view = win->View();
    const QModelIndex first = win->Model().index(0, 1);
    view->scrollTo(first);
    // A double click is a press, a release and then the double click, as a mouse gives it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
    PayoffQuoteWin* quote = shell.Front<PayoffQuoteWin>();
    QVERIFY(quote);
    QCOMPARE(quote->AsOfEdit()->date(), QDate(2026, 2, 10));
    QVERIFY(quote->CurrentQuote());
    QCOMPARE(quote->CurrentQuote()->bill.billNo, 7);
    QCOMPARE(quote->CurrentQuote()->totalDue.ToFixed(2), std::string("101.00"));
  }

  void deletePaymentIsForAPaidBillAndOpensItsDeletion() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QVERIFY(!win->DeletePaymentButton()->isEnabled());
    win->View()->selectRow(0);  // unpaid
    QVERIFY(!win->DeletePaymentButton()->isEnabled());
    win->View()->selectRow(1);  // paid
    QVERIFY(win->DeletePaymentButton()->isEnabled());
    win->DeletePaymentButton()->click();
    DeletePayWin* deletion = shell.Front<DeletePayWin>();
    QVERIFY(deletion);
    QVERIFY(deletion->LastSearch());
    QCOMPARE(deletion->LastSearch()->billNo, 8);
  }

  void aLongListIsFetchedAPageAtATime() {
    Shell shell;
    shell.extract.Exec(
        "INSERT INTO ARLMYR (SblPrt,Bill_No,Own1,BillAmt,TaxYr,DescCode,Paid_Flag) WITH RECURSIVE n(i) AS "
        "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5099) SELECT '1.00-1-1', 1000 + i, 'Owner', 100.00, "
        "'2026', 'CO', ' ' FROM n");
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QCOMPARE(win->Model().rowCount(), BillTable::kFilteredBillsPerPage);
    QVERIFY(win->Model().canFetchMore({}));
    win->Model().fetchMore({});
    QCOMPARE(win->Model().rowCount(), 5103);
    QVERIFY(!win->Model().canFetchMore({}));
    QCOMPARE(win->Model().index(5102, 0).data().toString(), QStringLiteral("6099"));
    QVERIFY(win->SummaryText().contains(QStringLiteral("All: 5103 bills")));
  }

  void exportsTheFilteredBillsAsCsvReadBack() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->AsOfEdit()->setDate(QDate(2026, 2, 10));
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bills.csv"));
    QVERIFY(win->ExportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("Bill #,SBL,Owner,Address,Tax kind,Tax year,School,Bill amount,Credit,Status,Paid date,"
                            "Amount paid,Amount due,Good through\n"
                            "7,12.34-1-5,\"O'Brien, Pat\",12 Main St,Y1,2026,461801,100.00,0.00,Unpaid,,0.00,101.00,"
                            "03/02/2026\n"
                            "8,12.34-1-5,Owner,12 Main St,Y1,2026,461801,40.00,0.00,Paid,01/15/2026,40.00,0.00,\n"
                            "9,3.00-1-1,,12 Oak Ave,CO,2026,461801,60.00,0.00,Unpaid,,0.00,60.00,03/16/2026\n"));
  }
};

QTEST_MAIN(BillsWinTest)
#include "bills_win_test.moc"
