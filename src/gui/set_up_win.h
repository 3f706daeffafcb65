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
    kExtractName = 100,
    kWebServer = 101,
    kUploadUser = 102,
    kUploadPassword = 103,
    kSave = 104,
    kDownloadPassword = 110,
    kDownloadUser = 112,
    kSecure = 116,
    kCAFile = 118,
    kHostKey = 120
  };

  SetUpWin(ShellContext& owner, QWidget* parent = nullptr);

  // Fills the edits from `settings`.
  void ShowSettings(const OfficeSettings& settings);
  // `settings` with what the edits hold now.
  [[nodiscard]] OfficeSettings EditedSettings(OfficeSettings settings) const;

  [[nodiscard]] QString ExtractName() const { return EditText(kExtractName); }
  QString ExtractName(const QString& value) { return SetEditText(kExtractName, value); }
  [[nodiscard]] QString WebServer() const { return EditText(kWebServer); }
  QString WebServer(const QString& value) { return SetEditText(kWebServer, value); }
  [[nodiscard]] QString UploadUser() const { return EditText(kUploadUser); }
  QString UploadUser(const QString& value) { return SetEditText(kUploadUser, value); }
  [[nodiscard]] QString UploadPassword() const { return EditText(kUploadPassword); }
  QString UploadPassword(const QString& value) { return SetEditText(kUploadPassword, value); }
  [[nodiscard]] QString DownloadUser() const { return EditText(kDownloadUser); }
  QString DownloadUser(const QString& value) { return SetEditText(kDownloadUser, value); }
  [[nodiscard]] QString DownloadPassword() const { return EditText(kDownloadPassword); }
  QString DownloadPassword(const QString& value) { return SetEditText(kDownloadPassword, value); }
  [[nodiscard]] QString CaFile() const { return EditText(kCAFile); }
  QString CaFile(const QString& value) { return SetEditText(kCAFile, value); }
  [[nodiscard]] QString HostKey() const { return EditText(kHostKey); }
  QString HostKey(const QString& value) { return SetEditText(kHostKey, value); }
  // The chosen protocol as the Secure setting spells it: "ftps", "sftp" or "off".
  [[nodiscard]] QString Secure() const;
  // Chooses the protocol a Secure value names; a value that names none chooses FTPS.
  QString Secure(const QString& value);
  [[nodiscard]] QComboBox* SecureChoice() const { return secure_; }

 public slots:
  void OnSave();

 private:
  ShellContext& owner_;
  QComboBox* secure_ = nullptr;
};

const DialogTemplate& SetUpWinTemplate();

}  // namespace pavlon
