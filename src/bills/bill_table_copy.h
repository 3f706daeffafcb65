#pragma once

#include "db/database_error.h"

#include <QSqlDatabase>
#include <QString>
#include <QTime>

#include <functional>

namespace pavlon {

// The bill table ARLMYR copied whole between an extract file (SQLite) and a
// database server, one row at a time in both directions: memory stays flat in
// the number of bills. Every value travels as the database's own text or NULL
// and the receiving column converts it, so amounts arrive to the cent, texts
// exactly and NULLs as NULLs. The columns copied are the extract's, by name.
// Failures throw DatabaseError with the database's message.

// Told after each batch of rows: how many rows have been copied so far.
using CopyProgress = std::function<void(qint64 rows)>;

struct ServerSnapshot {
  qint64 rows = 0;
  QTime asOf;  // when the server took its snapshot, by this computer's clock
};

// Replaces the ARLMYR rows of the extract file `extractFile` with the server's
// ARLMYR read as one consistent snapshot (one read-only transaction, REPEATABLE
// READ on PostgreSQL): a posting committed meanwhile is wholly in it or wholly
// out. The file keeps its other tables and its own column types; its rows are
// written in one transaction, so a failure leaves it as it was. Then the file
// is checked (SQLite's integrity_check, its row count against the snapshot's).
[[nodiscard]] ServerSnapshot WriteServerSnapshot(const QSqlDatabase& server, const QString& extractFile,
                                                 const CopyProgress& progress = {});

// What happens to the bills a server's ARLMYR already holds when an extract is loaded into it.
enum class ServerBillsHeld {
  kRefuse,      // the load is refused: the first set-up never overwrites bills
  kReplace,     // they are deleted
  kKeepAsYear,  // they move to the table YearBillTableName(year): the new year's load
};

struct ServerLoadOptions {
  ServerBillsHeld held = ServerBillsHeld::kRefuse;
  int year = 0;  // names the table of kept bills
};

struct ServerLoadOutcome {
  qint64 rows = 0;          // bills loaded
  qint64 previousRows = 0;  // bills the server's table held before
  bool created = false;     // the server had no ARLMYR, so it was made with the extract's columns
  QString keptIn;           // the table that keeps the previous bills, when they were kept
};

// Loads the ARLMYR rows of the extract file into the server's ARLMYR in one
// transaction: a failure anywhere leaves the server's tables as they were. A
// missing ARLMYR is created with the extract's column types (amounts as
// NUMERIC(12,2)), then indexed on Bill_No (unique where the extract's bill
// numbers are) and on SblPrt.
[[nodiscard]] ServerLoadOutcome LoadExtractIntoServer(const QString& extractFile, const QSqlDatabase& server,
                                                      const ServerLoadOptions& options,
                                                      const CopyProgress& progress = {});

// "arlmyr_2025": where the new year's load keeps the bills of the year before.
[[nodiscard]] QString YearBillTableName(int year);

}  // namespace pavlon
