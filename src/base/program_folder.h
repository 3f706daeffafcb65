#pragma once

#include <QString>

#include <optional>

namespace pavlon {

// The program's own folder and the `Pavlon` folder inside it, which holds the
// settings file, the extract database and the payment journal. Names inside
// the folder are matched case-blind, so "Pavlon/SQL.Ini" and "pavlon/sql.ini"
// are one file for every reader and writer.
//
// An installed program has no folder of its own to write in: its data lives in
// the per-user data folder, which is the `Pavlon` folder itself (there is no
// program folder around it).
class ProgramFolder {
 public:
  explicit ProgramFolder(const QString& home);
  // The per-user data folder `dataFolder` as the `Pavlon` folder.
  static ProgramFolder PerUser(const QString& dataFolder);

  // The folder of a run: `--home DIR` when given; else the executable's folder
  // when it holds a `Pavlon` folder (a portable copy, the build folder); else
  // the per-user data folder.
  static ProgramFolder ForRun(const std::optional<QString>& homeOption);
  static ProgramFolder ForRun(const std::optional<QString>& homeOption, const QString& executableFolder,
                              const QString& perUserFolder);

  // The folder of the running executable.
  static QString ExecutableFolder();
  // The data folder Qt names for the application: ~/.local/share/Pavlon, or under $XDG_DATA_HOME.
  static QString PerUserDataFolder();

  [[nodiscard]] const QString& Home() const { return home_; }
  [[nodiscard]] bool IsPerUser() const { return perUser_; }
  // The existing `Pavlon` folder, whatever the case of its name; "<home>/Pavlon" when none exists yet.
  [[nodiscard]] QString PavlonDir() const;
  // A file in the `Pavlon` folder, matched case-blind; the name as given when no such file exists.
  [[nodiscard]] QString PavlonFile(const QString& fileName) const;
  [[nodiscard]] QString SettingsFile() const { return PavlonFile(QStringLiteral("SQL.Ini")); }
  [[nodiscard]] QString ExtractFile(const QString& taxInfo) const { return PavlonFile(taxInfo.trimmed()); }
  // Creates the `Pavlon` folder when it is missing; false when that fails.
  [[nodiscard]] bool EnsurePavlonDir() const;

 private:
  ProgramFolder(const QString& home, bool perUser);

  QString home_;
  bool perUser_ = false;  // home_ is the `Pavlon` folder itself
};

}  // namespace pavlon
