#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace pavlon {

// Where several clerks share one database server, what one clerk's Pavlon keeps
// of the office's work (the log of posted files, the journal of deleted
// payments) lives in tables beside the bill table, so that every clerk sees it;
// with an extract file it stays in files in the clerk's data folder, since the
// extract is what the web site receives.
[[nodiscard]] bool IsSharedServer(const QSqlDatabase& db);

// Who did the work: the clerk's login name and the machine's name.
[[nodiscard]] QString ClerkName();
[[nodiscard]] QString MachineName();

// Runs one statement with its values bound in order; throws DatabaseError, naming
// `what`, when the database refuses it. The query is positioned before its first row.
QSqlQuery RunOfficeStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                             const QString& what);

// Makes a table the first time it is needed. Two clerks may make it at the same
// moment; the one who loses that race finds it made.
void EnsureOfficeTable(const QSqlDatabase& db, const QString& table, const QString& createSql, const QString& what);

}  // namespace pavlon
