#pragma once

#include "gui/dialog_template.h"
#include "session/shell_context.h"

class QComboBox;

namespace pavlon {

// "Orvel Pavlon Parameters": edits the extract file name, the web server
// address, the upload and download accounts and how the transfers are secured
// (the protocol, an office's own certificates, the SFTP host key), as the main
// window holds them. "Save" stores them in the settings file; the close box
// discards the edits.
class SetUpWin : public TemplateWindow {
  Q_OBJECT
 public:
  enum ControlId {
    kFileName = 100,
    kIP = 101,
    kUserName = 102,
    kPassword = 103,
    kSave = 104,
    kPassword1 = 110,
    kUserName1 = 112,
    kSecure = 116,
    kCAFile = 118,
    kHostKey = 120
  };

  SetUpWin(ShellContext& owner, QWidget* parent = nullptr);

  void PostInit();

  [[nodiscard]] QString hFileName() const { return EditText(kFileName); }
  QString hFileName(const QString& value) { return SetEditText(kFileName, value); }
  [[nodiscard]] QString hIP() const { return EditText(kIP); }
  QString hIP(const QString& value) { return SetEditText(kIP, value); }
  [[nodiscard]] QString hUserName() const { return EditText(kUserName); }
  QString hUserName(const QString& value) { return SetEditText(kUserName, value); }
  [[nodiscard]] QString hPassword() const { return EditText(kPassword); }
  QString hPassword(const QString& value) { return SetEditText(kPassword, value); }
  [[nodiscard]] QString hUserName1() const { return EditText(kUserName1); }
  QString hUserName1(const QString& value) { return SetEditText(kUserName1, value); }
  [[nodiscard]] QString hPassword1() const { return EditText(kPassword1); }
  QString hPassword1(const QString& value) { return SetEditText(kPassword1, value); }
  [[nodiscard]] QString hCAFile() const { return EditText(kCAFile); }
  QString hCAFile(const QString& value) { return SetEditText(kCAFile, value); }
  [[nodiscard]] QString hHostKey() const { return EditText(kHostKey); }
  QString hHostKey(const QString& value) { return SetEditText(kHostKey, value); }
  // The chosen protocol as the Secure setting spells it: "ftps", "sftp" or "off".
  [[nodiscard]] QString hSecure() const;
  // Chooses the protocol a Secure value names; a value that names none chooses FTPS.
  QString hSecure(const QString& value);
  [[nodiscard]] QComboBox* SecureChoice() const { return secure_; }

 public slots:
  void PushButton1();

 private:
  ShellContext& owner_;
  QComboBox* secure_ = nullptr;
};

const DialogTemplate& SetUpWinTemplate();

}  // namespace pavlon
