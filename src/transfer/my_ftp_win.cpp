/*
 * A dialog that uploads the local extract to the server. Its controls come from a static template.
 * PostInit fills the edits from the shell's fields or stored settings. PushButton1 copies the
 * typed values back into the shell and saves them. RunTransfer then runs the upload, reports the
 * outcome and closes the window.
 */
#include "transfer/my_ftp_win.h"

#include "transfer/extract_upload.h"

#include <QLineEdit>
#include <QPushButton>

namespace pavlon {

// Built once. The control IDs here are the ones Edit() and Button() look up.
const DialogTemplate& MyFTPwinTemplate() {
  constexpr unsigned kEdit = kBorder | kAutoHScroll | kTabStop;
  static const DialogTemplate kTemplate{
      "MyFTPwin",
      "FTP File to Orvelco",
      {10, 9, 286, 186},
      {"MS Shell Dlg", 8},
      {
          {108, ControlKind::FixedText, "FixedText1", "Uploaded File Name", {16, 18, 80, 13}, kRightAligned},
          {106, ControlKind::Edit, "hFileName", "", {100, 18, 166, 13}, kBorder | kAutoHScroll | kReadOnly},
          {103, ControlKind::FixedText, "FixedText2", "Web Site IP", {16, 44, 80, 13}, kRightAligned},
          {100, ControlKind::Edit, "hIP", "", {104, 44, 166, 13}, kEdit},
          {104, ControlKind::FixedText, "FixedText3", "User Name", {16, 73, 80, 13}, kRightAligned},
          {101, ControlKind::Edit, "hUserName", "", {102, 73, 167, 13}, kEdit},
          {105, ControlKind::FixedText, "FixedText4", "Password", {16, 98, 80, 13}, kRightAligned},
          {102, ControlKind::Edit, "hPassword", "", {102, 98, 167, 13}, kEdit},
          {107, ControlKind::PushButton, "PushButton1", "Send File", {200, 144, 66, 24}, kTabStop},
      }};
  return kTemplate;
}

MyFTPwin::MyFTPwin(ShellContext& owner, TransferSettings settings, QWidget* parent)
    : TemplateWindow(MyFTPwinTemplate(), parent), owner_(owner), settings_(std::move(settings)) {
  connect(Button(kSend), &QPushButton::clicked, this, [this] { PushButton1(); });
  // Someone looking over the shoulder must not read the password.
  Edit(kPassword)->setEchoMode(QLineEdit::Password);
  // Caps what can be typed into the three editable fields. The file name edit is read-only, so it
  // is left out.
  for (const int id : {kIP, kUserName, kPassword}) Edit(id)->setMaxLength(kMaxTypedSettingLength);
}

// The shell's field wins when it holds non-blank text. When it is blank or only spaces, the stored
// setting is read into that field, so the shell keeps the value too.
void MyFTPwin::FillEdit(QString& field, const char* key, int editId) {
  if (field.trimmed().isEmpty()) field = owner_.Settings().Read(key);
  SetEditText(editId, field);
}

void MyFTPwin::PostInit() {
  FillEdit(owner_.cIP, settings_key::kIP, kIP);
  FillEdit(owner_.cTaxInfo, settings_key::kTaxInfo, kFileName);
  FillEdit(owner_.cUserName, settings_key::kUserName, kUserName);
  FillEdit(owner_.cPassword, settings_key::kPassWord, kPassword);
}

// Takes the address, user and password from the edits as they are now, not from the shell. An
// unknown Secure text falls back to FTPS.
FtpAccount MyFTPwin::Account() const {
  return {hIP(), settings_.port, hUserName(), hPassword(),
          SecurityFromSettings(owner_.cSecure, owner_.cCAFile, owner_.cHostKey)};
}

void MyFTPwin::RunTransfer(const std::function<TransferResult(const TransferObserver&)>& transfer) {
  PlatformServices& platform = owner_.Platform();
  // The shell's database connection stays closed for the whole transfer. SetConnection reopens it
  // afterwards, whatever the outcome.
  if (owner_.oConn) owner_.oConn->Disconnect();
  platform.SetWaitPointer(true);
  TransferObserver observer;
  observer.step = [&platform](const QString& step) { platform.ShowStatus(step); };
  // Always returns true, so the transfer is never cancelled from this window.
  observer.progress = [&platform, this](qint64 done, qint64 total) {
    platform.ShowStatus(QStringLiteral("%1: %2 of %3 bytes").arg(hFileName().trimmed()).arg(done).arg(total));
    return true;
  };
  lastResult_ = transfer(observer);
  platform.SetWaitPointer(false);

  // A refused log-on shows a fixed text instead of the result's own text.
  if (lastResult_.outcome == TransferOutcome::kLogOnFailed) {
    platform.ShowMessage(lastResult_.caption, kLogOnFailedText, MessageIcon::Exclamation);
  } else if (!lastResult_.Ok()) {
    platform.ShowMessage(lastResult_.caption, lastResult_.text, MessageIcon::Exclamation);
  } else {
    // A successful run may still carry a warning, such as a remote rename that failed. The warning
    // is shown before the status line.
    if (!lastResult_.warning.isEmpty())
      platform.ShowMessage(lastResult_.caption, lastResult_.warning, MessageIcon::Exclamation);
    platform.ShowStatus(lastResult_.text);
  }
  owner_.SetConnection();
  EndWindow();
}

void MyFTPwin::PushButton1() {
  owner_.cIP = hIP();
  owner_.cUserName = hUserName();
  owner_.cPassword = hPassword();
  owner_.SaveParameters();
  // The lambda captures request by reference. This works because RunTransfer calls it before
  // returning.
  const UploadRequest request{Account(), owner_.cTaxInfo, owner_.ExtractPath()};
  RunTransfer([&](const TransferObserver& observer) { return UploadExtract(request, settings_.options, observer); });
}

}  // namespace pavlon
