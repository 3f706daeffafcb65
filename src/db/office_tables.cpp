#include "db/office_tables.h"

#include "db/database_error.h"
#include "db/odbc_statement.h"

#include <QSqlError>
#include <QSysInfo>

namespace pavlon {

bool IsSharedServer(const QSqlDatabase& db) {
  const DatabaseProduct product = ProductOf(db);
  return product == DatabaseProduct::kPostgres || product == DatabaseProduct::kOther;
}

QString ClerkName() {
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    QString name = qEnvironmentVariable(variable);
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

void EnsureOfficeTable(const QSqlDatabase& db, const QString& table, const QString& createSql, const QString& what) {
  // Only a table that is missing is made: a read-only session can still read one that is there.
  QSqlQuery found = RunOfficeStatement(db, QStringLiteral("SELECT CASE WHEN to_regclass(?) IS NULL THEN 0 ELSE 1 END"),
                                       {table}, what);
  if (found.next() && found.value(0).toInt() == 1) return;
  try {
    RunOfficeStatement(db, createSql, {}, what);
  } catch (const DatabaseError&) {
    // CREATE TABLE IF NOT EXISTS run by two connections at once can fail in one of them.
    RunOfficeStatement(db, createSql, {}, what);
  }
}

}  // namespace pavlon
