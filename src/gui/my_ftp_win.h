#pragma once

#include "gui/dialog_template.h"
#include "session/shell_context.h"
#include "transfer/transfer_types.h"

#include <functional>

namespace pavlon {

// The kind of a failed transfer in the user's words, naming the server or its
// reply; empty when the failure is of no kind the user can act on by itself.
[[nodiscard]] QString TransferFailureHeadline(const TransferResult& result);
// A file size as people read it: "812 bytes", "20.5 KB", "1.2 MB".
[[nodiscard]] QString TransferSizeText(qint64 bytes);

// How the transfer windows reach the web server: the port and the engines'
// time-outs and retries; the calendar year names the new-year archive.
struct TransferSettings {
  int port = 0;  // the protocol's own: 21, or 22 for SFTP
  TransferOptions options;
  std::function<int()> calendarYear;  // today's year when empty
};

// "FTP File to Orvelco": sends the extract database to the web server,
// replacing the server's copy. The database connection is closed while the
// file moves and opened again afterwards; the window closes after one press.
class MyFTPwin : public TemplateWindow {
  Q_OBJECT
 public:
  enum ControlId { kIP = 100, kUserName = 101, kPassword = 102, kFileName = 106, kSend = 107, kBillsFrom = 109 };

  MyFTPwin(ShellContext& owner, TransferSettings settings, QWidget* parent = nullptr);

  virtual void PostInit();

  [[nodiscard]] QString hIP() const { return EditText(kIP); }
  QString hIP(const QString& value) { return SetEditText(kIP, value); }
  [[nodiscard]] QString hFileName() const { return EditText(kFileName); }
  QString hFileName(const QString& value) { return SetEditText(kFileName, value); }
  [[nodiscard]] QString hUserName() const { return EditText(kUserName); }
  QString hUserName(const QString& value) { return SetEditText(kUserName, value); }
  [[nodiscard]] QString hPassword() const { return EditText(kPassword); }
  QString hPassword(const QString& value) { return SetEditText(kPassword, value); }

  // The data source in use, which the bills are taken from (or loaded into): empty for the extract itself.
  [[nodiscard]] QString BillsSource() const;
  // "Extract: NAME" or the server's name, as the status bar shows it.
  [[nodiscard]] QString BillsSourceLabel() const;

  // The outcome of the last press, for whoever drives the window.
  [[nodiscard]] const TransferResult& LastResult() const { return lastResult_; }

 public slots:
  virtual void PushButton1();

 protected:
  // Shows which data source the window takes the bills from.
  void ShowBillsSource(const QString& words);
  // Fills a main-window field from the settings file when it is blank, then shows it in its edit.
  void FillEdit(QString& field, const char* key, int editId);
  [[nodiscard]] FtpAccount Account() const;
  // Closes the connection, runs the transfer on a worker thread behind a progress dialog with
  // Cancel, reports, reconnects and closes the window.
  void RunTransfer(const std::function<TransferResult(TransferObserver&)>& transfer);
  // The success box's text: what moved, its size and the server.
  [[nodiscard]] virtual QString SuccessText(const TransferResult& result) const;

  ShellContext& owner_;
  TransferSettings settings_;
  TransferResult lastResult_;

 private:
  // A box for every outcome: what moved where, or the kind of failure and where to put it right.
  void Report(const TransferResult& result);
};

const DialogTemplate& MyFTPwinTemplate();

}  // namespace pavlon
