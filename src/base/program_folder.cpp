#include "base/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pavlon {
namespace {

// The entry of `dir` of the given kind (folders or files) whose name equals
// `name` regardless of case, or `name` itself. The kind matters: the program's
// own folder holds both the `Pavlon` folder and the `pavlon` executable.
QString CaseBlindEntry(const QDir& dir, const QString& name, QDir::Filters kind) {
  const QStringList entries = dir.entryList(kind | QDir::Hidden | QDir::NoDotAndDotDot);
  if (entries.contains(name)) return name;
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return name;
}

}  // namespace

ProgramFolder::ProgramFolder(const QString& home) : ProgramFolder(home, false) {}

ProgramFolder::ProgramFolder(const QString& home, bool perUser) : home_(QDir(home).absolutePath()), perUser_(perUser) {}

ProgramFolder ProgramFolder::PerUser(const QString& dataFolder) { return {dataFolder, true}; }

ProgramFolder ProgramFolder::ForRun(const std::optional<QString>& homeOption) {
  return ForRun(homeOption, ExecutableFolder(), PerUserDataFolder());
}

ProgramFolder ProgramFolder::ForRun(const std::optional<QString>& homeOption, const QString& executableFolder,
                                    const QString& perUserFolder) {
  if (homeOption) return ProgramFolder(*homeOption);
  ProgramFolder beside(executableFolder);
  if (QFileInfo(beside.PavlonDir()).isDir()) return beside;
  return PerUser(perUserFolder);
}

QString ProgramFolder::ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString ProgramFolder::PerUserDataFolder() {
  // Qt builds the name from the organization and application names; with no
  // organization set, and the application called "Pavlon" by both programs, it
  // is <data home>/Pavlon.
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ProgramFolder::PavlonDir() const {
  if (perUser_) return home_;
  const QDir home(home_);
  return home.filePath(CaseBlindEntry(home, QStringLiteral("Pavlon"), QDir::Dirs));
}

QString ProgramFolder::PavlonFile(const QString& fileName) const {
  const QDir pavlon(PavlonDir());
  return pavlon.filePath(CaseBlindEntry(pavlon, fileName, QDir::Files));
}

bool ProgramFolder::EnsurePavlonDir() const { return QDir().mkpath(PavlonDir()); }

}  // namespace pavlon
