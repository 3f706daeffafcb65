#include "gui/set_up_win.h"

#include "transfer/ftp_client.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace pavlon {

const DialogTemplate& SetUpWinTemplate() {
  constexpr unsigned kEdit = kBorder | kAutoHScroll;
  static const DialogTemplate kTemplate{
      "SetUpWin",
      "Orvel Pavlon Parameters",
      {4, 3, 346, 318},
      {"MS Shell Dlg", 8},
      {
          {108, ControlKind::FixedText, "FixedText1", "Pavlon File Name", {8, 18, 86, 13}, kRightAligned},
          {100, ControlKind::Edit, "hFileName", "", {100, 18, 166, 13}, kEdit},
          {107, ControlKind::FixedText, "FixedText2", "Web Site IP", {12, 44, 80, 13}, kRightAligned},
          {101, ControlKind::Edit, "hIP", "", {100, 44, 166, 13}, kEdit | kTabStop},
          {109,
           ControlKind::FixedText,
           "FixedText3",
           "Enter User ID / Password to DownLoad from Web :",
           {12, 73, 256, 13}},
          {113, ControlKind::FixedText, "FixedText4", "User Name", {12, 88, 80, 13}, kRightAligned},
          {112, ControlKind::Edit, "hUserName1", "", {98, 88, 167, 13}, kEdit | kTabStop},
          {111, ControlKind::FixedText, "FixedText5", "Password", {12, 110, 80, 13}, kRightAligned},
          {110, ControlKind::Edit, "hPassword1", "", {100, 110, 166, 13}, kEdit | kTabStop},
          {114,
           ControlKind::FixedText,
           "FixedText6",
           "Enter User ID / Password to UpLoad to Web :",
           {12, 151, 256, 13}},
          {106, ControlKind::FixedText, "FixedText7", "User Name", {13, 166, 80, 13}, kRightAligned},
          {102, ControlKind::Edit, "hUserName", "", {100, 166, 166, 13}, kEdit | kTabStop},
          {105, ControlKind::FixedText, "FixedText8", "Password", {12, 190, 80, 13}, kRightAligned},
          {103, ControlKind::Edit, "hPassword", "", {100, 192, 166, 12}, kEdit | kTabStop},
          {115, ControlKind::FixedText, "FixedText9", "Secure connection", {12, 214, 80, 13}, kRightAligned},
          {116, ControlKind::Area, "hSecure", "", {100, 213, 166, 14}},
          {117, ControlKind::FixedText, "FixedText10", "CA File", {12, 236, 80, 13}, kRightAligned},
          {118, ControlKind::Edit, "hCAFile", "", {100, 236, 166, 13}, kEdit | kTabStop},
          {119, ControlKind::FixedText, "FixedText11", "Host Key", {12, 258, 80, 13}, kRightAligned},
          {120, ControlKind::Edit, "hHostKey", "", {100, 258, 166, 13}, kEdit | kTabStop},
          {104, ControlKind::PushButton, "PushButton1", "Save", {260, 280, 66, 24}, kTabStop},
      }};
  return kTemplate;
}

SetUpWin::SetUpWin(ShellContext& owner, QWidget* parent) : TemplateWindow(SetUpWinTemplate(), parent), owner_(owner) {
  connect(Button(kSave), &QPushButton::clicked, this, &SetUpWin::PushButton1);
  SetMainButton(kSave);
  // Someone looking over the shoulder must not read the passwords.
  for (int id : {kPassword, kPassword1}) Edit(id)->setEchoMode(QLineEdit::Password);
  for (const int id : {kFileName, kIP, kUserName, kPassword, kUserName1, kPassword1, kCAFile, kHostKey})
    Edit(id)->setMaxLength(kMaxTypedSettingLength);
  Edit(kCAFile)->setPlaceholderText(QStringLiteral("PEM file of the office's own certificates (optional)"));
  Edit(kHostKey)->setPlaceholderText(QStringLiteral("SHA256:... of the SFTP server"));
  secure_ = new QComboBox(Control(kSecure));
  secure_->setObjectName(QStringLiteral("hSecureChoice"));
  secure_->addItem(QStringLiteral("FTPS (encrypted FTP)"), SecureModeText(SecureMode::kFtps));
  secure_->addItem(QStringLiteral("SFTP (SSH)"), SecureModeText(SecureMode::kSftp));
  secure_->addItem(QStringLiteral("Off (password sent in clear)"), SecureModeText(SecureMode::kOff));
  auto* layout = new QHBoxLayout(Control(kSecure));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(secure_);
  PostInit();
}

QString SetUpWin::hSecure() const { return secure_->currentData().toString(); }

QString SetUpWin::hSecure(const QString& value) {
  const SecureMode mode = ParseSecureMode(value).value_or(SecureMode::kFtps);
  secure_->setCurrentIndex(secure_->findData(SecureModeText(mode)));
  return hSecure();
}

void SetUpWin::PostInit() {
  hFileName(owner_.cTaxInfo);
  hIP(owner_.cIP);
  hUserName(owner_.cUserName);
  hPassword(owner_.cPassword);
  hUserName1(owner_.cDnldName);
  hPassword1(owner_.cDnldWord);
  hSecure(owner_.cSecure);
  hCAFile(owner_.cCAFile);
  hHostKey(owner_.cHostKey);
}

void SetUpWin::PushButton1() {
  owner_.cTaxInfo = hFileName();
  owner_.cIP = hIP();
  owner_.cUserName = hUserName();
  owner_.cPassword = hPassword();
  owner_.cDnldName = hUserName1();
  owner_.cDnldWord = hPassword1();
  owner_.cSecure = hSecure();
  owner_.cCAFile = hCAFile();
  owner_.cHostKey = hHostKey();
  // A failed write has been shown to the user; the window stays open so nothing typed is lost.
  if (owner_.SaveParameters()) EndWindow();
}

}  // namespace pavlon
