/*
 * Builds the parameters window from a static dialog template, then adds what the template cannot
 * hold: hidden password echo, a length cap on every edit, placeholder hints and a protocol combo
 * box placed inside an empty area control. The kEditedSettings table pairs each edit's id with an
 * OfficeSettings member, so ShowSettings and EditedSettings walk the same eight pairs in opposite
 * directions, while the protocol goes through the combo box on its own. The constructor fills the
 * window from the shell's settings; OnSave writes the edits back into them and closes the window
 * only when SaveParameters succeeds.
 */
#include "gui/set_up_win.h"

#include "transfer/ftp_client.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <utility>

namespace pavlon {

// Each control id here is the one SetUpWin's ControlId enum names, so Edit(id) and Button(kSave)
// find these controls; id 116 is an empty area that the constructor fills with the protocol combo
// box.
const DialogTemplate& SetUpWinTemplate() {
  // The style all edits share; every edit except the file name edit also takes kTabStop.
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

// OnSave runs on a click of the Save button, the one control of kind PushButton in the template.
SetUpWin::SetUpWin(ShellContext& owner, QWidget* parent) : TemplateWindow(SetUpWinTemplate(), parent), owner_(owner) {
  connect(Button(kSave), &QPushButton::clicked, this, &SetUpWin::OnSave);
  SetMainButton(kSave);
  // Someone looking over the shoulder must not read the passwords.
  for (int id : {kUploadPassword, kDownloadPassword}) Edit(id)->setEchoMode(QLineEdit::Password);
  // All eight edits get the same cap, the two password edits included.
  for (const int id :
       {kExtractName, kWebServer, kUploadUser, kUploadPassword, kDownloadUser, kDownloadPassword, kCAFile, kHostKey})
    Edit(id)->setMaxLength(kMaxTypedSettingLength);
  Edit(kCAFile)->setPlaceholderText(QStringLiteral("PEM file of the office's own certificates (optional)"));
  Edit(kHostKey)->setPlaceholderText(QStringLiteral("SHA256:... of the SFTP server"));
  // The combo box is a child of the area control, and the zero-margin layout below makes it fill
  // that area's rectangle.
  secure_ = new QComboBox(Control(kSecure));
  secure_->setObjectName(QStringLiteral("hSecureChoice"));
  // Each item carries the setting's own spelling from SecureModeText as its data, so Secure()
  // reads it back and Secure(value) finds it with findData.
  secure_->addItem(QStringLiteral("FTPS (encrypted FTP)"), SecureModeText(SecureMode::kFtps));
  secure_->addItem(QStringLiteral("SFTP (SSH)"), SecureModeText(SecureMode::kSftp));
  secure_->addItem(QStringLiteral("Off (password sent in clear)"), SecureModeText(SecureMode::kOff));
  auto* layout = new QHBoxLayout(Control(kSecure));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(secure_);
  // This must come after secure_ is created, because ShowSettings calls Secure(value).
  ShowSettings(owner_.settings);
}

QString SetUpWin::Secure() const { return secure_->currentData().toString(); }

QString SetUpWin::Secure(const QString& value) {
  // An empty or unknown value falls back to FTPS: "xyz" parses to nothing, becomes kFtps, and
  // findData selects the first item, index 0.
  const SecureMode mode = ParseSecureMode(value).value_or(SecureMode::kFtps);
  secure_->setCurrentIndex(secure_->findData(SecureModeText(mode)));
  return Secure();
}

namespace {

// Each edit of the window and the setting it shows.
const std::array<std::pair<int, QString OfficeSettings::*>, 8> kEditedSettings = {{
    {SetUpWin::kExtractName, &OfficeSettings::extractName},
    {SetUpWin::kWebServer, &OfficeSettings::webServer},
    {SetUpWin::kUploadUser, &OfficeSettings::uploadUser},
    {SetUpWin::kUploadPassword, &OfficeSettings::uploadPassword},
    {SetUpWin::kDownloadUser, &OfficeSettings::downloadUser},
    {SetUpWin::kDownloadPassword, &OfficeSettings::downloadPassword},
    {SetUpWin::kCAFile, &OfficeSettings::caFile},
    {SetUpWin::kHostKey, &OfficeSettings::hostKey},
}};

}  // namespace

void SetUpWin::ShowSettings(const OfficeSettings& settings) {
  // The pointers to members let one table drive both filling the edits here and reading them back
  // in EditedSettings.
  for (const auto& [id, field] : kEditedSettings) SetEditText(id, settings.*field);
  Secure(settings.secure);
}

// Taking the settings by value means fields this window does not edit pass through unchanged into
// the result.
OfficeSettings SetUpWin::EditedSettings(OfficeSettings settings) const {
  for (const auto& [id, field] : kEditedSettings) settings.*field = EditText(id);
  settings.secure = Secure();
  return settings;
}

void SetUpWin::OnSave() {
  // The edits reach the shell's in-memory settings before the write, so they remain there even
  // when SaveParameters reports a failure.
  owner_.settings = EditedSettings(owner_.settings);
  // A failed write has been shown to the user; the window stays open so nothing typed is lost.
  if (owner_.SaveParameters()) EndWindow();
}

}  // namespace pavlon
