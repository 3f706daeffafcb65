#include "config/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

ProgramFolder::ProgramFolder(const QString& home) : home_(QDir(home).absolutePath()) {}

QString ProgramFolder::ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString ProgramFolder::PavlonDir() const {
  const QDir home(home_);
  return home.filePath(CaseBlindEntry(home, QStringLiteral("Pavlon"), QDir::Dirs));
}

QString ProgramFolder::PavlonFile(const QString& fileName) const {
  const QDir pavlon(PavlonDir());
  return pavlon.filePath(CaseBlindEntry(pavlon, fileName, QDir::Files));
}

bool ProgramFolder::EnsurePavlonDir() const { return QDir().mkpath(PavlonDir()); }

}  // namespace pavlon
