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

#include "gui/empty_shell_menu.h"

using namespace pavlon;

class SetUpWinTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  test::TestPlatform platform_;

  static SetUpWin* OpenFromMenu(StandardShellWindow& window) {
    for (QAction* action : window.Menu()->FileMenu()->actions())
      if (action->property("menuId").toInt() == 8673) action->trigger();
    const auto windows = window.MdiArea()->subWindowList();
    return windows.isEmpty() ? nullptr : qobject_cast<SetUpWin*>(windows.last()->widget());
  }

  static void Fill(ShellContext& context) {
    context.cTaxInfo = "Extract.mdb";
    context.cIP = "127.0.0.1";
    context.cUserName = "upload";
    context.cPassword = "up-secret";
    context.cDnldName = "download";
    context.cDnldWord = "down-secret";
    context.cSecure = "sftp";
    context.cCAFile = "/etc/office-ca.pem";
    context.cHostKey = "SHA256:abc";
  }

 private slots:
  void showsTheMainWindowValuesInItsSixEdits() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    QVERIFY(setUp);
    QCOMPARE(setUp->windowTitle(), QStringLiteral("Orvel Pavlon Parameters"));
    QCOMPARE(setUp->hFileName(), QStringLiteral("Extract.mdb"));
    QCOMPARE(setUp->hIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(setUp->hUserName(), QStringLiteral("upload"));
    QCOMPARE(setUp->hPassword(), QStringLiteral("up-secret"));
    QCOMPARE(setUp->hUserName1(), QStringLiteral("download"));
    QCOMPARE(setUp->hPassword1(), QStringLiteral("down-secret"));
    QCOMPARE(setUp->hSecure(), QStringLiteral("sftp"));
    QCOMPARE(setUp->hCAFile(), QStringLiteral("/etc/office-ca.pem"));
    QCOMPARE(setUp->hHostKey(), QStringLiteral("SHA256:abc"));
    QCOMPARE(setUp->Edit(SetUpWin::kPassword)->echoMode(), QLineEdit::Password);
    QCOMPARE(setUp->Edit(SetUpWin::kPassword1)->echoMode(), QLineEdit::Password);
    QCOMPARE(setUp->Edit(SetUpWin::kUserName)->echoMode(), QLineEdit::Normal);
    QCOMPARE(setUp->Edit(SetUpWin::kFileName)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(setUp->Button(SetUpWin::kSave)->text(), QStringLiteral("Save"));
    // The shell's frame opens at the template's box, not collapsed.
    const QSize box = setUp->Units().ToPixels({0, 0, 346, 255}).size();
    QVERIFY(setUp->width() >= box.width() && setUp->height() >= box.height());
  }

  void typingStopsAt99CharactersInEveryEdit() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    SetUpWin* setUp = OpenFromMenu(window);
    for (const int id : {SetUpWin::kFileName, SetUpWin::kIP, SetUpWin::kUserName, SetUpWin::kPassword,
                         SetUpWin::kUserName1, SetUpWin::kPassword1}) {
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
    QCOMPARE(setUp->SecureChoice()->count(), 3);
    for (const char* value : {"ftps", "sftp", "off"}) QCOMPARE(setUp->hSecure(value), QString::fromLatin1(value));
    QCOMPARE(setUp->hSecure(" SFTP "), QStringLiteral("sftp"));
    QCOMPARE(setUp->hSecure("no"), QStringLiteral("ftps"));
    QCOMPARE(setUp->hSecure(""), QStringLiteral("ftps"));
  }

  void saveWritesAllSixKeysTrimmedAndCloses() {
    StandardShellWindow window(ProgramFolder(home_.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    setUp->hIP("  10.0.0.7 ");
    setUp->hPassword1(" new-down ");
    setUp->SecureChoice()->setCurrentIndex(2);
    setUp->hCAFile(" /office/ca.pem");
    QTest::mouseClick(setUp->Button(SetUpWin::kSave), Qt::LeftButton);
    QCOMPARE(window.Context().cIP, QStringLiteral("  10.0.0.7 "));
    const SettingsFile& settings = window.Context().Settings();
    QCOMPARE(settings.Read(settings_key::kIP), QStringLiteral("10.0.0.7"));
    QCOMPARE(settings.Read(settings_key::kTaxInfo), QStringLiteral("Extract.mdb"));
    QCOMPARE(settings.Read(settings_key::kUserName), QStringLiteral("upload"));
    QCOMPARE(settings.Read(settings_key::kPassWord), QStringLiteral("up-secret"));
    QCOMPARE(settings.Read(settings_key::kDownLdName), QStringLiteral("download"));
    QCOMPARE(settings.Read(settings_key::kDownLdWord), QStringLiteral("new-down"));
    QCOMPARE(settings.Read(settings_key::kSecure), QStringLiteral("off"));
    QCOMPARE(settings.Read(settings_key::kCAFile), QStringLiteral("/office/ca.pem"));
    QCOMPARE(settings.Read(settings_key::kHostKey), QStringLiteral("SHA256:abc"));
    QTRY_VERIFY(window.MdiArea()->subWindowList().isEmpty());
  }

  void theCloseBoxChangesNothing() {
    QTemporaryDir home;
    StandardShellWindow window(ProgramFolder(home.path()), platform_);
    Fill(window.Context());
    SetUpWin* setUp = OpenFromMenu(window);
    setUp->hIP("10.9.9.9");
    window.MdiArea()->subWindowList().first()->close();
    QCOMPARE(window.Context().cIP, QStringLiteral("127.0.0.1"));
    QVERIFY(!QFile::exists(window.Context().Folder().SettingsFile()));
  }
};

QTEST_MAIN(SetUpWinTest)
#include "set_up_win_test.moc"
