/*
 * Helpers for the office's own tables: telling a shared database server from a local SQLite file
 * by the ODBC DBMS name, naming the clerk and machine, and running one prepared, forward-only
 * statement whose values are bound in order, where any failure becomes a DatabaseError.
 */
#include "posting/office_tables.h"

#include "posting/database_error.h"
#include "posting/odbc_statement.h"

#include <QSqlError>
#include <QSysInfo>

namespace pavlon {

bool IsSharedServer(const QSqlDatabase& db) {
  try {
    // A name that cannot be read counts as not shared.
    return !OdbcDbmsName(db).startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive);
  } catch (const DatabaseError&) {
    return false;
  }
}

QString ClerkName() {
  // The first variable set and non-empty wins.
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("unknown");
}

QString MachineName() { return QSysInfo::machineHostName(); }

QSqlQuery RunOfficeStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                             const QString& what) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) throw DatabaseError(DescribedError(what, query.lastError().text()));
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) throw DatabaseError(DescribedError(what, query.lastError().text()));
  return query;
}

void EnsureOfficeTable(const QSqlDatabase& db, const QString& createSql, const QString& what) {
  try {
    // A second failure is not caught and reaches the caller.
    RunOfficeStatement(db, createSql, {}, what);
  } catch (const DatabaseError&) {
    // CREATE TABLE IF NOT EXISTS run by two connections at once can fail in one of them.
    RunOfficeStatement(db, createSql, {}, what);
  }
}

}  // namespace pavlon
