/*
 * Keeps the log of posted files in one of two stores. Usually it is a CSV file in the Reports
 * folder; when the connection is a shared server, it is a table on that server. On a server, Claim
 * takes an advisory lock keyed by the file's fingerprint and inserts an unfinished row. Append
 * completes that row and releases the lock, and ReleaseClaim, also run by the destructor, deletes
 * a row no Append completed. LastFinished and Csv read either store in the same eleven columns.
 * SplitCsvLine undoes the quoting CsvField applies.
 */
#include "posting/posted_files_log.h"

#include "db/database_error.h"
#include "db/office_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pavlon {
namespace {

constexpr const char* kLogName = "posted-files.csv";
constexpr const char* kTimeFormat = "yyyy-MM-dd hh:mm:ss";
// The CSV file's first line, in the order of Column and LogLine.
constexpr const char* kHeader =
    "fingerprint,file_name,size,posted_at,status,records_read,posted,not_paid,not_found,not_posted,report\r\n";
// Csv's header on a server: the file's eleven columns, then clerk and machine.
constexpr const char* kServerHeader =
    "fingerprint,file_name,size,posted_at,status,records_read,posted,not_paid,not_found,not_posted,report,clerk,"
    "machine\r\n";

// The table of the office's log on a server, in the columns of the CSV log, each run's clerk and machine after them.
constexpr const char* kTable = "pavlon_posted_files";
// Created only when missing. The serial id orders the runs, and "ORDER BY id DESC" uses it to find
// the latest.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS pavlon_posted_files (id BIGSERIAL PRIMARY KEY, fingerprint TEXT NOT NULL, "
    "file_name TEXT NOT NULL, size BIGINT NOT NULL, posted_at TIMESTAMP NOT NULL, status TEXT NOT NULL, "
    "records_read BIGINT NOT NULL DEFAULT 0, posted BIGINT NOT NULL DEFAULT 0, not_paid BIGINT NOT NULL DEFAULT 0, "
    "not_found BIGINT NOT NULL DEFAULT 0, not_posted BIGINT NOT NULL DEFAULT 0, report TEXT NOT NULL DEFAULT '', "
    "clerk TEXT NOT NULL, machine TEXT NOT NULL)";
// The entry columns in Column order. posted_at is turned into text in the same form as
// kTimeFormat, so both stores parse their dates the same way.
constexpr const char* kEntryColumns =
    "fingerprint,file_name,size,to_char(posted_at, 'YYYY-MM-DD HH24:MI:SS'),status,records_read,posted,not_paid,"
    "not_found,not_posted,report";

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
  // The number of columns a line needs: 11.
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
  // The fingerprint is hex and goes unquoted; the file name and report path are quoted only when
  // CsvField needs it.
  return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

std::optional<PostedFileEntry> ParseLogLine(const QString& line) {
  const QStringList f = SplitCsvLine(line);
  // A line with fewer than eleven fields is skipped. The header line has eleven and parses, but
  // its status "status" is not "finished", so LastFinished never takes it.
  if (f.size() < kColumns) return std::nullopt;
  PostedFileEntry entry;
  entry.fingerprint = f[kFingerprint];
  entry.fileName = f[kFileName];
  entry.size = f[kSize].toLongLong();
  entry.postedAt = QDateTime::fromString(f[kPostedAt], QLatin1String(kTimeFormat));
  entry.finished = f[kStatus] == QLatin1String("finished");
  // The log keeps no column for the sixth count, which reads as 0.
  entry.counts = {f[kRead].toLongLong(),     f[kPosted].toLongLong(),    f[kNotPaid].toLongLong(),
                  f[kNotFound].toLongLong(), f[kNotPosted].toLongLong(), 0};
  entry.reportPath = f[kReport];
  return entry;
}

// A run's entry from a row of the table that selects kEntryColumns first.
PostedFileEntry EntryOfRow(const QSqlQuery& row) {
  PostedFileEntry entry;
  entry.fingerprint = row.value(0).toString();
  entry.fileName = row.value(1).toString();
  entry.size = row.value(2).toLongLong();
  // A date that does not match kTimeFormat gives an invalid QDateTime.
  entry.postedAt = QDateTime::fromString(row.value(3).toString(), QLatin1String(kTimeFormat));
  entry.finished = row.value(4).toString() == QLatin1String("finished");
  entry.counts = {row.value(5).toLongLong(), row.value(6).toLongLong(), row.value(7).toLongLong(),
                  row.value(8).toLongLong(), row.value(9).toLongLong(), 0};
  entry.reportPath = row.value(10).toString();
  return entry;
}

// The claim's key: the first 60 bits of the file's SHA-256, a number no other program's lock is likely to have.
qint64 ClaimKey(const QString& fingerprint) {
  bool ok = false;
  // Fifteen hex digits are 60 bits and always fit a positive qint64; a fingerprint starting with
  // 000000000000001 gives key 1. An empty or non-hex fingerprint gives 0.
  const qint64 key = fingerprint.left(15).toLongLong(&ok, 16);
  return ok ? key : 0;
}

// What failed, naming the table: "Cannot read the log of posted files pavlon_posted_files".
QString Failed(const char* doing) {
  // Failed("write") gives "Cannot write the log of posted files pavlon_posted_files".
  return QStringLiteral("Cannot %1 the log of posted files %2").arg(QLatin1String(doing), QLatin1String(kTable));
}

// The table, made the first time the server's log is used.
void EnsureLogTable(const QSqlDatabase& server) {
  EnsureOfficeTable(server, QLatin1String(kTable), QLatin1String(kCreateTable), Failed("make"));
}

}  // namespace

PostedFilesLog::PostedFilesLog(const ProgramFolder& folder)
    : path_(QDir(ReportsFolder(folder)).filePath(QLatin1String(kLogName))) {}

PostedFilesLog::PostedFilesLog(const ProgramFolder& folder, const QSqlDatabase& db) : PostedFilesLog(folder) {
  // On any other connection the CSV path stays. On a server, path_ holds a description for
  // messages, not a file path.
  if (!IsSharedServer(db)) return;
  server_ = db;
  path_ = QStringLiteral("the table %1 on the database server").arg(QLatin1String(kTable));
}

PostedFilesLog::~PostedFilesLog() { ReleaseClaim(); }

std::optional<PostedFileEntry> PostedFilesLog::LastFinished(const QString& fingerprint) const {
  // A file that could not be hashed has no fingerprint and never matches an earlier posting.
  if (fingerprint.isEmpty()) return std::nullopt;
  if (server_) {
    // The table is made before reading, so a server used for the first time reads no rows instead
    // of failing.
    EnsureLogTable(*server_);
    QSqlQuery last = RunOfficeStatement(
        *server_,
        QStringLiteral("SELECT %1 FROM pavlon_posted_files WHERE fingerprint = ? AND status = 'finished' "
                       "ORDER BY id DESC LIMIT 1")
            .arg(QLatin1String(kEntryColumns)),
        {fingerprint}, Failed("read"));
    if (!last.next()) return std::nullopt;
    return EntryOfRow(last);
  }
  QFile file(path_);
  // A missing or unreadable log file reads as never posted.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<PostedFileEntry> last;
  // Lines come in the order they were appended. Each later match replaces the one before, so the
  // last finished line of this fingerprint wins.
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const auto entry = ParseLogLine(line);
    if (entry && entry->finished && entry->fingerprint == fingerprint) last = entry;
  }
  return last;
}

Done PostedFilesLog::Claim(const PaymentFileFacts& file) {
  // A CSV log has no claim and always succeeds.
  if (!server_) return {};
  try {
    EnsureLogTable(*server_);
    const qint64 key = ClaimKey(file.fingerprint);
    QSqlQuery taken =
        RunOfficeStatement(*server_, QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END"),
                           {key}, QStringLiteral("Cannot claim the payment file %1").arg(file.path));
    // The lock is held elsewhere. The newest unfinished row of the file names the holder; with
    // none, the message names no one.
    if (!taken.next() || taken.value(0).toInt() != 1) {
      QSqlQuery who = RunOfficeStatement(
          *server_,
          QStringLiteral("SELECT clerk, machine, to_char(posted_at, 'MM/DD/YYYY HH24:MI') FROM pavlon_posted_files "
                         "WHERE fingerprint = ? AND status = 'unfinished' ORDER BY id DESC LIMIT 1"),
          {file.fingerprint}, Failed("read"));
      if (!who.next())
        return Failure{Failure::Kind::kLocked, QStringLiteral("%1 is being posted by another clerk.").arg(file.path)};
      return Failure{Failure::Kind::kLocked,
                     QStringLiteral("%1 is being posted by %2 on %3 since %4.")
                         .arg(file.path, who.value(0).toString(), who.value(1).toString(), who.value(2).toString())};
    }
    // Set before the insert, so that a failing insert's catch gives the lock back.
    claimKey_ = key;
    QSqlQuery run = RunOfficeStatement(
        *server_,
        QStringLiteral("INSERT INTO pavlon_posted_files (fingerprint,file_name,size,posted_at,status,clerk,machine) "
                       "VALUES (?,?,?,CAST(? AS TIMESTAMP),'unfinished',?,?) RETURNING id"),
        {file.fingerprint, file.path, file.size, file.startedAt.toString(QLatin1String(kTimeFormat)), ClerkName(),
         MachineName()},
        Failed("write"));
    // With no id returned, claimedRun_ stays 0 and Append inserts a whole row instead.
    if (run.next()) claimedRun_ = run.value(0).toLongLong();
    return {};
  } catch (const DatabaseError& error) {
    ReleaseClaim();
    return Failure{Failure::Kind::kDatabase, error.Message()};
  }
}

void PostedFilesLog::ReleaseClaim() {
  // Nothing to give up with a CSV log or with no claim held. This also makes a second call, such
  // as the destructor's after Append, do nothing.
  if (!server_ || claimKey_ == 0) return;
  try {
    // A claim given up before the run's line was written (the clerk chose not to post after all) was no run.
    if (claimedRun_ != 0) {
      // Only a row Append did not complete is still named here, since Append zeros claimedRun_
      // once it updates the row.
      RunOfficeStatement(*server_, QStringLiteral("DELETE FROM pavlon_posted_files WHERE id = ?"), {claimedRun_},
                         QString());
    }
    // Unlocks with the same key the claim took.
    RunOfficeStatement(*server_, QStringLiteral("SELECT pg_advisory_unlock(?)"), {claimKey_}, QString());
  } catch (const DatabaseError&) {
    // A connection that is gone has given the claim up with it.
  }
  claimKey_ = 0;
  claimedRun_ = 0;
}

Done PostedFilesLog::Append(const PostedFileEntry& entry) {
  if (!server_) return AppendToFile(entry);
  const FateCounts& c = entry.counts;
  // The order of the UPDATE's first seven placeholders, and of the INSERT's after its first four.
  const QVariantList counts = {entry.finished ? QStringLiteral("finished") : QStringLiteral("unfinished"),
                               c.read,
                               c.posted,
                               c.notPaid,
                               c.notFound,
                               c.notPosted,
                               entry.reportPath};
  try {
    // The claimed run's row is completed in place, keeping its clerk, machine and start time.
    if (claimedRun_ != 0) {
      RunOfficeStatement(*server_,
                         QStringLiteral("UPDATE pavlon_posted_files SET status = ?,records_read = ?,posted = ?,"
                                        "not_paid = ?,not_found = ?,not_posted = ?,report = ? WHERE id = ?"),
                         counts + QVariantList{claimedRun_}, Failed("write"));
      claimedRun_ = 0;  // the run's row is kept
    } else {
      // With no claimed row, for example after an insert that returned no id, the run gets a whole
      // new row.
      EnsureLogTable(*server_);
      RunOfficeStatement(*server_,
                         QStringLiteral("INSERT INTO pavlon_posted_files (fingerprint,file_name,size,posted_at,status,"
                                        "records_read,posted,not_paid,not_found,not_posted,report,clerk,machine) "
                                        "VALUES (?,?,?,CAST(? AS TIMESTAMP),?,?,?,?,?,?,?,?,?)"),
                         QVariantList{entry.fingerprint, entry.fileName, entry.size,
                                      entry.postedAt.toString(QLatin1String(kTimeFormat))} +
                             counts + QVariantList{ClerkName(), MachineName()},
                         Failed("write"));
    }
  } catch (const DatabaseError& error) {
    // If the UPDATE failed, claimedRun_ is still set, so the begun row is deleted with the lock.
    ReleaseClaim();
    return Failure{Failure::Kind::kDatabase, error.Message()};
  }
  // After a success claimedRun_ is 0, so only the lock is given up.
  ReleaseClaim();
  return {};
}

Done PostedFilesLog::AppendToFile(const PostedFileEntry& entry) const {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QByteArray bytes;
  // The whole log is read and rewritten. A missing or empty log starts with kHeader.
  if (QFile old(path_); old.open(QIODevice::ReadOnly)) bytes = old.readAll();
  if (bytes.isEmpty()) bytes = kHeader;
  bytes += LogLine(entry).toUtf8();
  // QSaveFile writes to a temporary file and replaces the log only on commit.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return Failure{Failure::Kind::kFile,
                   QStringLiteral("Cannot write the log of posted files %1: %2").arg(path_, file.errorString())};
  return {};
}

QString PostedFilesLog::Csv() const {
  if (!server_) {
    QFile file(path_);
    // A log never written reads as its header alone.
    if (!file.open(QIODevice::ReadOnly)) return QString::fromLatin1(kHeader);
    return QString::fromUtf8(file.readAll());
  }
  EnsureLogTable(*server_);
  QSqlQuery rows = RunOfficeStatement(
      *server_,
      QStringLiteral("SELECT %1,clerk,machine FROM pavlon_posted_files ORDER BY id").arg(QLatin1String(kEntryColumns)),
      {}, Failed("read"));
  QString csv = QString::fromLatin1(kServerHeader);
  while (rows.next()) {
    QString line = LogLine(EntryOfRow(rows));
    // Drops the "\r\n" that LogLine ends with.
    line.chop(2);  // the line end goes after the clerk and the machine
    // Values 11 and 12 are clerk and machine, after the eleven entry columns.
    csv += line + QLatin1Char(',') + CsvField(rows.value(11).toString()) + QLatin1Char(',') +
           CsvField(rows.value(12).toString()) + QStringLiteral("\r\n");
  }
  return csv;
}

PostedFileEntry PostedFileEntryOf(const PaymentFileFacts& file, const FateCounts& counts, const ImportOutcome& outcome,
                                  const QString& reportPath) {
  // Finished only when the import completed. Cancelled and stopped runs log as unfinished.
  return {file.fingerprint, file.path, file.size, file.startedAt, outcome.completed, counts, reportPath};
}

QString PostedBeforeSentence(const QString& fileName, const PostedFileEntry& earlier) {
  return QStringLiteral("%1 was posted on %2.")
      .arg(fileName, earlier.postedAt.toString(QStringLiteral("MM/dd/yyyy hh:mm")));
}

QString PostAgainQuestion(const QString& fileName, const PostedFileEntry& earlier) {
  return PostedBeforeSentence(fileName, earlier) + QStringLiteral(" Post it again?");
}

// Quotes switch quoting on and off, commas inside quotes stay in the field, and a doubled quote
// inside quotes gives one. For example a,"b,""c""" gives a and b,"c". An empty line gives one
// empty field.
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
