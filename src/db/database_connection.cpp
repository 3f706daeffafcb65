#include "db/database_connection.h"

#include "db/database_error.h"
#include "db/lock_wait.h"
#include "db/odbc_statement.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <optional>
#include <vector>

namespace pavlon {
namespace {

QString NextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("pavlon-%1").arg(counter.fetchAndAddRelaxed(1));
}

// One "KEY=value" of an ODBC connection string as written (`text`), its key, and
// its value with braces taken off. A value in braces may hold ';' and '=', and
// "}}" stands for one '}' in it; a part without '=' has an empty key.
struct ConnectionStringPart {
  QString text;
  QString key;
  QString value;
};

// The end of a braced value that starts at `open`: the '}' that is not doubled,
// or the end of the string when the braces are never closed.
qsizetype ClosingBrace(const QString& source, qsizetype open, QString& value) {
  for (qsizetype at = open + 1; at < source.size(); ++at) {
    if (source[at] != QLatin1Char('}')) {
      value += source[at];
    } else if (at + 1 < source.size() && source[at + 1] == QLatin1Char('}')) {
      value += QLatin1Char('}');
      ++at;
    } else {
      return at;
    }
  }
  return source.size();
}

std::vector<ConnectionStringPart> ConnectionStringParts(const QString& source) {
  std::vector<ConnectionStringPart> parts;
  qsizetype start = 0;
  while (start <= source.size()) {
    ConnectionStringPart part;
    qsizetype end = source.indexOf(QLatin1Char(';'), start);
    if (end < 0) end = source.size();
    const qsizetype equals = source.indexOf(QLatin1Char('='), start);
    if (equals >= 0 && equals < end) {
      part.key = source.mid(start, equals - start).trimmed();
      qsizetype valueStart = equals + 1;
      while (valueStart < source.size() && source[valueStart].isSpace()) ++valueStart;
      if (valueStart < source.size() && source[valueStart] == QLatin1Char('{')) {
        end = source.indexOf(QLatin1Char(';'), ClosingBrace(source, valueStart, part.value));
        if (end < 0) end = source.size();
      } else {
        part.value = source.mid(valueStart, end - valueStart).trimmed();
      }
    }
    part.text = source.mid(start, end - start);
    parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool IsPasswordKey(const QString& key) {
  return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

// The value of `key` in an ODBC connection string ("KEY=value;..."), braces
// taken off; nullopt when the key is not there.
std::optional<QString> ConnectionStringValue(const QString& source, const QString& key) {
  for (const ConnectionStringPart& part : ConnectionStringParts(source)) {
    if (part.key.compare(key, Qt::CaseInsensitive) == 0) return part.value;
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

// psqlODBC reads a whole result into memory before it hands over the first row,
// unless it reads through a cursor (UseDeclareFetch), here 10,000 rows at a time:
// a read of every bill would take memory in proportion to the table.
constexpr const char* kPostgresRowsPerFetch = "10000";

// The source with the options this program needs of psqlODBC, where the source does not set them itself.
QString PostgresOptions(const QString& source) {
  QString options = source;
  if (!ConnectionStringValue(source, QStringLiteral("Protocol")) &&
      !ConnectionStringValue(source, QStringLiteral("A1")))
    options = WithOption(options, QStringLiteral("Protocol"), QString::fromLatin1(kPostgresProtocol));
  if (!ConnectionStringValue(source, QStringLiteral("UseDeclareFetch"))) {
    options = WithOption(options, QStringLiteral("UseDeclareFetch"), QStringLiteral("1"));
    options = WithOption(options, QStringLiteral("Fetch"), QString::fromLatin1(kPostgresRowsPerFetch));
  }
  return options;
}

// SQLite's page cache of a connection, in KiB: 2 MB by default, far less than a
// batch of postings or amounts due touches in an extract whose rows are not in
// bill-number order, so that the file would be read and journaled many times over.
// 32 MB is as fast as more on a million bills in either order, and keeps memory the
// same at any size of extract.
constexpr int kSqlitePageCacheKiB = 32 * 1024;

bool NeedsPostgresOptions(const QSqlDatabase& db, const QString& source) {
  return PostgresOptions(source) != source && ProductOf(db) == DatabaseProduct::kPostgres;
}

QString OpenError(const QSqlDatabase& db, const QString& source) {
  return ReadableConnectError(source, db.lastError().databaseText());
}

// The server a connection string names, as the clerk knows it; a socket folder is this computer.
QString ServerName(const QString& source) {
  for (const char* key : {"Servername", "Server", "Host"}) {
    QString host = ConnectionStringValue(source, QString::fromLatin1(key)).value_or(QString()).trimmed();
    if (host.startsWith(QLatin1Char('/'))) return QStringLiteral("on this computer");
    if (!host.isEmpty()) return host;
  }
  return {};
}

// The driver's message without its "[unixODBC][driver]" prefixes, "FATAL:" and the SQLSTATE Qt adds.
QString DriverFirstLine(const QString& driverText) {
  QString text = driverText.section(QLatin1Char('\n'), 0, 0).trimmed();
  static const QRegularExpression prefixes(QStringLiteral(R"(^(\[[^\]]*\])+\s*)"));
  text.remove(prefixes);
  static const QRegularExpression severity(QStringLiteral(R"(^(FATAL|ERROR):\s*)"));
  text.remove(severity);
  static const QRegularExpression sqlState(QStringLiteral(R"([;,]?\s*\b[0-9A-Z]{5}$)"));
  text.remove(sqlState);
  return text.trimmed();
}

}  // namespace

QString ReadableConnectError(const QString& source, const QString& driverText) {
  const QString server = ServerName(source);
  const QString theServer = server.isEmpty() ? QStringLiteral("The database server")
                            : server.startsWith(QLatin1String("on "))
                                ? QStringLiteral("The database server %1").arg(server)
                                : QStringLiteral("The server %1").arg(server);
  struct Known {
    const char* pattern;  // in the driver's text, case ignored; its first group is the name it refused
    const char* reason;   // %1 the server, %2 that name
  };
  static const std::array<Known, 8> known = {{
      {R"re(database "([^"]*)" does not exist)re", "%1 refused the database %2: it does not exist."},
      {R"re(role "([^"]*)" does not exist)re", "%1 refused the user %2: it has no such user."},
      {R"re(authentication failed for user "([^"]*)")re", "%1 refused the password of the user %2."},
      {R"re(no pg_hba.conf entry|(not permitted|not allowed) to (log in|connect))re",
       "%1 does not let this computer or user in."},
      {R"re(connection refused|no such file or directory)re", "%1 is not answering: is it running?"},
      {R"re(could not translate host name|name or service not known|unknown host)re",
       "%1 is not known on this network: check the server's name."},
      {R"re(timeout expired|timed out)re", "%1 did not answer in time."},
      {R"re(data source name not found|IM002)re", "No data source of that name is set up on this computer."},
  }};
  for (const Known& entry : known) {
    const QRegularExpression pattern(QString::fromLatin1(entry.pattern), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = pattern.match(driverText); match.hasMatch())
      return QString::fromLatin1(entry.reason).arg(theServer, match.captured(1));
  }
  if (driverText.contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive) ||
      driverText.contains(QLatin1String("IM003")))
    return QStringLiteral("The ODBC driver %1 is not installed on this computer.")
        .arg(ConnectionStringValue(source, QStringLiteral("DRIVER")).value_or(QString()));
  const QString line = DriverFirstLine(driverText);
  return line.isEmpty() ? QStringLiteral("The data source could not be opened.") : line;
}

QString ShownDataSource(const QString& source) {
  QStringList shown;
  for (const ConnectionStringPart& part : ConnectionStringParts(source))
    shown << (IsPasswordKey(part.key) ? part.key + QStringLiteral("=****") : part.text);
  return shown.join(QLatin1Char(';'));
}

QString DataSourceLabel(const QString& source) {
  if (source.trimmed().isEmpty()) return QStringLiteral("No database");
  if (const std::optional<QString> file = SqliteDatabaseFile(source))
    return QStringLiteral("Extract: %1").arg(QFileInfo(*file).fileName());
  if (const std::optional<QString> dsn = ConnectionStringValue(source, QStringLiteral("DSN"))) return *dsn;
  if (!source.contains(QLatin1Char('='))) return source.trimmed();
  const QString database = ConnectionStringValue(source, QStringLiteral("Database")).value_or(QString());
  const QString server = ServerName(source);
  // The whole string would push every other message off the status bar; its tool tip has it.
  if (!server.isEmpty()) {
    const QString where = server.startsWith(QLatin1String("on ")) ? server : QStringLiteral("on ") + server;
    return database.isEmpty() ? QStringLiteral("Server %1").arg(where)
                              : QStringLiteral("Server: %1 %2").arg(database, where);
  }
  if (!database.isEmpty()) return QStringLiteral("Database: %1").arg(database);
  if (const std::optional<QString> driver = ConnectionStringValue(source, QStringLiteral("DRIVER")))
    return QStringLiteral("Database: %1").arg(*driver);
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

Done DatabaseConnection::Connect(const QString& requested) {
  Disconnect();
  QString source = requested;
  if (const std::optional<QString> file = SqliteDatabaseFile(requested)) {
    if (!QFileInfo(*file).isFile())
      return Failure{Failure::Kind::kFile, QStringLiteral("The extract file %1 does not exist.").arg(*file)};
    source = SqliteOptions(requested);
  }
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (!db.isValid())
    return Failure{Failure::Kind::kDatabase, QStringLiteral("The Qt ODBC driver (QODBC) is not available.")};
  db.setDatabaseName(source);
  db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
  if (!db.open()) return Failure{Failure::Kind::kDatabase, OpenError(db, requested)};
  // Which driver a DSN uses shows only once it is open: a PostgreSQL one is opened
  // again with its options. A DSN name without "=" is still a DSN name with the
  // options after it, since Qt puts "DSN=" in front of it.
  if (NeedsPostgresOptions(db, source)) {
    db.close();
    db.setDatabaseName(PostgresOptions(source));
    if (!db.open()) return Failure{Failure::Kind::kDatabase, OpenError(db, requested)};
  }
  if (ProductOf(db) == DatabaseProduct::kSqlite) {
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

bool DatabaseConnection::Answers() const {
  if (!IsConnected()) return false;
  QSqlQuery probe(Database());
  return probe.exec(QStringLiteral("SELECT 1"));
}

QString DatabaseConnection::DataSourceName() const { return IsConnected() ? source_ : QString(); }

QSqlDatabase DatabaseConnection::Database() const { return QSqlDatabase::database(name_, false); }

}  // namespace pavlon
