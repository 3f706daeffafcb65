#pragma once

#include "base/platform_services.h"

#include <QElapsedTimer>
#include <QPointer>

#include <QMainWindow>

class QMessageBox;

namespace pavlon {

// The platform services answered with Qt dialogs on behalf of the main window.
class QtPlatform : public PlatformServices {
 public:
  void SetOwner(QMainWindow* owner) { owner_ = owner; }
  // A start-up picture on top of every window: closed before any box or prompt, which it would cover.
  void SetSplash(QWidget* splash) { splash_ = splash; }

  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override;
  bool ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) override;
  void ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) override;
  bool AskYesNo(const QString& caption, const QString& text) override;
  std::optional<QString> OpenFileName(const QString& title, const QString& filters, const QString& startFolder,
                                      const QString& preselected) override;
  std::optional<QString> ChooseDataSource(const DataSourceChoices& choices) override;
  void SetWaitPointer(bool waiting) override;
  void ShowStatus(const QString& text) override;

 private:
  int ExecWithArrow(QMessageBox& box);
  void CloseSplash();

  QPointer<QMainWindow> owner_;
  QPointer<QWidget> splash_;
  QElapsedTimer sinceRepaint_;
};

}  // namespace pavlon
