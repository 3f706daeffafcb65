/*
 * Turns the upload window into a download of the new year's extract. PostInit fills the same
 * edits, but from the download account instead of the upload one, and relabels the button.
 * PushButton1 asks first, saves what was typed, then hands a NewYearRequest to DownloadNewYear
 * through the base class's RunTransfer. CalendarYear feeds both the question and the request, so
 * the archive and bill table named in the question are the ones the download is given. SuccessText
 * adds where the previous extract went and what bills were loaded.
 */
#include "gui/my_ftp_new_yr_win.h"

#include "bills/bill_table_copy.h"
#include "transfer/extract_names.h"
#include "transfer/new_year_download.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace pavlon {

MyFTPNewYrWin::MyFTPNewYrWin(ShellContext& owner, TransferSettings settings, QWidget* parent)
    : MyFTPwin(owner, std::move(settings), parent) {}

// Mirrors MyFTPwin::PostInit but reads the download user and password keys, so a blank download
// account is filled from its own saved keys and never from the upload account.
void MyFTPNewYrWin::PostInit() {
  ShowBillsSource(QStringLiteral("Bills into: %1"));
  FillEdit(owner_.settings.webServer, settings_key::kIP, kIP);
  FillEdit(owner_.settings.extractName, settings_key::kTaxInfo, kFileName);
  FillEdit(owner_.settings.downloadUser, settings_key::kDownLdName, kUserName);
  FillEdit(owner_.settings.downloadPassword, settings_key::kDownLdWord, kPassword);
  Button(kSend)->setText(QStringLiteral("Get New File"));
  setWindowTitle(QStringLiteral("Get File from Orvelco"));
}

int MyFTPNewYrWin::CalendarYear() const {
  // An injected year function, when set, wins over the clock, so the archive and bill-table names
  // can be pinned to a chosen year.
  return settings_.calendarYear ? settings_.calendarYear() : QDate::currentDate().year();
}

bool MyFTPNewYrWin::ConfirmReplacement() {
  const QString name = owner_.settings.extractName.trimmed();
  // A name the download refuses is reported by the download; there is nothing to confirm.
  if (!NewYearNameProblem(name).isEmpty()) return true;
  // The archive name is only promised when an extract file exists at the path; otherwise the
  // question says nothing will be kept.
  const QString kept =
      QFileInfo::exists(owner_.ExtractPath())
          ? QStringLiteral("The current extract is kept as %1.").arg(YearArchiveName(name, CalendarYear()))
          : QStringLiteral("There is no current extract to keep.");
  // Only when the bills live on a separate data source (BillsSource not empty) does the question
  // warn that the server's bills are replaced and name the table that keeps them.
  const QString server =
      BillsSource().isEmpty()
          ? QString()
          : QStringLiteral(
                "\n\nThe bills on %1 are replaced by the new year's; its current bills are kept in the "
                "table %2.")
                .arg(BillsSourceLabel(), YearBillTableName(CalendarYear()));
  return owner_.Platform().AskYesNo(windowTitle(),
                                    QStringLiteral("Fetch the new year's %1 from %2 and use it from now on?\n\n%3%4")
                                        .arg(name, hIP().trimmed(), kept, server));
}

void MyFTPNewYrWin::PushButton1() {
  // No changes nothing: the settings, the extract and the server stay as they are, and the window stays open.
  if (!ConfirmReplacement()) return;
  owner_.settings.webServer = hIP();
  owner_.settings.downloadUser = hUserName();
  owner_.settings.downloadPassword = hPassword();
  owner_.SaveParameters();
  // Built after SaveParameters, from the stored extract name and the same CalendarYear the
  // question showed.
  const NewYearRequest request{Account(), owner_.settings.extractName, owner_.ExtractPath(), CalendarYear(),
                               BillsSource()};
  // The lambda captures request by reference; RunTransfer reports lastResult_ only after
  // RunInBackground returns, so the local outlives the whole download.
  RunTransfer([&](TransferObserver& observer) { return DownloadNewYear(request, settings_.options, &observer); });
}

QString MyFTPNewYrWin::SuccessText(const TransferResult& result) const {
  const QString kept =
      result.archive.isEmpty()
          ? QStringLiteral("There was no previous extract to keep.")
          : QStringLiteral("The previous extract is kept as %1.").arg(QDir::toNativeSeparators(result.archive));
  // The bills paragraph appears only when the download reported bills loaded.
  const QString loaded = result.bills.isEmpty() ? QString() : QStringLiteral("\n\n%1.").arg(result.bills);
  return QStringLiteral("Fetched the new %1 (%2) from %3.\n\n%4%5")
      .arg(result.caption, TransferSizeText(result.bytes), result.server, kept, loaded);
}

}  // namespace pavlon
