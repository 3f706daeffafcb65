#include "config/database_connection.h"

#include "posting/bill_table.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sql.h>
#include <sqlext.h>

#include <optional>

namespace pavlon {
namespace {

QString NextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("pavlon-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The value of `key` in an ODBC connection string ("KEY=value;..."), braces
// taken off; nullopt when the key is not there.
std::optional<QString> ConnectionStringValue(const QString& source, const QString& key) {
  for (const QString& part : source.split(QLatin1Char(';'))) {
    const qsizetype equals = part.indexOf(QLatin1Char('='));
    if (equals < 0 || part.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
    QString value = part.mid(equals + 1).trimmed();
    if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}'))) value = value.mid(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

// The database file of a DSN-less SQLite3 connection string; nullopt for any other source.
std::optional<QString> SqliteDatabaseFile(const QString& source) {
  const std::optional<QString> driver = ConnectionStringValue(source, QStringLiteral("DRIVER"));
  if (!driver || !driver->startsWith(QLatin1String("SQLite3"), Qt::CaseInsensitive)) return std::nullopt;
  return ConnectionStringValue(source, QStringLiteral("DATABASE")).value_or(QString());
}

QString WithOption(const QString& source, const QString& key, const QString& value) {
  if (ConnectionStringValue(source, key)) return source;
  return source + (source.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + key + '=' + value;
}

// The SQLite3 driver creates an empty database where the file is missing unless
// told not to (NoCreat), and waits 100 s for a lock before it says so (Timeout,
// in ms): a string typed or remembered without them gets ours.
QString SqliteOptions(const QString& source) {
  const QString noCreation = WithOption(source, QStringLiteral("NoCreat"), QStringLiteral("1"));
  return WithOption(noCreation, QStringLiteral("Timeout"), QString::number(kLockNoticeAfter.count()));
}

// psqlODBC wraps every statement in a savepoint of its own unless the level of
// rollback on errors is the transaction (Protocol=7.4-1): a second round trip for
// each statement. Every pass of this program rolls back its open transaction on
// any error, so nothing is lost by leaving the savepoints out. A source that sets
// the protocol itself keeps its own.
constexpr const char* kPostgresProtocol = "7.4-1";

// SQLite's page cache of a connection, in KiB: 2 MB by default, far less than a
// batch of postings or amounts due touches in an extract whose rows are not in
// bill-number order, so that the file would be read and journaled many times over.
constexpr int kSqlitePageCacheKiB = 64 * 1024;

bool IsDbms(const QSqlDatabase& db, QLatin1String name) {
  try {
    return OdbcDbmsName(db).startsWith(name, Qt::CaseInsensitive);
  } catch (const DatabaseError&) {
    return false;
  }
}

bool NeedsPostgresProtocol(const QSqlDatabase& db, const QString& source) {
  return !ConnectionStringValue(source, QStringLiteral("Protocol")) &&
         !ConnectionStringValue(source, QStringLiteral("A1")) && IsDbms(db, QLatin1String("PostgreSQL"));
}

QString OpenError(const QSqlDatabase& db) {
  const QString error = db.lastError().text();
  return error.isEmpty() ? QStringLiteral("The data source could not be opened.") : error;
}

}  // namespace

QString ShownDataSource(const QString& source) {
  QStringList parts = source.split(QLatin1Char(';'));
  for (QString& part : parts) {
    const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
    if (part.contains(QLatin1Char('=')) && (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
                                            key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0))
      part = key + QStringLiteral("=****");
  }
  return parts.join(QLatin1Char(';'));
}

QString DataSourceLabel(const QString& source) {
  if (source.trimmed().isEmpty()) return QStringLiteral("No database");
  if (const std::optional<QString> file = SqliteDatabaseFile(source))
    return QStringLiteral("Extract: %1").arg(QFileInfo(*file).fileName());
  if (const std::optional<QString> dsn = ConnectionStringValue(source, QStringLiteral("DSN"))) return *dsn;
  if (!source.contains(QLatin1Char('='))) return source.trimmed();
  return ShownDataSource(source);
}

bool IsExtractFileSource(const QString& source, const QString& extractFile) {
  if (source.trimmed().isEmpty()) return true;
  const std::optional<QString> file = SqliteDatabaseFile(source);
  if (!file) return false;
  const QFileInfo named(*file);
  const QFileInfo extract(extractFile);
  // The same file by another path (a link, "..") is still the extract.
  return named.absoluteFilePath() == extract.absoluteFilePath() ||
         (named.exists() && named.canonicalFilePath() == extract.canonicalFilePath());
}

QString SqliteExtractConnectionString(const QString& databaseFile) {
  return SqliteOptions(QStringLiteral("DRIVER=SQLite3;DATABASE=%1;BigInt=1").arg(databaseFile));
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
  while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                                      &descriptionLength))) {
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

QString DatabaseConnection::Connect(const QString& requested) {
  Disconnect();
  QString source = requested;
  if (const std::optional<QString> file = SqliteDatabaseFile(requested)) {
    if (!QFileInfo(*file).isFile()) return QStringLiteral("The extract file %1 does not exist.").arg(*file);
    source = SqliteOptions(requested);
  }
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (!db.isValid()) return QStringLiteral("The Qt ODBC driver (QODBC) is not available.");
  db.setDatabaseName(source);
  db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
  if (!db.open()) return OpenError(db);
  // Which driver a DSN uses shows only once it is open: a PostgreSQL one is opened
  // again with the protocol option. A DSN name without "=" is still a DSN name with
  // the option after it, since Qt puts "DSN=" in front of it.
  if (NeedsPostgresProtocol(db, source)) {
    db.close();
    db.setDatabaseName(WithOption(source, QStringLiteral("Protocol"), QString::fromLatin1(kPostgresProtocol)));
    if (!db.open()) return OpenError(db);
  }
  if (IsDbms(db, QLatin1String("SQLite"))) {
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kSqlitePageCacheKiB));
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
