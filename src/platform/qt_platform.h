/*
 * Answers the program's platform services with Qt: message boxes, yes/no questions, a file
 * chooser, a data-source chooser, the wait pointer and status text. The dialogs are raised for the
 * main window handed to SetOwner.
 */
#pragma once

#include "core/platform_services.h"

#include <QElapsedTimer>
#include <QPointer>

#include <QMainWindow>

class QMessageBox;

namespace pavlon {

// The platform services answered with Qt dialogs on behalf of the main window.
class QtPlatform : public PlatformServices {
 public:
  void SetOwner(QMainWindow* owner) { owner_ = owner; }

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
  static int ExecWithArrow(QMessageBox& box);

  // A QPointer turns null once the main window is destroyed, so a destroyed owner reads as null
  // rather than as a dangling pointer.
  QPointer<QMainWindow> owner_;
  QElapsedTimer sinceRepaint_;
};

}  // namespace pavlon
