/*
 * Drives the transfer window shared by the upload and the new-year download. The constructor
 * builds controls from MyFTPwinTemplate, PostInit fills them from the shell's settings or the
 * settings file, and PushButton1 saves what was typed and passes a transfer function to
 * RunTransfer. RunTransfer releases the shell's database connection and runs the transfer on a
 * worker thread. Meanwhile a TransferWatch feeds the progress dialog and status bar and carries
 * Cancel. It then stores the result in lastResult_, reports it through Report and the overridable
 * SuccessText, reconnects and closes the window. Free helpers turn failure kinds and byte counts
 * into the user's words.
 */
#include "gui/my_ftp_win.h"

#include "gui/background_work.h"
#include "transfer/extract_upload.h"

#include "db/database_connection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pavlon {

namespace {

// Adds a full stop only when missing, so "Disk full" and "Disk full." both end as the same
// sentence.
QString Sentence(const QString& words) { return words.endsWith(u'.') ? words : words + u'.'; }

// What the user can do about each kind of failure; every setting it names is under File > Set Up.
QString WhatToCheck(TransferFailure failure) {
  // kUntrusted returns empty so Report adds no advice paragraph; kNone and kOther fall through to
  // the general pointer to Set Up.
  switch (failure) {
    case TransferFailure::kAccountRefused:
      return QStringLiteral("Check the user name and password under File > Set Up.");
    case TransferFailure::kServerUnreachable:
      return QStringLiteral("Check the Web Site IP under File > Set Up, and that this computer is on the network.");
    case TransferFailure::kFileRefused:
      return QStringLiteral("Check the account and the file name under File > Set Up; the server's reply says why.");
    case TransferFailure::kUntrusted: return {};  // the engine's text names the setting to change
    case TransferFailure::kNone:
    case TransferFailure::kOther: break;
  }
  return QStringLiteral("The file name, the Web Site IP and the accounts are under File > Set Up.");
}

// What a transfer on the worker thread tells the progress dialog and the status bar.
class TransferWatch : public TransferObserver, public ProgressWatch {
 public:
  // Where the steps go besides the dialog; set on the worker thread before the transfer starts.
  void SetStatusLine(PlatformServices& platform) { statusLine_ = &platform; }

  // Each step also goes to the status line once SetStatusLine has run; before that only the dialog
  // sees it.
  void StepBegun(TransferPhase phase, const QString& step) override {
    SetStep(step, phase != TransferPhase::kPuttingInPlace);
    if (statusLine_) statusLine_->ShowStatus(step);
  }
  // Returning false stops the engine: a Cancel, from the dialog or through RunningWork, becomes
  // the answer to the next progress call.
  [[nodiscard]] bool KeepGoing(TransferPhase /*phase*/, qint64 done, qint64 total) override {
    SetCount(done, total);
    return !CancelAsked();
  }

 private:
  // Null until SetStatusLine, so a step begun before then reaches only the dialog.
  PlatformServices* statusLine_ = nullptr;
};

// The step, and the bytes moved once there are any: "12.0 KB of 20.5 KB".
QString TransferProgressText(const ProgressWatch::Snapshot& now) {
  // With neither count known only the step shows; a known done with unknown total shows e.g. "12.0
  // KB" without the " of" part.
  if (now.done <= 0 && now.total <= 0) return now.step;
  const QString of = now.total > 0 ? QStringLiteral(" of %1").arg(TransferSizeText(now.total)) : QString();
  return QStringLiteral("%1\n%2%3").arg(now.step, TransferSizeText(now.done), of);
}

}  // namespace

// Only the three kinds the user can act on get a headline; the others return empty so Report falls
// back to the engine's text.
QString TransferFailureHeadline(const TransferResult& result) {
  switch (result.failure) {
    case TransferFailure::kAccountRefused: return QStringLiteral("The server refused the user name or password");
    case TransferFailure::kServerUnreachable:
      return QStringLiteral("Cannot reach the web server at %1").arg(result.server);
    case TransferFailure::kFileRefused: return QStringLiteral("The server refused the file: %1").arg(result.reason);
    case TransferFailure::kUntrusted:  // the engine's text says it all
    case TransferFailure::kNone:
    case TransferFailure::kOther: break;
  }
  return {};
}

// Units are binary: 1023 stays "1023 bytes", 1536 is 1536/1024 = 1.5 so "1.5 KB", and 1048576
// gives "1.0 MB".
QString TransferSizeText(qint64 bytes) {
  constexpr qint64 kKilobyte = 1024;
  const auto in = [bytes](qint64 unit) { return static_cast<double>(bytes) / static_cast<double>(unit); };
  if (bytes < kKilobyte) return QStringLiteral("%1 bytes").arg(bytes);
  if (bytes < kKilobyte * kKilobyte) return QStringLiteral("%1 KB").arg(in(kKilobyte), 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(in(kKilobyte * kKilobyte), 0, 'f', 1);
}

const DialogTemplate& MyFTPwinTemplate() {
  // The three typed edits share this style; the file-name edit is read-only and not a tab stop.
  constexpr unsigned kEdit = kBorder | kAutoHScroll | kTabStop;
  // A function-local static, built on the first call and shared by every window after it.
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
          {109, ControlKind::FixedText, "BillsFrom", "", {16, 122, 250, 13}, 0},
          {107, ControlKind::PushButton, "PushButton1", "Send File", {200, 144, 66, 24}, kTabStop},
      }};
  return kTemplate;
}

MyFTPwin::MyFTPwin(ShellContext& owner, TransferSettings settings, QWidget* parent)
    : TemplateWindow(MyFTPwinTemplate(), parent), owner_(owner), settings_(std::move(settings)) {
  // Calls the virtual PushButton1, so the download window's override runs for its own button.
  connect(Button(kSend), &QPushButton::clicked, this, [this] { PushButton1(); });
  SetMainButton(kSend);
  // Someone looking over the shoulder must not read the password.
  Edit(kPassword)->setEchoMode(QLineEdit::Password);
  for (const int id : {kIP, kUserName, kPassword}) Edit(id)->setMaxLength(kMaxTypedSettingLength);
}

// A field already set in the shell's settings wins; only a blank one is replaced by the saved
// value. The field itself is written, so later saves and requests see it.
void MyFTPwin::FillEdit(QString& field, const char* key, int editId) {
  if (field.trimmed().isEmpty()) field = owner_.SavedSettings().Read(key);
  SetEditText(editId, field);
}

QString MyFTPwin::BillsSource() const {
  const QString source = owner_.settings.dataSource.trimmed();
  // Empty when the data source is the extract file itself: the bills then travel inside the file
  // and no separate server is involved.
  return IsExtractFileSource(source, owner_.ExtractPath()) ? QString() : source;
}

QString MyFTPwin::BillsSourceLabel() const {
  const QString source = BillsSource();
  return source.isEmpty() ? QStringLiteral("Extract: %1").arg(owner_.settings.extractName.trimmed())
                          : DataSourceLabel(source);
}

void MyFTPwin::ShowBillsSource(const QString& words) {
  // words must hold a %1 for the label; if the control is not a QLabel nothing is shown.
  if (auto* label = qobject_cast<QLabel*>(Control(kBillsFrom))) label->setText(words.arg(BillsSourceLabel()));
}

void MyFTPwin::PostInit() {
  ShowBillsSource(QStringLiteral("Bills from: %1"));
  FillEdit(owner_.settings.webServer, settings_key::kIP, kIP);
  FillEdit(owner_.settings.extractName, settings_key::kTaxInfo, kFileName);
  FillEdit(owner_.settings.uploadUser, settings_key::kUserName, kUserName);
  FillEdit(owner_.settings.uploadPassword, settings_key::kPassWord, kPassword);
}

// Built from the edits as typed, so a transfer uses what is on screen even before it is saved.
FtpAccount MyFTPwin::Account() const {
  return {hIP(), settings_.port, hUserName(), hPassword(),
          SecurityFromSettings(owner_.settings.secure, owner_.settings.caFile, owner_.settings.hostKey)};
}

void MyFTPwin::RunTransfer(const std::function<TransferResult(TransferObserver&)>& transfer) {
  // The extract may be replaced or sent: the shell's connection lets go of it meanwhile.
  if (owner_.oConn) owner_.oConn->Disconnect();
  // Read before the run, for the name the shell shows while the transfer is running.
  const QString file = hFileName().trimmed();
  TransferWatch watch;
  const BackgroundWork work{this, windowTitle(), QStringLiteral("transferProgress"), TransferProgressText};
  {
    // RunningWork lives only for this inner block, so the shell treats the transfer as running,
    // with a Cancel that reaches the watch, only while the worker runs and not during the report.
    const RunningWork running(owner_, {QStringLiteral("The transfer of %1").arg(file), [&watch] { watch.Cancel(); }});
    RunInBackground(work, owner_.Platform(), watch, [&](PlatformServices& workerPlatform) {
      watch.SetStatusLine(workerPlatform);
      // Written on the worker thread; Report reads it only after RunInBackground has returned.
      lastResult_ = transfer(watch);
    });
  }
  Report(lastResult_);
  // Reconnects after the report, whatever the outcome, and before the window closes.
  owner_.SetConnection();
  EndWindow();
}

void MyFTPwin::Report(const TransferResult& result) {
  PlatformServices& platform = owner_.Platform();
  // The status bar shows the end of the attempt, never a step such as "Logging onto" that it outlived.
  if (result.Ok()) {
    platform.ShowStatus(result.text);
    QString text = SuccessText(result);
    // A warning is appended as its own paragraph and turns the icon to Exclamation.
    if (!result.warning.isEmpty()) text += QStringLiteral("\n\n") + Sentence(result.warning);
    platform.ShowMessage(result.caption, text,
                         result.warning.isEmpty() ? MessageIcon::Information : MessageIcon::Exclamation);
    return;
  }
  // Stopped at the user's word: the engine's text says what the files hold, and there is nothing to put right.
  if (result.error == FtpError::kCancelled) {
    platform.ShowStatus(result.text);
    platform.ShowMessage(result.caption, result.text, MessageIcon::Information);
    return;
  }
  const QString headline = TransferFailureHeadline(result);
  platform.ShowStatus(headline.isEmpty() ? result.text : headline);
  QStringList paragraphs;
  // Paragraphs run: log-on text, headline, engine text, advice. E.g. kLogOnFailed with
  // kAccountRefused gives the log-on text, "The server refused the user name or password.", then
  // the Set Up advice, without the engine's text.
  if (result.outcome == TransferOutcome::kLogOnFailed) paragraphs << kLogOnFailedText;
  if (!headline.isEmpty()) paragraphs << Sentence(headline);
  // The engine's own sentence says what the failure left where; after a refused log-on nothing was touched.
  if (result.outcome != TransferOutcome::kLogOnFailed || headline.isEmpty()) paragraphs << result.text;
  if (const QString check = WhatToCheck(result.failure); !check.isEmpty()) paragraphs << check;
  platform.ShowMessage(result.caption, paragraphs.join(QStringLiteral("\n\n")), MessageIcon::Exclamation);
}

// The download window overrides this to add where the previous extract was kept.
QString MyFTPwin::SuccessText(const TransferResult& result) const {
  const QString sent =
      QStringLiteral("Sent %1 (%2) to %3.").arg(result.caption, TransferSizeText(result.bytes), result.server);
  return result.bills.isEmpty() ? sent : sent + QStringLiteral("\n\nIt holds %1.").arg(result.bills);
}

void MyFTPwin::PushButton1() {
  // Saved before the transfer starts, so the typed server and account persist even if it fails.
  owner_.settings.webServer = hIP();
  owner_.settings.uploadUser = hUserName();
  owner_.settings.uploadPassword = hPassword();
  owner_.SaveParameters();
  const UploadRequest request{Account(), owner_.settings.extractName, owner_.ExtractPath(), BillsSource()};
  RunTransfer([&](TransferObserver& observer) { return UploadExtract(request, settings_.options, &observer); });
}

}  // namespace pavlon
