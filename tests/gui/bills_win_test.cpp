// The Bills window offscreen: opened from the shell's menu over a real SQLite extract.
#include "gui/bills_win.h"
#include "gui/bill_list.h"
#include "gui/delete_pay_win.h"
#include "gui/main_menu.h"
#include "gui/payoff_quote_win.h"
#include "gui/standard_shell_window.h"
#include "quote/roll_reports.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace pavlon;

namespace {

// Compared with the "menuId" property of each File menu action to find the Bills entry.
constexpr int kBillsMenuId = 8681;

// The shell window over a test extract holding three bills. Bill 7 is unpaid with an owner and an
// address. Bill 8 is paid on the same SBL and gives no Own1, so the list shows "Owner" for it.
// Bill 9 is unpaid with a null owner, so its owner cell is empty. Declaration order builds extract
// and platform before window.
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
    // A fresh connection replaces oConn and connects directly, so no prompt is used. Any error is
    // kept in connectError for a test to report.
    window.Context().oConn = std::make_unique<DatabaseConnection>();
    connectError = window.Context().oConn->Connect(extract.ConnectionString()).Error().message;
    window.show();
  }

  // Gives the widget of the most recently created MDI sub-window cast to Win. The result is
  // nullptr when there is no sub-window or the front one is another type.
  template <typename Win>
  Win* Front() const {
    const QList<QMdiSubWindow*> frames = window.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return frames.isEmpty() ? nullptr : qobject_cast<Win*>(frames.last()->widget());
  }

  // Triggers every File menu action whose id matches, then returns the front window as a BillsWin,
  // or nullptr if nothing opened.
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

// Reads the display text of one column for the rows the model holds now. Rows not yet fetched are
// not included.
QStringList Column(const BillsWin* win, int column) {
  QStringList shown;
  for (int row = 0; row < win->Model().rowCount(); ++row) shown << win->Model().index(row, column).data().toString();
  return shown;
}

// Keeps the first page of a report.
class FirstPage : public ReportPageSink {
 public:
  // Only page 1 is kept; later pages are ignored.
  void AddPage(const ReportPage& added) override {
    if (added.number == 1) page = added;
  }
  ReportPage page;
};

}  // namespace

// Each slot builds its own Shell, so no test sees another's filters or windows.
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
    // The summary is filled in after the list, so QTRY_VERIFY polls. The unpaid tax 160.00 is
    // bills 7 and 9, 100.00 plus 60.00.
    QTRY_VERIFY(win->SummaryText().contains(QStringLiteral("All: 3 bills; paid 1 (40.00); unpaid 2, tax 160.00")));
  }

  void filtersNarrowTheListAndTheSummary() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->AsOfEdit()->setDate(QDate(2026, 2, 10));
    // Index 1 of the status box is unpaid: bills 7 and 9.
    win->StatusBox()->setCurrentIndex(1);  // unpaid
    QCOMPARE(Column(win, 0), (QStringList{"7", "9"}));
    // The lower-case search "main" finds "Main St", so the match ignores case. The search applies
    // on Return.
    win->SearchEdit()->setText(QStringLiteral("main"));
    QTest::keyClick(win->SearchEdit(), Qt::Key_Return);
    QCOMPARE(Column(win, 0), (QStringList{"7"}));
    // As of 2026-02-10, bill 7 of 100.00 is due 101.00 and good through 03/02/2026, and the
    // summary adds "due".
    QCOMPARE(win->Model().index(0, 11).data().toString(), QStringLiteral("101.00"));
    QCOMPARE(win->Model().index(0, 12).data().toString(), QStringLiteral("03/02/2026"));
    QTRY_VERIFY(
        win->SummaryText().contains(QStringLiteral("All: 1 bills; paid 0 (0.00); unpaid 1, tax 100.00, due 101.00")));
    win->SearchEdit()->clear();
    win->DescCodeEdit()->setText(QStringLiteral("ZZ"));
    QTest::keyClick(win->DescCodeEdit(), Qt::Key_Return);
    QCOMPARE(win->Model().rowCount(), 0);
  }

  // Row 0 is bill 7. The quote opens with the list's as-of date, not today.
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

  void clickingAHeaderSortsTheListAndAComputedColumnIsLeftAsItIs() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window));
    QHeaderView* header = win->View()->horizontalHeader();
    // Clicks the middle of a header section. The caller scrolls that column into view first so the
    // section has a place on screen.
    const auto click = [&](int column) {
      const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                          header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    };
    win->View()->scrollTo(win->Model().index(0, 7));
    click(7);  // Bill amount
    // Ascending by bill amount: 40.00, 60.00, 100.00 give 8, 9, 7. A second click reverses the
    // order.
    QCOMPARE(Column(win, 0), (QStringList{"8", "9", "7"}));
    click(7);
    QCOMPARE(Column(win, 0), (QStringList{"7", "9", "8"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    win->View()->scrollTo(win->Model().index(0, 11));
    click(11);  // Amount due: computed for the date, not sortable
    // A click on amount due changes neither the rows nor the sort indicator, which stays on column
    // 7, descending.
    QCOMPARE(Column(win, 0), (QStringList{"7", "9", "8"}));
    QCOMPARE(header->sortIndicatorSection(), 7);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // A new filter keeps the order.
    win->StatusBox()->setCurrentIndex(1);  // unpaid
    QCOMPARE(Column(win, 0), (QStringList{"7", "9"}));
    win->View()->scrollTo(win->Model().index(0, 2));
    click(2);  // Owner: the one without an owner first
    // Ascending by owner puts bill 9, whose owner is empty, before bill 7.
    QCOMPARE(Column(win, 0), (QStringList{"9", "7"}));
  }

  void deletePaymentIsForAPaidBillAndOpensItsDeletion() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // The button is enabled only while a paid row is selected. Row 0 is unpaid bill 7 and row 1 is
    // paid bill 8.
    QVERIFY(!win->DeletePaymentButton()->isEnabled());
    win->View()->selectRow(0);  // unpaid
    QVERIFY(!win->DeletePaymentButton()->isEnabled());
    win->View()->selectRow(1);  // paid
    QVERIFY(win->DeletePaymentButton()->isEnabled());
    win->DeletePaymentButton()->click();
    DeletePayWin* deletion = shell.Front<DeletePayWin>();
    QVERIFY(deletion);
    QVERIFY(deletion->LastSearch());
    // The deletion window opens already searched for bill 8.
    QCOMPARE(deletion->LastSearch()->billNo, 8);
  }

  void aLongListIsFetchedAPageAtATime() {
    Shell shell;
    // The recursive query adds 5100 bills numbered 1000 to 6099. With the three from Shell that
    // makes 5103.
    shell.extract.Exec(
        "INSERT INTO ARLMYR (SblPrt,Bill_No,Own1,BillAmt,TaxYr,DescCode,Paid_Flag) WITH RECURSIVE n(i) AS "
        "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5099) SELECT '1.00-1-1', 1000 + i, 'Owner', 100.00, "
        "'2026', 'CO', ' ' FROM n");
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // Only the first page comes at once, and one fetchMore brings the rest here. The last row is
    // bill 6099, so the rows run in bill-number order. The summary still counts all 5103.
    QCOMPARE(win->Model().rowCount(), BillTable::kFilteredBillsPerPage);
    QVERIFY(win->Model().canFetchMore({}));
    win->Model().fetchMore({});
    QCOMPARE(win->Model().rowCount(), 5103);
    QVERIFY(!win->Model().canFetchMore({}));
    QCOMPARE(win->Model().index(5102, 0).data().toString(), QStringLiteral("6099"));
    QTRY_VERIFY(win->SummaryText().contains(QStringLiteral("All: 5103 bills")));
  }

  void theListShowsAtOnceAndTheSummaryOfTheLatestFilterFollows() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QTRY_VERIFY(!win->Summing());
    // Two filters one after the other: the first one's sums, late or not, are never shown.
    win->StatusBox()->setCurrentIndex(2);  // paid
    QCOMPARE(Column(win, 0), (QStringList{"8"}));
    win->StatusBox()->setCurrentIndex(1);  // unpaid
    QCOMPARE(Column(win, 0), (QStringList{"7", "9"}));
    QTRY_VERIFY(!win->Summing());
    QVERIFY2(win->SummaryText().contains(QStringLiteral("All: 2 bills; paid 0 (0.00); unpaid 2")),
             qPrintable(win->SummaryText()));
    // The extra wait gives a late result from the paid filter time to appear; the summary must
    // still be the unpaid one.
    QTest::qWait(200);
    QVERIFY2(win->SummaryText().contains(QStringLiteral("All: 2 bills; paid 0")), qPrintable(win->SummaryText()));
    // PAVLON_TEST_PICTURES keeps a picture of the window as it stands.
    if (const QString folder = qEnvironmentVariable("PAVLON_TEST_PICTURES"); !folder.isEmpty()) {
      shell.window.resize(1280, 800);
      win->parentWidget()->showMaximized();
      QTest::qWait(100);
      QVERIFY(shell.window.grab().save(folder + QStringLiteral("/bills-window.png")));
    }
  }

  void closingTheWindowWhileItSumsStopsTheSumming() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->StatusBox()->setCurrentIndex(1);
    // Closing while the unpaid sums are still running must still remove the window, which QTRY
    // waits for.
    shell.window.MdiArea()->closeAllSubWindows();
    QTRY_VERIFY(!shell.Front<BillsWin>());
  }

  void writesTheUnpaidBillsAndTheSummaryToPdf() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    win->AsOfEdit()->setDate(QDate(2026, 2, 10));
    const QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("unpaid.pdf"), QStringLiteral("summary.pdf")}) {
      const QString path = dir.filePath(name);
      // Each export must give a whole one-page PDF: "%PDF-" at the start, "%%EOF" at the end,
      // "/Count 1". It must show no message.
      QVERIFY(name.startsWith(QLatin1String("unpaid")) ? win->ExportUnpaidPdf(path) : win->ExportSummaryPdf(path));
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray pdf = file.readAll();
      QVERIFY2(pdf.startsWith("%PDF-"), qPrintable(name));
      QVERIFY2(pdf.trimmed().endsWith("%%EOF"), qPrintable(name));
      QVERIFY2(pdf.contains("/Count 1"), qPrintable(name));  // one page
    }
    QVERIFY(shell.platform.messages.empty());
  }

  void theFirstPageOfTheUnpaidListPaintsItsHeaderAndRows() {
    // The page painted as into the PDF, at 2 pixels a point; PAVLON_TEST_PICTURES keeps the picture.
    Shell shell;
    BillTable table(shell.window.Context().oConn->Database());
    FirstPage first;
    (void)WriteUnpaidBillsReport(table, {}, Date::FromYmd(2026, 2, 10), QStringLiteral("Town of Vellmark"), first);
    // A 612 by 792 point page drawn at 2 pixels a point, with a 36 point margin leaving 540 by
    // 720.
    QImage image(612 * 2, 792 * 2, QImage::Format_RGB32);
    // 2835 dots a metre is about 72 an inch (2835 / 39.37 ≈ 72).
    image.setDotsPerMeterX(2835);  // 72 dots an inch, so that a point is a dot before the scale
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    PaintReportPage(painter, QRectF(36, 36, 540, 720), first.page);
    painter.end();
    // Counts dark pixels (gray below 128) between two heights given in points, doubled into pixel
    // rows.
    const auto inkIn = [&](int top, int bottom) {
      int ink = 0;
      for (int y = top * 2; y < bottom * 2; ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
      return ink;
    };
    QVERIFY(inkIn(36, 58) > 100);   // the office's name
    QVERIFY(inkIn(90, 150) > 100);  // the headings and the rows
    QVERIFY(inkIn(400, 740) == 0);  // nothing below the few rows
    QVERIFY(inkIn(740, 756) > 10);  // the page number
    if (const QString folder = qEnvironmentVariable("PAVLON_TEST_PICTURES"); !folder.isEmpty())
      QVERIFY(image.save(folder + QStringLiteral("/unpaid-page-1.png")));
  }

  void aPdfThatCannotBeWrittenIsToldAndLeavesNothing() {
    Shell shell;
    BillsWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/unpaid.pdf"));
    // A path in a folder that does not exist: the export returns false, leaves no file and shows
    // one message.
    QVERIFY(!win->ExportUnpaidPdf(path));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(shell.platform.messages.size(), size_t{1});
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
    // The owner holding a comma is quoted. The paid bill has an empty good-through date, and the
    // owner of bill 9 is empty.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("Bill #,SBL,Owner,Address,Tax kind,Tax year,School,Bill amount,Credit,Status,Paid date,"
                            "Amount paid,Amount due,Good through\n"
                            "7,12.34-1-5,\"O'Brien, Pat\",12 Main St,Y1,2026,461801,100.00,0.00,Unpaid,,0.00,101.00,"
                            "03/02/2026\n"
                            "8,12.34-1-5,Owner,12 Main St,Y1,2026,461801,40.00,0.00,Paid,01/15/2026,40.00,0.00,\n"
                            "9,3.00-1-1,,12 Oak Ave,CO,2026,461801,60.00,0.00,Unpaid,,0.00,60.00,03/16/2026\n"));
  }
};

// QTEST_MAIN runs each private slot in turn under an application object. The moc include supplies
// the meta-object that Q_OBJECT needs in this source file.
QTEST_MAIN(BillsWinTest)
#include "bills_win_test.moc"
