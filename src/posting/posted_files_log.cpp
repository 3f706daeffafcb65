#include "posting/posted_files_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pavlon {
namespace {

constexpr const char* kLogName = "posted-files.csv";
constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";
constexpr const char* kHeader =
    "fingerprint,file_name,size,posted_at,status,records_read,posted,not_paid,not_found,not_posted,report\r\n";

// The columns of a line, by position.
enum Column {
  kFingerprint,
  kFileName,
  kSize,
  kPostedAt,
  kStatus,
  kRead,
  kPosted,
  kNotPaid,
  kNotFound,
  kNotPosted,
  kReport,
  kColumns
};

QString LogLine(const PostedFileEntry& entry) {
  const FateCounts& c = entry.counts;
  const QStringList fields = {entry.fingerprint,
                              CsvField(entry.fileName),
                              QString::number(entry.size),
                              entry.postedAt.toString(QLatin1String(kTimeFormat)),
                              entry.finished ? QStringLiteral("finished") : QStringLiteral("unfinished"),
                              QString::number(c.read),
                              QString::number(c.posted),
                              QString::number(c.notPaid),
                              QString::number(c.notFound),
                              QString::number(c.notPosted),
                              CsvField(entry.reportPath)};
  return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

std::optional<PostedFileEntry> ParseLogLine(const QString& line) {
  const QStringList f = SplitCsvLine(line);
  if (f.size() < kColumns) return std::nullopt;
  PostedFileEntry entry;
  entry.fingerprint = f[kFingerprint];
  entry.fileName = f[kFileName];
  entry.size = f[kSize].toLongLong();
  entry.postedAt = QDateTime::fromString(f[kPostedAt], QLatin1String(kTimeFormat));
  entry.finished = f[kStatus] == QLatin1String("finished");
  entry.counts = {f[kRead].toLongLong(),     f[kPosted].toLongLong(),    f[kNotPaid].toLongLong(),
                  f[kNotFound].toLongLong(), f[kNotPosted].toLongLong(), 0};
  entry.reportPath = f[kReport];
  return entry;
}

}  // namespace

PostedFilesLog::PostedFilesLog(const ProgramFolder& folder)
    : path_(QDir(ReportsFolder(folder)).filePath(QLatin1String(kLogName))) {}

std::optional<PostedFileEntry> PostedFilesLog::LastFinished(const QString& fingerprint) const {
  QFile file(path_);
  if (fingerprint.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<PostedFileEntry> last;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const auto entry = ParseLogLine(line);
    if (entry && entry->finished && entry->fingerprint == fingerprint) last = entry;
  }
  return last;
}

QString PostedFilesLog::Append(const PostedFileEntry& entry) const {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QByteArray bytes;
  if (QFile old(path_); old.open(QIODevice::ReadOnly)) bytes = old.readAll();
  if (bytes.isEmpty()) bytes = kHeader;
  bytes += LogLine(entry).toUtf8();
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("Cannot write the log of posted files %1: %2").arg(path_, file.errorString());
  return {};
}

PostedFileEntry PostedFileEntryOf(const PaymentFileFacts& file, const FateCounts& counts, const ImportOutcome& outcome,
                                  const QString& reportPath) {
  return {file.fingerprint, file.path, file.size, file.startedAt, outcome.completed, counts, reportPath};
}

QString PostedBeforeSentence(const QString& fileName, const PostedFileEntry& earlier) {
  return QStringLiteral("%1 was posted on %2.")
      .arg(fileName, earlier.postedAt.toString(QStringLiteral("MM/dd/yyyy hh:mm")));
}

QString PostAgainQuestion(const QString& fileName, const PostedFileEntry& earlier) {
  return PostedBeforeSentence(fileName, earlier) + QStringLiteral(" Post it again?");
}

QStringList SplitCsvLine(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c != QLatin1Char('"')) {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(',')) {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  fields << field;
  return fields;
}

}  // namespace pavlon
