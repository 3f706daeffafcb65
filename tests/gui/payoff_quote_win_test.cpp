// The payoff-quote window offscreen: opened from the shell's menu over a real SQLite extract.
#include "gui/payoff_quote_win.h"
#include "gui/bill_list.h"
#include "gui/main_menu.h"
#include "gui/standard_shell_window.h"
#include "session/settings_file.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace pavlon;

namespace {

constexpr int kPayoffQuoteMenuId = 8672;

// A shell connected to a fresh extract holding one parcel's two bills, shown offscreen.
struct Shell {
  // Bill 7 is unpaid with a bill amount of 100.00. Bill 8, on the same parcel, is paid at 40.00.
  // The rows are inserted before the connection is made. As in the member list below, extract and
  // platform are built before window.
  Shell() : window(extract.Folder(), platform) {
    extract.Insert({{"Bill_No", "7"},
                    {"SblPrt", "12.34-1-5"},
                    {"DescCode", "Y1"},
                    {"FileKey", "573001-1"},
                    {"BillAmt", "100.00"},
                    {"Own1", "Kowalski Jan"}});
    extract.Insert({{"Bill_No", "8"},
                    {"SblPrt", "12.34-1-5"},
                    {"DescCode", "Y1"},
                    {"BillAmt", "40.00"},
                    {"TotalTax", "40.00"},
                    {"Paid_Date", "01/15/2026"},
                    {"Paid_Flag", "P"}});
    window.Context().oConn = std::make_unique<DatabaseConnection>();
    connectError = window.Context().oConn->Connect(extract.ConnectionString()).Error().message;
    window.show();
  }

  // Same as in the delete-payment tests: each call opens a new window, and the result is null
  // unless the newest subwindow is a PayoffQuoteWin.
  PayoffQuoteWin* OpenFromMenu() {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == kPayoffQuoteMenuId) action->trigger();
    const QList<QMdiSubWindow*> frames = window.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return frames.isEmpty() ? nullptr : qobject_cast<PayoffQuoteWin*>(frames.last()->widget());
  }

  test::TestExtract extract;
  test::TestPlatform platform;
  StandardShellWindow window;
  QString connectError;
};

void SelectRow(BillList* list, int row) {
  QTableView* browser = list->Browser();
  // Clicks the row's column-1 cell in the viewport so the list's current bill changes as it would
  // for a user.
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->visualRect(list->Model().index(row, 1)).center());
}

QStringList Breakdown(const PayoffQuoteWin* win) {
  QStringList shown;
  // The shown values in a fixed order: bill amount, credit, penalty, interest, total due and the
  // good-through date.
  for (QuoteLine line : {QuoteLine::kBillAmount, QuoteLine::kCredit, QuoteLine::kPenalty, QuoteLine::kInterest,
                         QuoteLine::kTotalDue, QuoteLine::kGoodThrough})
    shown << win->ShownValue(line);
  return shown;
}

// The document's text with every run of blanks, tabs and line breaks as one blank.
QString Words(const QTextDocument& document) { return document.toPlainText().simplified(); }

}  // namespace

class PayoffQuoteWinTest : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheMenuAfterDeletePaymentWithTodaysDate() {
    Shell shell;
    const QList<QAction*> items = shell.window.Menu()->FileMenu()->actions();
    // Payoff Quote follows Delete Payment in the file menu, at positions 2 and 3.
    QCOMPARE(items.at(2)->text(), QStringLiteral("Delete Payment"));
    QCOMPARE(items.at(3)->text(), QStringLiteral("Payoff Quote..."));
    PayoffQuoteWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    QCOMPARE(win->windowTitle(), QStringLiteral("Payoff Quote"));
    QCOMPARE(win->AsOfEdit()->date(), QDate::currentDate());
    QVERIFY(win->AsOfEdit()->calendarPopup());
    QVERIFY(!win->CurrentQuote());
    QVERIFY(!win->PrintButton()->isEnabled());
  }

  void searchShowsTheFirstBillAndTheDateAndSelectionUpdateTheBreakdown() {
    Shell shell;
    QVERIFY2(shell.connectError.isEmpty(), qPrintable(shell.connectError));
    PayoffQuoteWin* win = shell.OpenFromMenu();
    QVERIFY(win);
    // The as-of date is set before the search. The blanks around the SBL are ignored, and bill 7,
    // listed first, is quoted.
    win->AsOfEdit()->setDate(QDate(2026, 1, 31));
    win->SblText(QStringLiteral(" 12.34-1-5 "));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(win->List()->Model().rowCount(), 2);
    QCOMPARE(win->List()->CurrentBillNo(), qint64(7));
    QCOMPARE(Breakdown(win), (QStringList{"100.00", "0.00", "0.00", "0.00", "100.00", "02/02/2026"}));
    QCOMPARE(win->ShownStatus(), QStringLiteral("Bill 7 is unpaid."));
    QVERIFY(win->PrintButton()->isEnabled());

    // A new as-of date recomputes the shown bill's breakdown without another search: interest 1.00
    // makes the total 101.00, and the good-through date moves on.
    win->AsOfEdit()->setDate(QDate(2026, 2, 3));
    QCOMPARE(Breakdown(win), (QStringList{"100.00", "0.00", "0.00", "1.00", "101.00", "03/02/2026"}));

    SelectRow(win->List(), 1);
    QCOMPARE(win->List()->CurrentBillNo(), qint64(8));
    // For paid bill 8 the total due is 0.00 and no good-through date is shown.
    QCOMPARE(Breakdown(win), (QStringList{"40.00", "0.00", "0.00", "0.00", "0.00", ""}));
    QCOMPARE(win->ShownStatus(), QStringLiteral("Bill 8 is paid (01/15/2026); nothing more is due."));
    QVERIFY(shell.platform.messages.empty());
    // The sentence wraps within the panel, every line of it shown whole.
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window));
    // Pending events are processed so the layout has settled before the label's height is measured
    // against heightForWidth.
    QApplication::processEvents();
    const auto* status = win->findChild<QLabel*>(QStringLiteral("status"));
    QVERIFY(status);
    QVERIFY2(status->height() >= status->heightForWidth(status->width()),
             qPrintable(QStringLiteral("%1 high, %2 needed at width %3")
                            .arg(status->height())
                            .arg(status->heightForWidth(status->width()))
                            .arg(status->width())));
  }

  void theBillNumberFindsItsBillAndAnEmptySearchClearsTheBreakdown() {
    Shell shell;
    PayoffQuoteWin* win = shell.OpenFromMenu();
    win->BillNumberText(QStringLiteral("8"));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(win->List()->Model().rowCount(), 1);
    QCOMPARE(win->CurrentQuote()->bill.billNo, qint64(8));
    // A search that finds nothing clears the quote and the breakdown and disables Print.
    win->BillNumberText(QString());
    win->SblText(QStringLiteral("nowhere"));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(win->List()->Model().rowCount(), 0);
    QVERIFY(!win->CurrentQuote());
    QCOMPARE(win->ShownValue(QuoteLine::kTotalDue), QString());
    QVERIFY(!win->PrintButton()->isEnabled());
  }

  // Enter searches from the bill field and from the date field, there with the date as typed.
  void enterInTheBillOrDateFieldSearches() {
    for (const bool inDate : {false, true}) {
      Shell shell;
      PayoffQuoteWin* win = shell.OpenFromMenu();
      QVERIFY(win);
      shell.window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&shell.window));
      QWidget* bill = win->findChild<QWidget*>(QStringLiteral("wsBillNo"));
      bill->setFocus();
      QTest::keyClicks(bill, QStringLiteral("7"));
      if (inDate) {
        // Bill #, SBL, Search, then the date, whose first part the focus selects.
        for (int field = 0; field < 3; ++field) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), win->AsOfEdit());
        QTest::keyClicks(win->AsOfEdit(), QStringLiteral("02032026"));
      }
      // Return goes to whichever field holds the focus. In the date case the quote uses the date
      // as typed, giving a total of 101.00.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QCOMPARE(win->List()->Model().rowCount(), 1);
      QVERIFY(win->CurrentQuote());
      if (inDate) {
        QCOMPARE(win->AsOfEdit()->date(), QDate(2026, 2, 3));
        QCOMPARE(win->ShownValue(QuoteLine::kTotalDue), QStringLiteral("101.00"));
      }
    }
  }

  void thePrintedQuoteNamesTheOfficeBillParcelOwnerDateAndBreakdown() {
    Shell shell;
    // The settings file is written before the window opens. Its office name must head the quote
    // document, and the document's text is compared with all whitespace runs collapsed.
    QFile settings(shell.extract.Folder().SettingsFile());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Defaults]\nTaxInfo=TaxInfoVellmark.mdb\n[Office]\nName=Town of Vellmark <Receiver of Taxes>\n");
    settings.close();
    PayoffQuoteWin* win = shell.OpenFromMenu();
    win->AsOfEdit()->setDate(QDate(2026, 2, 3));
    win->BillNumberText(QStringLiteral("7"));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    const std::unique_ptr<QTextDocument> document = win->Document();
    QVERIFY(document);
    const QString text = Words(*document);
    for (const char* expected :
         {"Town of Vellmark <Receiver of Taxes> Payoff Quote as of 02/03/2026", "Bill # 7", "SBL 12.34-1-5",
          "Owner Kowalski Jan", "Penalty 0.00 Interest 1.00 Total due 101.00", "Good through 03/02/2026"})
      QVERIFY2(text.contains(QLatin1String(expected)),
               qPrintable(QStringLiteral("%1 not in:\n%2").arg(expected, text)));

    QTemporaryDir dir;
    QPrinter printer;
    // The quote is printed to a PDF file in a temporary folder, and the check is that the file
    // begins with the PDF header bytes.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("quote.pdf")));
    QVERIFY(win->PrintQuote(printer));
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
  }

  void withoutAnOfficeNameTheQuoteHasNoHeading() {
    Shell shell;
    PayoffQuoteWin* win = shell.OpenFromMenu();
    win->BillNumberText(QStringLiteral("7"));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(win->OfficeName(), QString());
    // With no office name in the settings, the document starts straight with its title.
    QVERIFY(Words(*win->Document()).startsWith(QLatin1String("Payoff Quote as of")));
  }

  // The server ended the session (a restart, an administrator): the next search opens the
  // connection again, quietly, and quotes. A server that cannot be reached again is named in the
  // status field, and the clerk is told what to do.
  void aConnectionTheServerDroppedIsOpenedAgainBeforeTheSearch() {
    std::string reason;
    // Skipped when no PostgreSQL server is available, with the reason that was given.
    if (!test::TestPostgres::Available(&reason)) QSKIP(reason.c_str());
    const test::TestPostgres server;
    server.Insert({{"Bill_No", "7"}, {"SblPrt", "12.34-1-5"}, {"DescCode", "Y1"}, {"BillAmt", "100.00"}});
    const test::TestExtract home;  // the program folder, for the settings
    test::TestPlatform platform;
    StandardShellWindow window(home.Folder(), platform);
    // Saves the source as the last file and reconnects through SetConnection. The return value is
    // ignored, and the check is that the connection is open.
    const auto connectTo = [&](const QString& source) {
      QVERIFY(window.Context().SavedSettings().Write({{settings_key::kLastFile, source}}).Error().message.isEmpty());
      static_cast<void>(window.SetConnection());
      QVERIFY(window.Context().oConn->IsConnected());
    };
    // Reads the backend process id of the window's own session, then has the server run the given
    // function on it.
    const auto dropSession = [&](const std::string& how) {
      QSqlQuery pid(window.Context().oConn->Database());
      QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
      server.Query(how + "(" + pid.value(0).toString().toStdString() + ")");
    };
    auto* field = window.findChild<QLabel*>(QStringLiteral("connection"));
    QVERIFY(field);
    connectTo(server.ConnectionString());
    QCOMPARE(field->text(), QStringLiteral("Server: postgres on this computer"));
    // Created without a parent and deleted at the end of the test.
    auto* win = new PayoffQuoteWin(window.Context());
    win->BillNumberText(QStringLiteral("7"));

    // pg_terminate_backend ends the window's session on the server. The next search must reconnect
    // without a message and still quote bill 7.
    dropSession("SELECT pg_terminate_backend");
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QVERIFY2(platform.messages.empty(), qPrintable(platform.Captions().join(", ")));
    QCOMPARE(win->List()->Model().rowCount(), 1);
    QCOMPARE(win->ShownValue(QuoteLine::kBillAmount), QStringLiteral("100.00"));
    QCOMPARE(field->text(), QStringLiteral("Server: postgres on this computer"));

    // A database of its own, dropped while the window is connected to it.
    server.Query("CREATE DATABASE quotes_gone");
    connectTo(QString(server.ConnectionString()).replace("Database=postgres", "Database=quotes_gone"));
    platform.messages.clear();  // it has no bill table
    // WITH (FORCE) drops the database even while the window's session is connected to it. The
    // search then reports Not connected with the server's reason, no SQL text, and the same reason
    // in the status field.
    server.Query("DROP DATABASE quotes_gone WITH (FORCE)");
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(platform.Captions(), QStringList{"Not connected"});
    const QString why = "The database server on this computer refused the database quotes_gone: it does not exist.";
    QVERIFY2(platform.messages[0].text.contains(why), qPrintable(platform.messages[0].text));
    QVERIFY(!platform.messages[0].text.contains("SELECT"));
    QCOMPARE(field->text(), "Not connected: " + why);
    delete win;
  }

  void aListReadOverAnotherConnectionIsEmptied() {
    Shell shell;
    PayoffQuoteWin* win = shell.OpenFromMenu();
    win->BillNumberText(QStringLiteral("7"));
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QVERIFY(win->CurrentQuote());
    shell.platform.dataSourceAnswers.push_back(shell.extract.ConnectionString());
    // SetConnection tells the windows, so the list and the quote are emptied at once.
    QVERIFY(shell.window.SetConnection());
    QCOMPARE(win->List()->Model().rowCount(), 0);
    QVERIFY(!win->CurrentQuote());

    // Replaced behind the shell's back (as a new year's download does): emptied when windows change.
    QTest::mouseClick(win->SearchButton(), Qt::LeftButton);
    QCOMPARE(win->List()->Model().rowCount(), 1);
    auto fresh = std::make_unique<DatabaseConnection>();
    QVERIFY(fresh->Connect(shell.extract.ConnectionString()).Error().message.isEmpty());
    // The direct swap of oConn leaves the list alone. Running another command empties it and
    // disables Print.
    shell.window.Context().oConn = std::move(fresh);
    QCOMPARE(win->List()->Model().rowCount(), 1);
    shell.window.RunCommand(QStringLiteral("SetUpParams"));
    QCOMPARE(win->List()->Model().rowCount(), 0);
    QVERIFY(!win->PrintButton()->isEnabled());
  }
};

QTEST_MAIN(PayoffQuoteWinTest)
#include "payoff_quote_win_test.moc"
