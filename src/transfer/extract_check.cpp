#include "transfer/extract_check.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

namespace pavlon {

namespace {

// Every SQLite 3 database starts with these 16 bytes, the NUL included.
constexpr char kSqliteHeader[] = "SQLite format 3";
constexpr qint64 kSqliteHeaderSize = sizeof kSqliteHeader;

// A writer holding the file for a moment is waited for; longer means the file is in use.
constexpr int kBusyWaitMs = 2000;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

QString SqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Empty when the header says SQLite 3: an empty file or an HTML error page
// shows itself in its first bytes, before SQLite is asked.
QString HeaderProblem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be read: %1").arg(file.errorString());
  if (file.size() == 0) return QStringLiteral("it is empty (0 bytes)");
  if (file.read(kSqliteHeaderSize) != QByteArray(kSqliteHeader, kSqliteHeaderSize)) {
    return QStringLiteral("it is not an SQLite database (%1 bytes without the SQLite header)").arg(file.size());
  }
  return {};
}

// Looks the table up in the schema, so no statement touches ARLMYR itself.
QString BillTableProblem(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  const char* sql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ARLMYR' COLLATE NOCASE";
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    return QStringLiteral("it cannot be read: %1").arg(SqliteMessage(db));
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  if (sqlite3_step(raw) != SQLITE_ROW) return QStringLiteral("it cannot be read: %1").arg(SqliteMessage(db));
  if (sqlite3_column_int(raw, 0) == 0) return QStringLiteral("it has no bill table ARLMYR");
  return {};
}

}  // namespace

QString ExtractDatabaseProblem(const QString& path) {
  if (!QFileInfo(path).isFile()) return QStringLiteral("it does not exist");
  if (QString problem = HeaderProblem(path); !problem.isEmpty()) return problem;
  sqlite3* raw = nullptr;
  // Read-only and without SQLITE_OPEN_CREATE: a missing file is never created.
  const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const SqliteHandle db(raw);
  if (opened != SQLITE_OK) {
    return QStringLiteral("it cannot be read: %1")
        .arg(raw != nullptr ? SqliteMessage(raw) : QString::fromUtf8(sqlite3_errstr(opened)));
  }
  sqlite3_busy_timeout(raw, kBusyWaitMs);
  return BillTableProblem(raw);
}

}  // namespace pavlon
