#include "config/database_connection.h"

#include <QAtomicInt>
#include <QSqlError>

#include <sql.h>
#include <sqlext.h>

namespace pavlon {
namespace {

QString NextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("pavlon-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

QString SqliteExtractConnectionString(const QString& databaseFile) {
  return QStringLiteral("DRIVER=SQLite3;DATABASE=%1;BigInt=1;NoCreat=1").arg(databaseFile);
}

QStringList ListOdbcDataSources() {
  QStringList names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[256];
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                     sizeof description, &descriptionLength))) {
    names << QString::fromUtf8(reinterpret_cast<const char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

DatabaseConnection::DatabaseConnection() : name_(NextConnectionName()) {
  QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
}

DatabaseConnection::~DatabaseConnection() {
  Disconnect();
  QSqlDatabase::removeDatabase(name_);
}

QString DatabaseConnection::Connect(const QString& source) {
  Disconnect();
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (!db.isValid()) return QStringLiteral("The Qt ODBC driver (QODBC) is not available.");
  db.setDatabaseName(source);
  db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
  if (!db.open()) {
    const QString error = db.lastError().text();
    return error.isEmpty() ? QStringLiteral("The data source could not be opened.") : error;
  }
  source_ = source;
  return {};
}

void DatabaseConnection::Disconnect() {
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (db.isOpen()) db.close();
  source_.clear();
}

bool DatabaseConnection::IsConnected() const { return QSqlDatabase::database(name_, false).isOpen(); }

QString DatabaseConnection::DataSourceName() const { return IsConnected() ? source_ : QString(); }

QSqlDatabase DatabaseConnection::Database() const { return QSqlDatabase::database(name_, false); }

}  // namespace pavlon
