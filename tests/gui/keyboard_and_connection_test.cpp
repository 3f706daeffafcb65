// The keyboard in the child windows (Enter presses the main button, Esc closes
// the window in front) and what the shell shows of its connection: the status
// field, "Data Source..." and the About box. Offscreen, over real SQLite extracts.
#include "gui/bill_list.h"
#include "gui/delete_pay_win.h"
#include "gui/help_about.h"
#include "gui/main_menu.h"
#include "gui/set_up_win.h"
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
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace pavlon;

// Each test gets a fresh extract, platform and shell from init. cleanup destroys the window before
// the next init replaces the extract and platform the window refers to.
class KeyboardAndConnectionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TestExtract> extract_;
  std::unique_ptr<test::TestPlatform> platform_;
  std::unique_ptr<StandardShellWindow> window_;

  void Trigger(int menuId) {
    // Triggers every file-menu action carrying the given menuId.
    for (QAction* action : window_->Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == menuId) action->trigger();
  }

  template <typename Window>
  Window* Front() const {
    // The newest subwindow's widget, or null if there is none or it is not a Window.
    const auto frames = window_->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return frames.isEmpty() ? nullptr : qobject_cast<Window*>(frames.last()->widget());
  }

  QString ConnectionField() const {
    const auto* field = window_->statusBar()->findChild<QLabel*>(QStringLiteral("connection"));
    // Returns a placeholder when the label is missing, so a comparison fails with readable text
    // instead of crashing.
    return field ? field->text() : QStringLiteral("(no field)");
  }

  // Gives `widget` the keyboard in the shell, which must be the active window for shortcuts.
  static bool Focus(QWidget* widget) {
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    // True only if the shell's window became active and the widget actually holds the focus, which
    // the key tests need.
    return QTest::qWaitForWindowActive(widget->window()) && widget->hasFocus();
  }

 private slots:
  void init() {
    extract_ = std::make_unique<test::TestExtract>();
    platform_ = std::make_unique<test::TestPlatform>();
    window_ = std::make_unique<StandardShellWindow>(extract_->Folder(), *platform_);
    // Connects through SetConnection with the prompt's answer queued, the way the Data Source
    // command does.
    platform_->dataSourceAnswers.push_back(extract_->ConnectionString());
    QVERIFY(window_->SetConnection());
    window_->show();
  }

  void cleanup() { window_.reset(); }

  void enterInAnEditSavesTheSetUpAndEscClosesWithoutSaving() {
    Trigger(8673);
    auto* setUp = Front<SetUpWin>();
    QVERIFY(setUp);
    setUp->WebServer(QStringLiteral("10.1.2.3"));
    QVERIFY(Focus(setUp->Edit(SetUpWin::kWebServer)));
    // Return in the web-server edit saves the setting and closes the window. The close arrives
    // later through the event loop, hence QTRY_VERIFY.
    QTest::keyClick(setUp->Edit(SetUpWin::kWebServer), Qt::Key_Return);
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kIP), QStringLiteral("10.1.2.3"));
    QTRY_VERIFY(window_->MdiArea()->subWindowList().isEmpty());

    Trigger(8673);
    setUp = Front<SetUpWin>();
    QVERIFY(setUp);
    setUp->WebServer(QStringLiteral("10.9.9.9"));
    QVERIFY(Focus(setUp->Edit(SetUpWin::kUploadUser)));
    // Escape closes the second window without saving, so the setting keeps the first value.
    QTest::keyClick(setUp->Edit(SetUpWin::kUploadUser), Qt::Key_Escape);
    QTRY_VERIFY(window_->MdiArea()->subWindowList().isEmpty());
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kIP), QStringLiteral("10.1.2.3"));
  }

  // Enter searches from the edits; in the list it is Delete Payment, which asks first.
  void enterSearchesFromTheEditsAndAsksBeforeDeletingFromTheList() {
    // A single paid bill, enough for the search to list one row.
    extract_->Insert({{"Bill_No", "30"},
                      {"SblPrt", "12.34-1-5"},
                      {"DescCode", "Y1"},
                      {"Paid_Date", "02/10/2026"},
                      {"Post_Date", "02/10/2026"},
                      {"TotalTax", "101.00"},
                      {"CashAmt", "101.00"},
                      {"Paid_Flag", "P"}});
    Trigger(8671);
    auto* deletion = Front<DeletePayWin>();
    QVERIFY(deletion);
    QLineEdit* billNo = deletion->Edit(DeletePayWin::kBillNoId);
    QVERIFY(Focus(billNo));
    QTest::keyClicks(billNo, QStringLiteral("30"));
    // Keypad Enter is sent with KeypadModifier, so both Enter keys are covered. The search asks no
    // question.
    QTest::keyClick(billNo, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(deletion->List()->Model().rowCount(), 1);
    QVERIFY(platform_->questions.empty());

    QTableView* list = deletion->List()->Browser();
    list->selectRow(0);
    QVERIFY(Focus(list));
    // Return in the list asks the delete question. With no answer queued the platform answers No.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(platform_->questions.size(), size_t(1));
    QVERIFY2(platform_->questions[0].text.startsWith(QStringLiteral("Delete the payment of")),
             qPrintable(platform_->questions[0].text));
    QCOMPARE(extract_->Text(30, "Paid_Flag"), std::string("P"));  // answered No
  }

  void theStatusFieldFollowsTheConnection() {
    QCOMPARE(ConnectionField(), QStringLiteral("Extract: TaxInfoVellmark.mdb"));
    // With the connection closed and the extract file removed, the cancelled prompt makes
    // SetConnection fail. The status field then shows the reason with the missing path.
    window_->Context().oConn->Disconnect();
    QFile::remove(extract_->Path());
    platform_->dataSourceAnswers.push_back(std::nullopt);  // the remembered extract is gone; the prompt is cancelled
    QVERIFY(!window_->SetConnection());
    QCOMPARE(ConnectionField(),
             QStringLiteral("Not connected: The extract file %1 does not exist.").arg(extract_->Path()));
  }

  void dataSourceReconnectsThroughThePromptAndCancelKeepsTheConnection() {
    QSignalSpy changed(window_.get(), &StandardShellWindow::ConnectionChanged);
    platform_->dataSourceAnswers.push_back(std::nullopt);
    Trigger(8674);
    // Two prompts have been made, one by init and one by this menu command. The cancel emits no
    // ConnectionChanged and keeps the old connection.
    QCOMPARE(platform_->dataSourcePrompts.size(), size_t(2));
    QCOMPARE(changed.size(), 0);
    QVERIFY(window_->Context().oConn->IsConnected());

    test::TestExtract other;  // another program folder, its extract under the same name
    // The other extract is renamed so its file name differs from the current one, letting the
    // status field and the last-file setting show which extract is in use.
    QVERIFY(QFile::rename(other.Path(), other.Folder().PavlonFile(QStringLiteral("Archive2024.mdb"))));
    platform_->dataSourceAnswers.push_back(
        SqliteExtractConnectionString(other.Folder().PavlonFile(QStringLiteral("Archive2024.mdb"))));
    Trigger(8674);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(ConnectionField(), QStringLiteral("Extract: Archive2024.mdb"));
    QVERIFY(
        window_->Context().SavedSettings().Read(settings_key::kLastFile).contains(QStringLiteral("Archive2024.mdb")));
  }

  void theAboutBoxTellsWhereTheProgramWorksButNoPassword() {
    window_->Context().oConn->Disconnect();
    // A password is appended to the connection string. The About box must show the data source
    // with the password masked as "PWD=****" and never its text.
    const QString source = extract_->ConnectionString() + QStringLiteral(";PWD=s3cret-pw");
    QVERIFY(window_->Context().oConn->Connect(source).Error().message.isEmpty());
    HelpAbout about(window_->Context(), window_.get());
    const auto text = [&about](const char* name) {
      const auto* label = about.findChild<QLabel*>(QString::fromLatin1(name));
      return label ? label->text() : QStringLiteral("(none)");
    };
    QCOMPARE(text("programFolder"), extract_->Folder().Home());
    QCOMPARE(text("settingsFile"), extract_->Folder().SettingsFile());
    QVERIFY2(text("dataSource").contains(extract_->Path()), qPrintable(text("dataSource")));
    QVERIFY2(text("dataSource").contains(QStringLiteral("PWD=****")), qPrintable(text("dataSource")));
    QVERIFY(!text("dataSource").contains(QStringLiteral("s3cret-pw")));
  }
};

QTEST_MAIN(KeyboardAndConnectionTest)
#include "keyboard_and_connection_test.moc"
