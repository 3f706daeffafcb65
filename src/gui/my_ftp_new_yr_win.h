#pragma once

#include "gui/my_ftp_win.h"

namespace pavlon {

// "Get File from Orvelco": fetches the new tax year's extract from the server's
// /Data/ folder, keeps the old one under a name with the current year, and
// marks the server's copy as fetched. Uses the download account.
class MyFTPNewYrWin : public MyFTPwin {
  Q_OBJECT
 public:
  MyFTPNewYrWin(ShellContext& owner, TransferSettings settings, QWidget* parent = nullptr);

  void PostInit() override;

 protected:
  // Also where the previous extract is kept.
  [[nodiscard]] QString SuccessText(const TransferResult& result) const override;

 public slots:
  void PushButton1() override;

 private:
  [[nodiscard]] int CalendarYear() const;
  // Asks before the extract in use is replaced, naming the archive that keeps it. False for No.
  [[nodiscard]] bool ConfirmReplacement();
};

}  // namespace pavlon
