#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pavlon {

enum class MessageIcon { Exclamation, Question, Information };

// The second button of a message that may come once for every record of a file.
inline constexpr const char* kDontShowMoreText = "Don't show more for this file";

// What the data-source prompt offers: the source in use or the one that failed, preselected,
// the sources used before, the connection string of the program's own extract, and the DSNs
// the driver manager knows.
struct DataSourceChoices {
  QStringList sources;  // the current or failed source first, then the ones used before; may be empty
  QStringList dataSourceNames;
  QString defaultConnectionString;
  QString extractFolder;  // where "pick another database file" starts
  // The connection string of a database file the user picks; empty when none may be picked.
  std::function<QString(const QString& databaseFile)> fileConnectionString;
  QString problem;  // why the prompt is shown (the remembered source failed), empty on a first start
};

// Everything an engine or window needs from the person at the screen. The GUI
// answers with Qt dialogs, pavlon-cli with the console, tests answer themselves.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // A message box with caption, text, icon and one OK button; its answer is never used.
  virtual void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) = 0;
  // The same box with a second button, "Don't show more for this file"; true when the user
  // chose it. A platform without such a button shows the plain message and answers false.
  [[nodiscard]] virtual bool ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) {
    ShowMessage(caption, text, icon);
    return false;
  }
  // A message whose text is laid out in columns, shown in a fixed-pitch font where fonts differ.
  virtual void ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) {
    ShowMessage(caption, text, icon);
  }
  // A Yes/No question with No as the default answer; true only for Yes. A platform with
  // nobody to ask answers No, so nothing that needs a yes happens there unasked.
  [[nodiscard]] virtual bool AskYesNo(const QString& /*caption*/, const QString& /*text*/) { return false; }
  // The open-file dialog: `filters` are the file-type choices, the first one in use
  // ("Payment files (TCWEBFMA*);;All files (*)"); `preselected` is a file in `startFolder`
  // selected when the dialog opens, empty for none. Nullopt when the user cancels.
  [[nodiscard]] virtual std::optional<QString> OpenFileName(const QString& title, const QString& filters,
                                                            const QString& startFolder, const QString& preselected) = 0;
  // The data-source prompt: a DSN name or a connection string; nullopt when cancelled.
  [[nodiscard]] virtual std::optional<QString> ChooseDataSource(const DataSourceChoices& choices) = 0;
  virtual void SetWaitPointer(bool waiting) = 0;
  // The main window's status-bar text.
  virtual void ShowStatus(const QString& text) = 0;
  // A condition the user should know of while the work goes on, such as a wait
  // for a locked database: the status bar in the windows, a line on the console.
  virtual void ShowNotice(const QString& text) { ShowStatus(text); }
};

}  // namespace pavlon
