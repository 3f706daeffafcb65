// The upload and new-year windows and File Open, offscreen, against a real FTP
// server on 127.0.0.1 and a real SQLite extract.
#include "ftp_test_server.h"
#include "gui/main_menu.h"
#include "gui/my_ftp_new_yr_win.h"
#include "gui/standard_shell_window.h"
#include "posting/payment_record.h"
#include "test_extract.h"
#include "test_files.h"
#include "test_platform.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace pavlon;

namespace {

using test::ReadAll;
using test::WriteAll;

}  // namespace

class TransferWindowsTest : public QObject {
  Q_OBJECT

  QTemporaryDir serverRoot_;
  // Lives for the whole test case: built in initTestCase, destroyed in cleanupTestCase, and serves
  // every account from folders under serverRoot_, so files left by one test are seen by the next.
  std::unique_ptr<test::FtpTestServer> server_;
  // The extract, platform and shell window are rebuilt for every test in init; window_ is built
  // from *platform_, and it is declared last so it is destroyed before the platform and extract it
  // uses.
  std::unique_ptr<test::TestExtract> extract_;
  std::unique_ptr<test::TestPlatform> platform_;
  std::unique_ptr<StandardShellWindow> window_;

  // Home folder of the writer and slow-writer accounts; the upload lands here as
  // TaxInfoVellmark.mdb.
  QString UploadHome() const { return serverRoot_.filePath("upload"); }
  // Home folder of the two fetcher accounts; the new-year window fetches from its Data subfolder.
  QString DownloadHome() const { return serverRoot_.filePath("download"); }

  // Fires every File menu action whose menuId property equals menuId; an id that no action carries
  // does nothing and fails nothing, so the caller's following OpenChild check is what catches it.
  void Trigger(int menuId) {
    for (QAction* action : window_->Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == menuId) action->trigger();
  }

  // Opens the upload window from the menu and sends with the upload account and this password.
  MyFTPwin* SendFromTheUploadWindow(const QString& password) {
    // Set before the menu is triggered so that the window opens with this host in its IP field.
    window_->Context().settings.webServer = "127.0.0.1";
    Trigger(8675);
    auto* upload = OpenChild<MyFTPwin>();
    if (!upload) return nullptr;
    upload->hUserName("writer");
    upload->hPassword(password);
    // The click returns only once the attempt has ended, which lets every caller check messages,
    // files and settings straight after this helper.
    QTest::mouseClick(upload->Button(MyFTPwin::kSend), Qt::LeftButton);
    return upload;
  }

  // Takes the last sub-window of the MDI area, the one opened most recently, and returns null if
  // there is none or its widget is not a Window; the loops over both menu ids use it to find the
  // new-year window as a MyFTPwin too.
  template <typename Window>
  Window* OpenChild() const {
    const auto windows = window_->MdiArea()->subWindowList();
    return windows.isEmpty() ? nullptr : qobject_cast<Window*>(windows.last()->widget());
  }

  QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(server_->Port()); }

  // The status bar shows how the attempt ended, never a step it outlived.
  void ExpectStatusAfterTheAttempt(const QString& expected) const {
    // QVERIFY here returns only from this helper: the failure is recorded, but the calling test
    // goes on to its next check.
    QVERIFY(!platform_->statuses.isEmpty());
    // A last status that still reads "Logging onto…" means the status bar was left on a step of
    // the attempt instead of its outcome.
    QVERIFY2(!platform_->statuses.last().startsWith(QStringLiteral("Logging onto")),
             qPrintable(platform_->statuses.last()));
    QVERIFY2(platform_->statuses.last().contains(expected), qPrintable(platform_->statuses.last()));
  }

  // Exactly one message box, saying all of `parts`; what it said goes to the log when not.
  [[nodiscard]] bool OneMessageSays(const QStringList& parts) const {
    QStringList texts;
    // Every message is gathered as "caption: text" only so that a failure can log all of them.
    for (const auto& message : platform_->messages) texts << message.caption + QStringLiteral(": ") + message.text;
    // Only a single message passes; because && stops at the first false, messages[0] is never read
    // when the size check fails, including when there are no messages.
    bool says = platform_->messages.size() == 1;
    for (const QString& part : parts) says = says && platform_->messages[0].text.contains(part);
    if (!says)
      qWarning("expected one message saying \"%s\", got:\n%s", qPrintable(parts.join("\" and \"")),
               qPrintable(texts.join(u'\n')));
    return says;
  }

 private slots:
  // Creates the home folders before the server starts, Data included, because the new-year tests
  // write the next year's file there.
  void initTestCase() {
    QDir().mkpath(UploadHome());
    QDir().mkpath(DownloadHome() + "/Data");
    // The slow accounts' data connections open and never move a byte.
    test::FtpTestServer::Faults faults;
    // These two accounts share the homes and passwords of writer and fetcher, so the only
    // difference the cancel test meets is the stalled data connection.
    faults.stalling = QStringList{"slow-writer", "slow-fetcher"};
    server_ = std::make_unique<test::FtpTestServer>(
        std::vector<test::FtpTestServer::User>{{"writer", "pw", "elradfmwMT", UploadHome()},
                                               {"fetcher", "dpw", "elrf", DownloadHome()},
                                               {"slow-writer", "pw", "elradfmwMT", UploadHome()},
                                               {"slow-fetcher", "dpw", "elrf", DownloadHome()}},
        faults);
    // A port of 0 means the server did not start; StartError is logged as the reason.
    QVERIFY2(server_->Port() != 0, qPrintable(server_->StartError()));
  }

  void init() {
    extract_ = std::make_unique<test::TestExtract>();
    platform_ = std::make_unique<test::TestPlatform>();
    window_ = std::make_unique<StandardShellWindow>(extract_->Folder(), *platform_);
    // Every transfer is pointed at the test server's port; the unreachable-server test replaces
    // this with a closed port.
    window_->Transfer().port = server_->Port();
    // A 10 ms pause between retries keeps the failing-attempt tests fast.
    window_->Transfer().options.retry.pause = std::chrono::milliseconds(10);
    // Queues the extract's connection string as the platform's answer for a data source, ahead of
    // SetConnection.
    platform_->dataSourceAnswers.push_back(extract_->ConnectionString());
    // The test server speaks plain FTP.
    QVERIFY(window_->Context().SavedSettings().Write({{settings_key::kSecure, "off"}}).Error().message.isEmpty());
    QVERIFY(window_->SetConnection());
  }

  // Only the window is dropped here; the extract and platform are replaced by the next init.
  void cleanup() { window_.reset(); }

  // A user of two spaces counts as blank just as an empty password does, so both fall back to the
  // settings file; the IP still comes from settings.webServer, not from the file's 10.1.1.1.
  void uploadWindowFillsBlankFieldsFromTheSettingsFile() {
    QVERIFY(window_->Context()
                .SavedSettings()
                .Write({{settings_key::kUserName, "from-file"},
                        {settings_key::kPassWord, "file-pw"},
                        {settings_key::kIP, "10.1.1.1"}})
                .Ok());
    window_->Context().settings.webServer = "127.0.0.1";
    window_->Context().settings.uploadUser = "  ";
    window_->Context().settings.uploadPassword = "";
    Trigger(8675);
    auto* upload = OpenChild<MyFTPwin>();
    QVERIFY(upload);
    QCOMPARE(upload->windowTitle(), QStringLiteral("FTP File to Orvelco"));
    QCOMPARE(upload->hIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(upload->hFileName(), QStringLiteral("TaxInfoVellmark.mdb"));
    QCOMPARE(upload->hUserName(), QStringLiteral("from-file"));
    QCOMPARE(upload->hPassword(), QStringLiteral("file-pw"));
    // The file name comes from the extract and cannot be edited in the window.
    QVERIFY(upload->Edit(MyFTPwin::kFileName)->isReadOnly());
  }

  // Each window is closed before the next menu id so that OpenChild finds the window just opened.
  void typingStopsAt99CharactersInBothWindows() {
    for (const int menuId : {8675, 8677}) {
      Trigger(menuId);
      auto* transfer = OpenChild<MyFTPwin>();
      QVERIFY(transfer);
      for (const int id : {MyFTPwin::kIP, MyFTPwin::kUserName, MyFTPwin::kPassword}) {
        QLineEdit* edit = transfer->Edit(id);
        edit->clear();
        // 120 characters are typed, and 99 of them are kept.
        QTest::keyClicks(edit, QString(120, 'k'));
        QCOMPARE(edit->text(), QString(99, 'k'));
      }
      window_->MdiArea()->closeAllSubWindows();
    }
  }

  // lastFile is put in settings.dataSource before the window opens; shown is the label the window
  // must build from it.
  void bothWindowsNameTheDataSourceOfTheBills() {
    struct Case {
      int menuId;
      QString lastFile;
      QString shown;
    };
    const QString extractSource = window_->Context().settings.dataSource;
    // A DSN is shown by its name, and a driver string by its Servername, e.g. Servername=db gives
    // "Server on db" with the rest of the string left out of the label.
    const std::vector<Case> cases = {
        {8675, extractSource, QStringLiteral("Bills from: Extract: TaxInfoVellmark.mdb")},
        {8677, extractSource, QStringLiteral("Bills into: Extract: TaxInfoVellmark.mdb")},
        {8675, QStringLiteral("DSN=Pavlon"), QStringLiteral("Bills from: Pavlon")},
        {8677, QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=db;PWD=secret"),
         QStringLiteral("Bills into: Server on db")},
    };
    for (const Case& c : cases) {
      window_->Context().settings.dataSource = c.lastFile;
      Trigger(c.menuId);
      auto* transfer = OpenChild<MyFTPwin>();
      QVERIFY(transfer);
      auto* label = qobject_cast<QLabel*>(transfer->Control(MyFTPwin::kBillsFrom));
      QVERIFY(label);
      QCOMPARE(label->text(), c.shown);
      window_->MdiArea()->closeAllSubWindows();
    }
  }

  void sendFileReplacesTheServerCopyAndReconnects() {
    // The server copy is given other content so that the byte comparison after the send proves it
    // was replaced.
    WriteAll(UploadHome() + "/TaxInfoVellmark.mdb", "old server copy");
    QVERIFY(SendFromTheUploadWindow("pw"));
    QCOMPARE(ReadAll(UploadHome() + "/TaxInfoVellmark.mdb"), ReadAll(extract_->Path()));
    const qint64 size = QFileInfo(extract_->Path()).size();
    // Between 1 KB and 1 MB the message gives the size in KB to one decimal, e.g. 20480 bytes show
    // as "20.0 KB".
    QVERIFY(size >= 1024 && size < 1024 * 1024);  // so that the box says KB
    QVERIFY(OneMessageSays({QStringLiteral("Sent TaxInfoVellmark.mdb (%1 KB) to %2.")
                                .arg(QString::number(size / 1024.0, 'f', 1), Server())}));
    QCOMPARE(platform_->messages[0].caption, QStringLiteral("TaxInfoVellmark.mdb"));
    QCOMPARE(platform_->messages[0].icon, MessageIcon::Information);
    ExpectStatusAfterTheAttempt(QStringLiteral("Sent TaxInfoVellmark.mdb"));
    QVERIFY(window_->Context().oConn->IsConnected());
    // The account typed in the window is saved to the settings file after a successful send.
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kUserName), QStringLiteral("writer"));
    // A wait depth back at 0 means every wait the transfer began was also ended.
    QCOMPARE(platform_->waitDepth, 0);
    // QTRY_VERIFY polls because the window closes only after the click has returned.
    QTRY_VERIFY(window_->MdiArea()->subWindowList().isEmpty());
  }

  void aWrongPasswordIsShownWithTheUserButNotThePasswordAndSettingsAreSavedAnyway() {
    // The server copy is removed first, so the check further down proves the failed login uploaded
    // nothing.
    QFile::remove(UploadHome() + "/TaxInfoVellmark.mdb");
    MyFTPwin* upload = SendFromTheUploadWindow("Wr0ng-pa55");
    QVERIFY(upload);
    QVERIFY(OneMessageSays({QStringLiteral("Unable to log onto WebSite"),
                            QStringLiteral("The server refused the user name or password."),
                            QStringLiteral("File > Set Up")}));
    // The caption names the user, while the password is checked below to appear in no status,
    // message or result.
    QCOMPARE(platform_->messages[0].caption, QStringLiteral("TaxInfoVellmark.mdb using writer"));
    QVERIFY2(!platform_->messages[0].text.contains(QStringLiteral("Cannot reach")), "one kind of failure, not two");
    ExpectStatusAfterTheAttempt(QStringLiteral("The server refused the user name or password"));
    const QString shown = platform_->statuses.join(u'\n') + u'\n' + platform_->messages[0].caption + u'\n' +
                          platform_->messages[0].text + u'\n' + upload->LastResult().text;
    QVERIFY2(!shown.contains("Wr0ng-pa55"), qPrintable(shown));
    QVERIFY(!QFile::exists(UploadHome() + "/TaxInfoVellmark.mdb"));
    // The password is saved even though the server refused it.
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kPassWord), QStringLiteral("Wr0ng-pa55"));
    QVERIFY(window_->Context().oConn->IsConnected());
  }

  // Enter in the password edit sends; a stopped server is told apart from a refused account.
  void enterSendsAndAStoppedServerIsNamedAsUnreachable() {
    WriteAll(UploadHome() + "/TaxInfoVellmark.mdb", "server copy");
    // A port that nothing listens on, so the connection itself fails before any login.
    const int closed = test::ClosedPort();
    window_->Transfer().port = closed;
    window_->Context().settings.webServer = "127.0.0.1";
    Trigger(8675);
    auto* upload = OpenChild<MyFTPwin>();
    QVERIFY(upload);
    upload->hUserName("writer");
    upload->hPassword("pw");
    // Return in the password edit starts the send, with no click on the button.
    QTest::keyClick(upload->Edit(MyFTPwin::kPassword), Qt::Key_Return);
    const QString unreachable = QStringLiteral("Cannot reach the web server at 127.0.0.1:%1").arg(closed);
    QVERIFY(OneMessageSays({unreachable, QStringLiteral("File > Set Up")}));
    QVERIFY2(!platform_->messages[0].text.contains(QStringLiteral("refused the user name")),
             qPrintable(platform_->messages[0].text));
    ExpectStatusAfterTheAttempt(unreachable);
    // The unreachable server keeps its copy untouched.
    QCOMPARE(ReadAll(UploadHome() + "/TaxInfoVellmark.mdb"), QByteArray("server copy"));
    QVERIFY(window_->Context().oConn->IsConnected());
  }

  // The server file is removed so the fetch is refused with a 550 reply; the queued yes answers
  // the new-year question that comes before the fetch.
  void aRefusedFileShowsTheServersReply() {
    Trigger(8677);
    auto* newYear = OpenChild<MyFTPNewYrWin>();
    QVERIFY(newYear);
    window_->Context().settings.webServer = "127.0.0.1";
    newYear->hIP("127.0.0.1");
    newYear->hUserName("fetcher");
    newYear->hPassword("dpw");
    platform_->yesNoAnswers.push_back(true);
    QFile::remove(DownloadHome() + "/Data/TaxInfoVellmark.mdb");
    QTest::mouseClick(newYear->Button(MyFTPwin::kSend), Qt::LeftButton);
    QVERIFY(OneMessageSays({QStringLiteral("The server refused the file: 550 "), QStringLiteral("File > Set Up")}));
    // The refused fetch leaves the local extract in place.
    QVERIFY(QFile::exists(extract_->Path()));
  }

  // Secure as a fresh installation has it: the plain server is refused before the account is sent.
  void aServerWithoutTlsIsRefusedWithTheWholeExplanationAndNothingSent() {
    WriteAll(UploadHome() + "/TaxInfoVellmark.mdb", "server copy");
    // DefaultSetting gives the secure value a fresh installation has, replacing the "off" that
    // init saved.
    window_->Context().settings.secure = DefaultSetting(settings_key::kSecure);
    QVERIFY(SendFromTheUploadWindow("pw"));
    QCOMPARE(platform_->messages.size(), size_t(1));
    QCOMPARE(platform_->messages[0].text,
             QStringLiteral("The web server at 127.0.0.1 does not offer a secure connection. Ask the host for FTPS or "
                            "SFTP, or set Secure connection to Off in File Set Up to send the password in clear."));
    QCOMPARE(ReadAll(UploadHome() + "/TaxInfoVellmark.mdb"), QByteArray("server copy"));
    // The refusal leaves the saved secure setting at ftps rather than turning it off.
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kSecure), QStringLiteral("ftps"));
    QVERIFY(window_->Context().oConn->IsConnected());
  }

  // Both passwords are set before the windows open, so each password edit starts out filled and
  // its echo mode can be checked on real text.
  void bothTransferWindowsMaskThePassword() {
    window_->Context().settings.uploadPassword = "up-secret";
    window_->Context().settings.downloadPassword = "down-secret";
    for (int menuId : {8675, 8677}) {
      Trigger(menuId);
      auto* transfer = OpenChild<MyFTPwin>();
      QVERIFY(transfer);
      QCOMPARE(transfer->Edit(MyFTPwin::kPassword)->echoMode(), QLineEdit::Password);
      QCOMPARE(transfer->Edit(MyFTPwin::kUserName)->echoMode(), QLineEdit::Normal);
      QVERIFY(!transfer->hPassword().isEmpty());
    }
  }

  void anUnusableExtractIsNotSentAndTheServerCopyStays() {
    WriteAll(UploadHome() + "/TaxInfoVellmark.mdb", "good server copy");
    // The connection is dropped before the extract is truncated to zero bytes.
    window_->Context().oConn->Disconnect();
    QVERIFY(WriteAll(extract_->Path(), QByteArray()));
    // The helper still returns the window, so the refusal comes from the empty extract, not from a
    // failure to open the window.
    QVERIFY(SendFromTheUploadWindow("pw"));
    // The reconnection that follows reports the empty extract too; the transfer's own message comes first.
    QVERIFY(!platform_->messages.empty());
    QCOMPARE(platform_->messages[0].caption, QStringLiteral("TaxInfoVellmark.mdb"));
    QVERIFY2(platform_->messages[0].text.contains("it is empty (0 bytes)"), qPrintable(platform_->messages[0].text));
    QCOMPARE(ReadAll(UploadHome() + "/TaxInfoVellmark.mdb"), QByteArray("good server copy"));
    QCOMPARE(QFileInfo(extract_->Path()).size(), 0);
  }

  void newYearWindowFetchesWithTheDownloadAccount() {
    // A separate extract holding one bill for the next year; its bytes are what the server offers
    // for the fetch.
    test::TestExtract nextYear;
    nextYear.Insert({{"Bill_No", "2027"}, {"TaxYr", "2027"}});
    const QByteArray nextYearBytes = ReadAll(nextYear.Path());
    WriteAll(DownloadHome() + "/Data/TaxInfoVellmark.mdb", nextYearBytes);
    const QByteArray oldExtract = ReadAll(extract_->Path());
    window_->Context().settings.webServer = "127.0.0.1";
    window_->Context().settings.uploadUser = "upload-user";
    window_->Context().settings.uploadPassword = "upload-pw";
    // Fixing the year at 2025 makes the archive name TaxInfoVellmark-2025.mdb.
    window_->Transfer().calendarYear = [] { return 2025; };
    Trigger(8677);
    auto* newYear = OpenChild<MyFTPNewYrWin>();
    QVERIFY(newYear);
    QCOMPARE(newYear->windowTitle(), QStringLiteral("Get File from Orvelco"));
    QCOMPARE(newYear->Button(MyFTPwin::kSend)->text(), QStringLiteral("Get New File"));
    newYear->hUserName("fetcher");
    newYear->hPassword("dpw");
    // No: nothing is saved, fetched or replaced, and the window stays for another try.
    const QString savedAccount = window_->Context().SavedSettings().Read(settings_key::kDownLdName);
    // No yes/no answer is queued, so the platform answers No to the question this click asks.
    QTest::mouseClick(newYear->Button(MyFTPwin::kSend), Qt::LeftButton);
    QCOMPARE(platform_->questions.size(), size_t(1));
    QVERIFY2(platform_->questions[0].text.contains(
                 QStringLiteral("The current extract is kept as TaxInfoVellmark-2025.mdb.")),
             qPrintable(platform_->questions[0].text));
    QCOMPARE(ReadAll(extract_->Path()), oldExtract);
    QVERIFY(QFile::exists(DownloadHome() + "/Data/TaxInfoVellmark.mdb"));
    QCOMPARE(window_->Context().SavedSettings().Read(settings_key::kDownLdName), savedAccount);
    // After No, the same window is still the last sub-window.
    QCOMPARE(OpenChild<MyFTPNewYrWin>(), newYear);

    platform_->yesNoAnswers.push_back(true);
    QTest::mouseClick(newYear->Button(MyFTPwin::kSend), Qt::LeftButton);
    // The message names the archive with native separators, so it is built here the same way.
    const QString archive = QDir::toNativeSeparators(extract_->Folder().PavlonFile("TaxInfoVellmark-2025.mdb"));
    QVERIFY(OneMessageSays({QStringLiteral("Fetched the new TaxInfoVellmark.mdb ("),
                            QStringLiteral(" KB) from %1.").arg(Server()),
                            QStringLiteral("The previous extract is kept as %1.").arg(archive)}));
    QCOMPARE(platform_->messages[0].icon, MessageIcon::Information);
    QCOMPARE(ReadAll(extract_->Path()), nextYearBytes);
    QVERIFY2(window_->Context().oConn->IsConnected(), "connected again, to the new extract");
    // The old extract survives under the archive name, byte for byte.
    QCOMPARE(ReadAll(extract_->Folder().PavlonFile("TaxInfoVellmark-2025.mdb")), oldExtract);
    // A successful fetch leaves TaxInfoVellmark.orvel beside the server copy; the cancel test
    // checks that it stays absent.
    QVERIFY(QFile::exists(DownloadHome() + "/Data/TaxInfoVellmark.orvel"));
    const SettingsFile& settings = window_->Context().SavedSettings();
    QCOMPARE(settings.Read(settings_key::kDownLdName), QStringLiteral("fetcher"));
    QCOMPARE(settings.Read(settings_key::kDownLdWord), QStringLiteral("dpw"));
    // The download account is saved under its own keys, and the upload user in the file is
    // untouched.
    QCOMPARE(settings.Read(settings_key::kUserName), QStringLiteral("upload-user"));
  }

  void fileOpenPostsShowsTheTotalsAndOpensTheUploadWindow() {
    // Bill 42 has a BillAmt of 100.50; bill 41 has none set here.
    extract_->Insert({{"Bill_No", "41"}, {"SblPrt", "A-41"}});
    extract_->Insert({{"Bill_No", "42"}, {"SblPrt", "A-42"}, {"BillAmt", "100.50"}});
    QTemporaryDir files;
    const QString payments = files.filePath("TCWEBFMA");
    std::string bytes;
    // Two records carrying 10000-cent and 125-cent amounts, which the totals check below sums to
    // 200.00 and 2.50.
    for (qint64 bill : {41, 42})
      bytes += BuildPaymentRecord({2026, bill, Decimal::FromCents(10000), 'Y', Decimal::FromCents(10000),
                                   Decimal::FromCents(125), "20260302", "A-" + std::to_string(bill)});
    WriteAll(payments, QByteArray::fromStdString(bytes));
    platform_->fileAnswers.push_back(payments);
    Trigger(32001);
    // The status shows the count read and the last bill posted.
    QCOMPARE(platform_->statuses.last(), QStringLiteral("TCWEBFMA Records read 2 of 2 ... Bill # 42"));
    QCOMPARE(platform_->messages.size(), size_t(1));
    QCOMPARE(platform_->messages[0].caption, QStringLiteral("Orvel Load Totals "));
    // The load totals' lines, then the counts and the report's path.
    QVERIFY2(platform_->messages[0].text.startsWith(QStringLiteral(
                 "Tax Bill Amt           200.00\n\rPenalty Amt              2.50\n\rCredit Amt               0.50\n\r"
                 "Records read                2\n\rPosted                      2\n\r")),
             qPrintable(platform_->messages[0].text));
    QCOMPARE(platform_->messages[0].icon, MessageIcon::Question);
    QVERIFY2(OpenChild<MyFTPwin>(), "the upload window follows the totals");
    // Posting bill 42 marks it paid with "P".
    QCOMPARE(extract_->Text(42, "Paid_Flag"), std::string("P"));
  }

  // The settings file picked by mistake: one message naming it, nothing posted, no upload window.
  void fileOpenOfAFileThatIsNoPaymentFileShowsOneMessageAndNoUploadWindow() {
    extract_->Insert({{"Bill_No", "43"}, {"DescCode", "Y1"}});
    // A password is written into the settings file so the check below can prove the message does
    // not echo the file's content.
    QVERIFY(
        window_->Context().SavedSettings().Write({{settings_key::kPassWord, "s3cret-pass"}}).Error().message.isEmpty());
    const QString settingsFile = window_->Context().SavedSettings().Path();
    platform_->fileAnswers.push_back(settingsFile);
    Trigger(32001);
    QCOMPARE(platform_->messages.size(), size_t(1));
    QCOMPARE(platform_->messages[0].caption, QStringLiteral("Not a payment file"));
    QVERIFY(platform_->messages[0].text.contains(settingsFile));
    QVERIFY(!platform_->messages[0].text.contains("s3cret-pass"));
    QVERIFY2(!OpenChild<MyFTPwin>(), "no upload window after a refused file");
    // Bill 43's DueDate keeps its two blanks, showing that nothing was posted.
    QCOMPARE(extract_->Text(43, "DueDate"), std::string("  "));
  }

  // A transfer runs on a worker thread: while the server holds the data connection open and
  // silent, the window's own thread still turns its event loop and shows the step in a progress
  // dialog, whose Cancel stops the transfer with nothing changed on either side.
  void cancelWhileTheServerStallsLeavesEveryCopyAsItWas() {
    // Each copy is given distinct bytes so that a cancelled transfer can be shown to have left it
    // exactly as it was.
    const QByteArray serverCopy("previous server copy");
    WriteAll(UploadHome() + "/TaxInfoVellmark.mdb", serverCopy);
    test::TestExtract nextYear;
    const QByteArray nextYearBytes = ReadAll(nextYear.Path());
    WriteAll(DownloadHome() + "/Data/TaxInfoVellmark.mdb", nextYearBytes);
    // The folders are shared with the other tests: the names a transfer may leave start out absent.
    for (const QString& left : {UploadHome() + "/TaxInfoVellmark.mdb.part", UploadHome() + "/TaxInfoVellmark.mdb.old",
                                DownloadHome() + "/Data/TaxInfoVellmark.orvel"})
      QFile::remove(left);
    const QByteArray localExtract = ReadAll(extract_->Path());
    const QString archive = extract_->Folder().PavlonFile("TaxInfoVellmark-2025.mdb");
    window_->Transfer().calendarYear = [] { return 2025; };
    using Files = std::vector<std::pair<QString, std::optional<QByteArray>>>;  // none: the file is absent
    struct Case {
      int menuId;
      QString user;
      QString password;
      QString step;  // what the dialog shows while the server stalls
      QString says;
      Files after;
    };
    const std::vector<Case> cases = {
        {8675,
         "slow-writer",
         "pw",
         "Sending TaxInfoVellmark.mdb",
         "The server keeps its previous copy of TaxInfoVellmark.mdb.",
         {{UploadHome() + "/TaxInfoVellmark.mdb", serverCopy},
          {UploadHome() + "/TaxInfoVellmark.mdb.part", std::nullopt},
          {UploadHome() + "/TaxInfoVellmark.mdb.old", std::nullopt},
          {extract_->Path(), localExtract}}},
        {8677,
         "slow-fetcher",
         "dpw",
         "Fetching /Data/TaxInfoVellmark.mdb",
         "Nothing was changed",
         {{DownloadHome() + "/Data/TaxInfoVellmark.mdb", nextYearBytes},
          {DownloadHome() + "/Data/TaxInfoVellmark.orvel", std::nullopt},
          {extract_->Path(), localExtract},
          {extract_->Path() + ".download", std::nullopt},
          {archive, std::nullopt}}},
    };
    // Messages are cleared on each pass so OneMessageSays sees only this transfer's message.
    for (const Case& c : cases) {
      platform_->messages.clear();
      window_->Context().settings.webServer = "127.0.0.1";
      Trigger(c.menuId);
      auto* transfer = OpenChild<MyFTPwin>();
      QVERIFY(transfer);
      transfer->hUserName(c.user);
      transfer->hPassword(c.password);
      // Only the new-year window asks a yes/no question before it transfers, so only it gets a
      // queued yes.
      if (c.menuId == 8677) platform_->yesNoAnswers.push_back(true);  // the new year asks first
      bool cancelled = false;
      // The timer fires on the window's thread while the click below is still running, which works
      // only if that thread keeps turning its event loop during the transfer.
      QTimer watcher;
      // Passing transfer as the context disconnects the lambda if the window is destroyed.
      connect(&watcher, &QTimer::timeout, transfer, [&] {
        auto* progress = transfer->findChild<QProgressDialog*>("transferProgress");
        auto* cancel = progress ? progress->findChild<QPushButton*>() : nullptr;
        // Waits until the dialog exists, its Cancel is enabled and it shows this case's stalled
        // step, so the cancel lands in the stall and not in an earlier step.
        if (!cancel || !cancel->isEnabled() || !progress->labelText().contains(c.step)) return;
        // Stopped first so Cancel is clicked only once.
        watcher.stop();
        QVERIFY(progress->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        cancelled = true;
      });
      watcher.start(10);
      QTest::mouseClick(transfer->Button(MyFTPwin::kSend), Qt::LeftButton);
      // If the dialog never showed the step, the timer never clicked and the transfer would not
      // end as cancelled.
      QVERIFY2(cancelled, "the window's thread showed the step while the server stalled");
      QCOMPARE(transfer->LastResult().error, FtpError::kCancelled);
      QVERIFY(OneMessageSays({QStringLiteral("was cancelled"), c.says}));
      QCOMPARE(platform_->messages[0].icon, MessageIcon::Information);
      for (const auto& [path, bytes] : c.after) {
        // Each path must exist exactly when bytes are expected; the message is logged with the
        // path to explain a failure.
        QVERIFY2(QFile::exists(path) == bytes.has_value(), qPrintable(path + u'\n' + platform_->messages[0].text));
        if (bytes) QCOMPARE(ReadAll(path), *bytes);
      }
      QVERIFY(window_->Context().oConn->IsConnected());
      window_->MdiArea()->closeAllSubWindows();
    }
  }

  // The server is stopped only after the last test, since all the tests share it.
  void cleanupTestCase() { server_.reset(); }
};

// QTEST_MAIN builds main to run the slots above in order; the .moc include is needed because the
// Q_OBJECT class sits in this .cpp file.
QTEST_MAIN(TransferWindowsTest)
#include "transfer_windows_test.moc"
