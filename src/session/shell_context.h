#pragma once

#include "base/platform_services.h"
#include "db/database_connection.h"
#include "session/settings_file.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pavlon {

// The main window's state: the office's settings as the windows hold them and the
// database connection `oConn` every statement runs on. The windows and pavlon-cli share
// this one object; the main window forwards its methods of the same names.
class ShellContext {
 public:
  ShellContext(ProgramFolder folder, PlatformServices& platform);

  OfficeSettings settings;
  std::unique_ptr<DatabaseConnection> oConn;
  // Called each time `oConn` was opened anew (or failed to be), whoever asked for it: what a
  // window shows of the connection, or read over it, may be out of date.
  std::function<void()> connectionChanged;

  // Reads every setting into `settings`, as stored.
  void ReadSettings();
  // Each writes its keys trimmed; a failed write is shown to the user and returned as false.
  bool SaveLastFile();
  bool SaveLastFolder();
  bool SaveParameters();
  // A fresh connection to the remembered data source, prompting for one when
  // there is none or it cannot be opened; the source in use is remembered.
  // Rereads every setting first. False when no usable connection resulted; the
  // remembered source stays remembered then, so that a short outage costs no retyping.
  bool SetConnection();
  // Before a read: true when the connection answers. One that the server dropped is opened
  // again once, quietly; when that fails the user is told what to do, and false returned.
  bool ReadyToRead();
  // Why the last connection failed, empty while connected or before the first try.
  [[nodiscard]] const QString& ConnectionProblem() const { return connectionProblem_; }
  // Offers the data-source prompt and connects to the source chosen, remembering it. The
  // connection in use stays when the user cancels. False when no new connection resulted
  // or the new source has no bill table.
  bool ChooseDataSource();

  // Long work (a posting, a transfer) under way: what it is, for the question before quitting,
  // and how to stop it, if it can be stopped. Set for as long as a RunningWork lives.
  struct Work {
    QString what;                // "Posting TCWEBFMA"
    std::function<void()> stop;  // asks the work to stop soon; empty when it cannot be stopped
  };
  [[nodiscard]] const std::optional<Work>& WorkUnderWay() const { return work_; }

  [[nodiscard]] const SettingsFile& SavedSettings() const { return settingsFile_; }
  [[nodiscard]] const ProgramFolder& Folder() const { return settingsFile_.Folder(); }
  [[nodiscard]] PlatformServices& Platform() const { return platform_; }
  [[nodiscard]] QString ExtractPath() const { return Folder().ExtractFile(settings.extractName); }

 private:
  // Shows a failed write to the user; false then.
  bool Saved(const Done& written);
  // Connects `connection` to a source the user picks, `offered` preselected; the source, or empty
  // when the user gave up. A source that fails comes back in the prompt, with the reason.
  QString PromptForDataSource(DatabaseConnection& connection, QString problem, QString offered);
  // Remembers the source of `oConn`, when connected, and tells who listens; false when it is not usable for bills.
  bool TakeConnection();
  // The sources used before, the latest first.
  [[nodiscard]] QStringList UsedSources() const;
  // Makes `source` the remembered one (LastFile) and the first of those used before.
  void RememberSource(const QString& source);

  SettingsFile settingsFile_;
  PlatformServices& platform_;
  QString connectionProblem_;
  std::optional<Work> work_;
  friend class RunningWork;
};

// Marks long work as under way on the context for as long as it lives.
class RunningWork {
 public:
  RunningWork(ShellContext& context, ShellContext::Work work) : context_(context) { context_.work_ = std::move(work); }
  ~RunningWork() { context_.work_.reset(); }
  RunningWork(const RunningWork&) = delete;
  RunningWork& operator=(const RunningWork&) = delete;

 private:
  ShellContext& context_;
};

}  // namespace pavlon
