#include "config/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pavlon {
namespace {

// The entry of `dir` whose name equals `name` regardless of case, or `name` itself.
QString CaseBlindEntry(const QDir& dir, const QString& name) {
  if (dir.exists(name)) return name;
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return name;
}

}  // namespace

ProgramFolder::ProgramFolder(QString home) : home_(QDir::cleanPath(std::move(home))) {}

QString ProgramFolder::ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString ProgramFolder::PavlonDir() const {
  const QDir home(home_);
  return home.filePath(CaseBlindEntry(home, QStringLiteral("Pavlon")));
}

QString ProgramFolder::PavlonFile(const QString& fileName) const {
  const QDir pavlon(PavlonDir());
  return pavlon.filePath(CaseBlindEntry(pavlon, fileName));
}

bool ProgramFolder::EnsurePavlonDir() const { return QDir().mkpath(PavlonDir()); }

}  // namespace pavlon
