// The set-up window, offscreen: it shows the main window's values, "Save" writes
// all six keys trimmed, and the close box changes nothing.
#include "gui/set_up_win.h"
#include "gui/standard_shell_window.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "gui/main_menu.h"

using namespace pavlon;

// Each slot builds its own shell window, opens set-up from the File menu and checks the edits or
// the saved settings; platform_ is one recorder kept for the life of the test object.
class SetUpWinTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  // The window under test gets this platform by reference, so anything it records stays here until
  // a slot clears it.
  test::TestPlatform platform_;

  // The item whose menuId is 8673 (the one the shell test's table names "Set Up") is triggered;
  // the newest sub-window's widget is then cast, giving null when no window opened or the newest
  // is not a SetUpWin.
  static SetUpWin* OpenFromMenu(StandardShellWindow& window) {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == 8673) action->trigger();
    const auto windows = window.MdiArea()->subWindowList();
    return windows.isEmpty() ? nullptr : qobject_cast<SetUpWin*>(windows.last()->widget());
  }

  // Nine distinct values, one per field, so a value seen in an edit or in the saved file can be
  // traced to the one field it came from.
  static void Fill(ShellContext& context) {
    context.settings.extractName = "Extract.mdb";
    context.settings.webServer = "127.0.0.1";
    context.settings.uploadUser = "upload";
    context.settings.uploadPassword = "up-secret";
    context.settings.downloadUser = "download";
    context.settings.downloadPassword = "down-secret";
    context.settings.secure = "sftp";
    context.settings.caFile = "/etc/office-ca.pem";
    context.settings.hostKey = "SHA256:abc";
  }

 private slots:
  void showsTheMainWindowValuesInItsSixEdits() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    QVERIFY(setUp);
    // The caption is checked as well, so a window of another kind cannot pass as this one.
    QCOMPARE(setUp->windowTitle(), QStringLiteral("Orvel Pavlon Parameters"));
    QCOMPARE(setUp->ExtractName(), QStringLiteral("Extract.mdb"));
    QCOMPARE(setUp->WebServer(), QStringLiteral("127.0.0.1"));
    QCOMPARE(setUp->UploadUser(), QStringLiteral("upload"));
    QCOMPARE(setUp->UploadPassword(), QStringLiteral("up-secret"));
    QCOMPARE(setUp->DownloadUser(), QStringLiteral("download"));
    QCOMPARE(setUp->DownloadPassword(), QStringLiteral("down-secret"));
    QCOMPARE(setUp->Secure(), QStringLiteral("sftp"));
    QCOMPARE(setUp->CaFile(), QStringLiteral("/etc/office-ca.pem"));
    QCOMPARE(setUp->HostKey(), QStringLiteral("SHA256:abc"));
    QCOMPARE(setUp->Edit(SetUpWin::kUploadPassword)->echoMode(), QLineEdit::Password);
    QCOMPARE(setUp->Edit(SetUpWin::kDownloadPassword)->echoMode(), QLineEdit::Password);
    QCOMPARE(setUp->Edit(SetUpWin::kUploadUser)->echoMode(), QLineEdit::Normal);
    QCOMPARE(setUp->Edit(SetUpWin::kExtractName)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(setUp->Button(SetUpWin::kSave)->text(), QStringLiteral("Save"));
    // The shell's frame opens at the template's box, not collapsed.
    const QSize box = setUp->Units().ToPixels({0, 0, 346, 255}).size();
    // The template box of 346x255 dialog units is converted by the window's own Units(); the frame
    // may be larger but never smaller than that.
    QVERIFY(setUp->width() >= box.width() && setUp->height() >= box.height());
  }

  // The loop covers the six listed ids; for each, 120 keystrokes are typed into a cleared edit and
  // the text must end at exactly 99.
  void typingStopsAt99CharactersInEveryEdit() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    SetUpWin* setUp = OpenFromMenu(window);
    for (const int id : {SetUpWin::kExtractName, SetUpWin::kWebServer, SetUpWin::kUploadUser, SetUpWin::kUploadPassword,
                         SetUpWin::kDownloadUser, SetUpWin::kDownloadPassword}) {
      QLineEdit* edit = setUp->Edit(id);
      edit->clear();
      QTest::keyClicks(edit, QString(120, 'k'));
      QCOMPARE(edit->text(), QString(99, 'k'));
    }
  }

  // The choice offers exactly the three protocols; a value the file may hold by mistake shows as FTPS, never Off.
  void theSecureChoiceOffersTheThreeProtocolsAndFallsBackToFtps() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    SetUpWin* setUp = OpenFromMenu(window);
    // The one-argument Secure() returns what the choice then holds: " SFTP " is trimmed and
    // lower-cased to "sftp", while "no" and the empty text both land on "ftps".
    QCOMPARE(setUp->SecureChoice()->count(), 3);
    for (const char* value : {"ftps", "sftp", "off"}) QCOMPARE(setUp->Secure(value), QString::fromLatin1(value));
    QCOMPARE(setUp->Secure(" SFTP "), QStringLiteral("sftp"));
    QCOMPARE(setUp->Secure("no"), QStringLiteral("ftps"));
    QCOMPARE(setUp->Secure(""), QStringLiteral("ftps"));
  }

  void saveWritesAllSixKeysTrimmedAndCloses() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    setUp->WebServer("  10.0.0.7 ");
    setUp->DownloadPassword(" new-down ");
    // Index 2 is the choice that saves as "off", as the read of kSecure below shows.
    setUp->SecureChoice()->setCurrentIndex(2);
    setUp->CaFile(" /office/ca.pem");
    QTest::mouseClick(setUp->Button(SetUpWin::kSave), Qt::LeftButton);
    // The context keeps the edit text as typed, spaces and all; only the written file is trimmed.
    QCOMPARE(window.Context().settings.webServer, QStringLiteral("  10.0.0.7 "));
    // Fields left alone (extract name, upload user and password, host key) must come back exactly
    // as Fill set them.
    const SettingsFile& settings = window.Context().SavedSettings();
    QCOMPARE(settings.Read(settings_key::kIP), QStringLiteral("10.0.0.7"));
    QCOMPARE(settings.Read(settings_key::kTaxInfo), QStringLiteral("Extract.mdb"));
    QCOMPARE(settings.Read(settings_key::kUserName), QStringLiteral("upload"));
    QCOMPARE(settings.Read(settings_key::kPassWord), QStringLiteral("up-secret"));
    QCOMPARE(settings.Read(settings_key::kDownLdName), QStringLiteral("download"));
    QCOMPARE(settings.Read(settings_key::kDownLdWord), QStringLiteral("new-down"));
    QCOMPARE(settings.Read(settings_key::kSecure), QStringLiteral("off"));
    QCOMPARE(settings.Read(settings_key::kCAFile), QStringLiteral("/office/ca.pem"));
    QCOMPARE(settings.Read(settings_key::kHostKey), QStringLiteral("SHA256:abc"));
    // QTRY keeps the event loop turning, so a close that lands after the click's own events still
    // passes.
    QTRY_VERIFY(window.MdiArea()->subWindowList().isEmpty());
  }

  void theCloseBoxChangesNothing() {
    // A home of its own: the save test writes a settings file into home_, and this slot has to
    // prove that no file exists at all.
    QTemporaryDir home;
    StandardShellWindow window(ProgramFolder(home.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    setUp->WebServer("10.9.9.9");
    // Closing the frame rather than pressing a button takes the close-box path.
    window.MdiArea()->subWindowList().first()->close();
    QCOMPARE(window.Context().settings.webServer, QStringLiteral("127.0.0.1"));
    QVERIFY(!QFile::exists(window.Context().Folder().SettingsFile()));
  }
};

QTEST_MAIN(SetUpWinTest)
#include "set_up_win_test.moc"
