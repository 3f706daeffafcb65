/*
 * Checks an extract file name the user gave, then derives from it the local year archive name and
 * two paths under the new-year folder. Every function trims the name first. YearArchiveName and
 * FetchedRemoteName cut the last four characters without checking, so they rely on a name that
 * NewYearNameProblem accepted.
 */
#include "transfer/extract_names.h"

namespace pavlon {

namespace {

const QString kNewYearFolder = QStringLiteral("/Data/");
constexpr int kExtensionLength = 4;  // ".mdb"

}  // namespace

QString ExtractNameProblem(const QString& file_name) {
  const QString name = file_name.trimmed();
  if (name.isEmpty()) return QStringLiteral("The extract file name is empty.");
  if (name == u'.' || name == QStringLiteral("..") || name.contains(u'/') || name.contains(u'\\')) {
    return QStringLiteral("The extract file name \"%1\" must be a plain file name without a folder.").arg(name);
  }
  for (QChar c : name) {
    if (c.category() == QChar::Other_Control) {
      return QStringLiteral("The extract file name \"%1\" holds a control character.").arg(name);
    }
  }
  return {};
}

QString NewYearNameProblem(const QString& file_name) {
  if (QString problem = ExtractNameProblem(file_name); !problem.isEmpty()) return problem;
  const QString name = file_name.trimmed();
  // A dot must be fourth from the end with at least one character before it: "bills.mdb" passes,
  // while ".mdb" (size 4) and "bills.db" fail.
  if (name.size() <= kExtensionLength || name[name.size() - kExtensionLength] != u'.') {
    return QStringLiteral(
               "The extract file name \"%1\" does not end in a four-character extension such as \".mdb\" after a "
               "name, so no year archive name can be made from it.")
        .arg(name);
  }
  return {};
}

QString YearArchiveName(const QString& file_name, int calendar_year) {
  const QString name = file_name.trimmed();
  // The year is zero-padded to four digits and the extension is always ".mdb": "bills.mdb" with
  // 987 gives "bills-0987.mdb".
  return name.left(name.size() - kExtensionLength) + u'-' +
         QStringLiteral("%1").arg(calendar_year, 4, 10, QChar(u'0')) + QStringLiteral(".mdb");
}

QString NewYearRemoteSource(const QString& file_name) { return kNewYearFolder + file_name.trimmed(); }

QString FetchedRemoteName(const QString& file_name) {
  const QString name = file_name.trimmed();
  // Only three characters are cut, so the dot stays: "bills.mdb" becomes "/Data/bills.orvel".
  return kNewYearFolder + name.left(name.size() - (kExtensionLength - 1)) + QStringLiteral("orvel");
}

}  // namespace pavlon
