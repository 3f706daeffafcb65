/*
 * Reuses the upload dialog to fetch a new year's extract. The window and transfer run are the
 * same, but the account fields are filled from, and saved to, the download name and password
 * settings rather than the upload ones.
 */
#include "transfer/my_ftp_new_yr_win.h"

#include "transfer/new_year_download.h"

#include <QDate>
#include <QPushButton>

namespace pavlon {

MyFTPNewYrWin::MyFTPNewYrWin(ShellContext& owner, TransferSettings settings, QWidget* parent)
    : MyFTPwin(owner, std::move(settings), parent) {}

void MyFTPNewYrWin::PostInit() {
  FillEdit(owner_.cIP, settings_key::kIP, kIP);
  FillEdit(owner_.cTaxInfo, settings_key::kTaxInfo, kFileName);
  FillEdit(owner_.cDnldName, settings_key::kDownLdName, kUserName);
  FillEdit(owner_.cDnldWord, settings_key::kDownLdWord, kPassword);
  Button(kSend)->setText(QStringLiteral("Get New File"));
  setWindowTitle(QStringLiteral("Get File from Orvelco"));
}

void MyFTPNewYrWin::PushButton1() {
  owner_.cIP = hIP();
  owner_.cDnldName = hUserName();
  owner_.cDnldWord = hPassword();
  owner_.SaveParameters();
  // A calendarYear callback in the settings decides the year when one is set. Without it, the year
  // of today's date is used.
  const int year = settings_.calendarYear ? settings_.calendarYear() : QDate::currentDate().year();
  const NewYearRequest request{Account(), owner_.cTaxInfo, owner_.ExtractPath(), year};
  RunTransfer([&](const TransferObserver& observer) { return DownloadNewYear(request, settings_.options, observer); });
}

}  // namespace pavlon
