#pragma once

#include <QString>

namespace pavlon {

// The program's own folder and the `Pavlon` folder inside it, which holds the
// settings file, the extract database and the payment journal. Names inside
// the folder are matched case-blind, so "Pavlon/SQL.Ini" and "pavlon/sql.ini"
// are one file for every reader and writer.
class ProgramFolder {
 public:
  explicit ProgramFolder(const QString& home);

  // The folder of the running executable.
  static QString ExecutableFolder();

  [[nodiscard]] const QString& Home() const { return home_; }
  // The existing `Pavlon` folder, whatever the case of its name; "<home>/Pavlon" when none exists yet.
  [[nodiscard]] QString PavlonDir() const;
  // A file in the `Pavlon` folder, matched case-blind; the name as given when no such file exists.
  [[nodiscard]] QString PavlonFile(const QString& fileName) const;
  [[nodiscard]] QString SettingsFile() const { return PavlonFile(QStringLiteral("SQL.Ini")); }
  [[nodiscard]] QString ExtractFile(const QString& taxInfo) const { return PavlonFile(taxInfo.trimmed()); }
  // Creates the `Pavlon` folder when it is missing; false when that fails.
  [[nodiscard]] bool EnsurePavlonDir() const;

 private:
  QString home_;
};

}  // namespace pavlon
