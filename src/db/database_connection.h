#pragma once

#include "base/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pavlon {

// The DSN-less ODBC connection string of a SQLite extract file. BigInt=1 keeps
// the driver from cutting INTEGER columns to 32 bits; NoCreat=1 keeps it from
// creating an empty database where the extract is missing; Timeout sets how
// long it waits for a lock before the program tells the user (2 s).
[[nodiscard]] QString SqliteExtractConnectionString(const QString& databaseFile);

// A DSN or connection string as it may be shown or printed: a password in it
// (PWD=, Password=) reads as four stars.
[[nodiscard]] QString ShownDataSource(const QString& source);

// A short name for the data source in use, for the status bar: "Extract: NAME" for a
// database file of the SQLite3 driver, the DSN's name for a DSN, "Server: DATABASE on HOST"
// for a connection string that names a server, and "No database" for none (empty).
[[nodiscard]] QString DataSourceLabel(const QString& source);

// Why the driver could not open `source`, in one line a clerk can act on: the server and
// the database or user it refused, or that it could not be reached; otherwise the driver's
// own first line, without its bracketed prefixes.
[[nodiscard]] QString ReadableConnectError(const QString& source, const QString& driverText);

// Whether the data source is the extract file itself (empty counts as that), rather than a
// database server whose bills a copy of the extract must carry to the web site.
[[nodiscard]] bool IsExtractFileSource(const QString& source, const QString& extractFile);

// The data source names (user and system) that the ODBC driver manager knows.
[[nodiscard]] QStringList ListOdbcDataSources();

// One ODBC connection, by DSN name or by connection string ("KEY=value;...").
class DatabaseConnection {
 public:
  DatabaseConnection();
  ~DatabaseConnection();
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;

  // Fails with the driver's message. A DSN-less SQLite3 string must name an existing
  // file (the failure names it), and is used with NoCreat=1, so that no connection
  // ever creates a database.
  Done Connect(const QString& source);
  void Disconnect();
  [[nodiscard]] bool IsConnected() const;
  // True when the database still answers. A server restarted, or one that ended the session,
  // leaves a connection that looks open until its next statement fails.
  [[nodiscard]] bool Answers() const;
  // The data source in use: the DSN name or the connection string as used; empty when not connected.
  [[nodiscard]] QString DataSourceName() const;
  [[nodiscard]] QSqlDatabase Database() const;

 private:
  QString name_;
  QString source_;
};

}  // namespace pavlon
