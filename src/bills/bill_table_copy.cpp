#include "bills/bill_table_copy.h"

#include "db/odbc_statement.h"

#include <QFile>
#include <QSqlError>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pavlon {
namespace {

using Parameter = OdbcStatement::Parameter;

// An extract file opened with the SQLite library itself: its rows stream
// without the ODBC driver keeping a whole result in memory.
struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// How long the copy waits for another program's lock on the extract file.
constexpr int kExtractBusyWaitMs = 30000;
// SQLite's page cache for the copy: its default 2 MB would write and read the bill table's
// index pages many times over while a whole table goes in. A bounded amount whatever the bills.
constexpr const char* kExtractPageCache = "PRAGMA cache_size = -32768";

[[noreturn]] void FailSqlite(sqlite3* db, const QString& what) {
  throw DatabaseError(DescribedError(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

SqliteDb OpenExtract(const QString& path, bool writable) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE: a missing file is an error, never a new empty database.
  const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                     writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
  SqliteDb db(raw);
  if (opened != SQLITE_OK) {
    throw DatabaseError(
        DescribedError(QStringLiteral("Cannot open the extract file %1").arg(path),
                       raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(opened))));
  }
  sqlite3_busy_timeout(raw, kExtractBusyWaitMs);
  sqlite3_exec(raw, kExtractPageCache, nullptr, nullptr, nullptr);
  return db;
}

SqliteStatement PrepareSqlite(sqlite3* db, const QString& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
    FailSqlite(db, QStringLiteral("Cannot prepare \"%1\" on the extract file").arg(sql));
  return SqliteStatement(raw);
}

void ExecSqlite(sqlite3* db, const QString& sql) {
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    FailSqlite(db, QStringLiteral("\"%1\" failed on the extract file").arg(sql));
}

// A column of the extract's ARLMYR, as the file declares it.
struct BillColumn {
  QString name;
  QString declaredType;
  bool notNull = false;
};

enum class ColumnKind { kText, kWhole, kAmount };

// The kind by SQLite's own rules of type names: INT anywhere makes a whole
// number; the numeric and floating names are the amounts.
ColumnKind KindOf(const BillColumn& column) {
  const QString type = column.declaredType.toUpper();
  if (type.contains(QLatin1String("INT"))) return ColumnKind::kWhole;
  for (const char* amount : {"NUMERIC", "DECIMAL", "REAL", "FLOA", "DOUB", "MONEY", "CURRENCY"}) {
    if (type.contains(QLatin1String(amount))) return ColumnKind::kAmount;
  }
  return ColumnKind::kText;
}

bool IsPlainName(const QString& name) {
  if (name.isEmpty()) return false;
  return std::all_of(name.begin(), name.end(),
                     [](QChar c) { return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_'; });
}

// The extract's ARLMYR columns in their order. Their names go into statements as they stand
// (names cannot be bound), so a name that is not plain letters, digits and "_" is refused.
std::vector<BillColumn> ExtractColumns(sqlite3* db, const QString& path) {
  const SqliteStatement info = PrepareSqlite(db, QStringLiteral("PRAGMA table_info(ARLMYR)"));
  std::vector<BillColumn> columns;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(info.get())) == SQLITE_ROW) {
    BillColumn column;
    column.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
    column.declaredType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2)));
    column.notNull = sqlite3_column_int(info.get(), 3) != 0;
    if (!IsPlainName(column.name)) {
      throw DatabaseError(QStringLiteral("The bill table of %1 has a column named \"%2\", which cannot be copied")
                              .arg(path, column.name));
    }
    columns.push_back(column);
  }
  if (step != SQLITE_DONE) FailSqlite(db, QStringLiteral("Cannot read the columns of the bill table in %1").arg(path));
  if (columns.empty()) throw DatabaseError(QStringLiteral("The extract file %1 has no bill table ARLMYR").arg(path));
  return columns;
}

QString ColumnNames(const std::vector<BillColumn>& columns) {
  QStringList names;
  for (const BillColumn& column : columns) names << column.name;
  return names.join(QLatin1Char(','));
}

std::optional<int> ColumnIndex(const std::vector<BillColumn>& columns, QLatin1String name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool IsPostgres(const QSqlDatabase& db) { return ProductOf(db) == DatabaseProduct::kPostgres; }

void RunOnServer(const QSqlDatabase& db, const QString& sql) {
  OdbcStatement statement(db, sql, {});
  statement.Execute();
  statement.CloseCursor();
}

// A transaction on the server for as long as the object lives, rolled back unless committed:
// an error or an early return leaves the server as it was.
class ServerTransaction {
 public:
  explicit ServerTransaction(const QSqlDatabase& db) : db_(db) {
    if (!db_.transaction())
      throw DatabaseError(
          DescribedError(QStringLiteral("Cannot start a transaction on the server"), db_.lastError().text()));
  }
  ~ServerTransaction() {
    if (!committed_) db_.rollback();
  }
  ServerTransaction(const ServerTransaction&) = delete;
  ServerTransaction& operator=(const ServerTransaction&) = delete;

  void Commit() {
    if (!db_.commit())
      throw DatabaseError(DescribedError(QStringLiteral("The server did not commit"), db_.lastError().text()));
    committed_ = true;
  }

 private:
  QSqlDatabase db_;
  bool committed_ = false;
};

// Rows fetched from the server's cursor at a time: a bounded piece of the table in memory.
constexpr int kSnapshotFetchRows = 5000;

// Reads the server's ARLMYR as one snapshot and hands every row to `visit`; returns when the snapshot began.
// psqlODBC would read a whole result into memory, so on PostgreSQL the rows come through a cursor.
QTime ReadSnapshot(const QSqlDatabase& server, const std::vector<BillColumn>& columns,
                   const std::function<void(OdbcStatement&)>& visit) {
  const QString select = QStringLiteral("SELECT %1 FROM ARLMYR").arg(ColumnNames(columns));
  ServerTransaction transaction(server);
  if (!IsPostgres(server)) {
    OdbcStatement read(server, select, {});
    read.Execute();
    const QTime asOf = QTime::currentTime();
    while (read.Fetch()) visit(read);
    read.CloseCursor();
    return asOf;
  }
  // The snapshot is taken at the first statement after SET TRANSACTION: the cursor's.
  RunOnServer(server, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
  RunOnServer(server, QStringLiteral("DECLARE pavlon_snapshot NO SCROLL CURSOR FOR %1").arg(select));
  const QTime asOf = QTime::currentTime();
  OdbcStatement fetch(server, QStringLiteral("FETCH FORWARD %1 FROM pavlon_snapshot").arg(kSnapshotFetchRows), {});
  for (int fetched = kSnapshotFetchRows; fetched == kSnapshotFetchRows;) {
    fetch.Execute();
    fetched = 0;
    while (fetch.Fetch()) {
      visit(fetch);
      ++fetched;
    }
    fetch.CloseCursor();
  }
  return asOf;  // the read-only transaction ends by its rollback
}

// How often a long copy reports its progress.
constexpr qint64 kProgressEveryRows = 10000;

qint64 SqliteCount(sqlite3* db) {
  const SqliteStatement count = PrepareSqlite(db, QStringLiteral("SELECT count(*) FROM ARLMYR"));
  if (sqlite3_step(count.get()) != SQLITE_ROW) FailSqlite(db, QStringLiteral("Cannot count the bills"));
  return sqlite3_column_int64(count.get(), 0);
}

// The written file as the web site will open it: sound, and with every row of the snapshot.
void CheckWrittenExtract(sqlite3* db, const QString& path, qint64 rows) {
  const SqliteStatement check = PrepareSqlite(db, QStringLiteral("PRAGMA integrity_check"));
  if (sqlite3_step(check.get()) != SQLITE_ROW) FailSqlite(db, QStringLiteral("Cannot check %1").arg(path));
  const QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
  if (verdict != QLatin1String("ok"))
    throw DatabaseError(QStringLiteral("%1 fails SQLite's integrity check: %2").arg(path, verdict));
  if (const qint64 held = SqliteCount(db); held != rows)
    throw DatabaseError(QStringLiteral("%1 holds %2 bills where the snapshot has %3").arg(path).arg(held).arg(rows));
}

// The bill table's indexes as the file declares them, dropped for the time its rows are replaced and
// made again from their own statements afterwards: one sorted build each is much quicker than keeping
// them up row by row, and the file ends with the same indexes. (Those of a UNIQUE column constraint
// have no statement of their own and cannot be dropped; they stay.)
class IndexesSetAside {
 public:
  explicit IndexesSetAside(sqlite3* db) : db_(db) {
    const SqliteStatement list =
        PrepareSqlite(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                         "AND tbl_name = 'ARLMYR' COLLATE NOCASE"));
    std::vector<QString> names;
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
      names.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0))));
      statements_.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1))));
    }
    for (QString& name : names) ExecSqlite(db, QStringLiteral("DROP INDEX \"%1\"").arg(name.replace(u'"', "\"\"")));
  }
  void Restore() {
    for (const QString& statement : statements_) ExecSqlite(db_, statement);
  }

 private:
  sqlite3* db_;
  std::vector<QString> statements_;
};

}  // namespace

QString YearBillTableName(int year) { return QStringLiteral("arlmyr_%1").arg(year); }

ServerSnapshot WriteServerSnapshot(const QSqlDatabase& server, const QString& extractFile,
                                   const CopyProgress& progress) {
  const SqliteDb file = OpenExtract(extractFile, true);
  const std::vector<BillColumn> columns = ExtractColumns(file.get(), extractFile);
  // Closing the file without the COMMIT below rolls the rows back.
  ExecSqlite(file.get(), QStringLiteral("BEGIN IMMEDIATE"));
  ExecSqlite(file.get(), QStringLiteral("DELETE FROM ARLMYR"));
  IndexesSetAside indexes(file.get());
  const QString marks = QStringList(static_cast<qsizetype>(columns.size()), QStringLiteral("?")).join(u',');
  const SqliteStatement insert =
      PrepareSqlite(file.get(), QStringLiteral("INSERT INTO ARLMYR (%1) VALUES (%2)").arg(ColumnNames(columns), marks));
  ServerSnapshot snapshot;
  const int columnCount = static_cast<int>(columns.size());
  std::vector<bool> numbers;
  numbers.reserve(columns.size());
  for (const BillColumn& column : columns) numbers.push_back(KindOf(column) != ColumnKind::kText);
  std::vector<std::string> cells(columns.size());  // each value stays put until its row is written
  const auto writeRow = [&](OdbcStatement& row) {
    // The file's column converts the server's text by its own type, as it does every value the site writes.
    // A number's text is ASCII: it goes as it comes, without a round trip through UTF-16.
    for (int column = 0; column < columnCount; ++column) {
      const auto index = static_cast<size_t>(column);
      std::string& cell = cells[index];
      if (!row.ReadInto(column, !numbers[index], cell)) {
        sqlite3_bind_null(insert.get(), column + 1);
      } else if (numbers[index]) {
        sqlite3_bind_text(insert.get(), column + 1, cell.data(), static_cast<int>(cell.size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_text16(insert.get(), column + 1, cell.data(), static_cast<int>(cell.size()), SQLITE_STATIC);
      }
    }
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
      FailSqlite(file.get(),
                 QStringLiteral("Cannot write bill row %1 into %2").arg(snapshot.rows + 1).arg(extractFile));
    sqlite3_reset(insert.get());
    if (++snapshot.rows % kProgressEveryRows == 0 && progress) progress(snapshot.rows);
  };
  try {
    snapshot.asOf = ReadSnapshot(server, columns, writeRow);
  } catch (const DatabaseError& error) {
    throw DatabaseError(DescribedError(
        QStringLiteral("Cannot read the server's bills (after %1 rows)").arg(snapshot.rows), error.Message()));
  }
  indexes.Restore();
  ExecSqlite(file.get(), QStringLiteral("COMMIT"));
  if (progress) progress(snapshot.rows);
  CheckWrittenExtract(file.get(), extractFile, snapshot.rows);
  return snapshot;
}

namespace {

// The server's column type for an extract column: the extract's text types as
// declared, whole numbers as BIGINT, amounts exact to the cent.
QString ServerColumnType(const BillColumn& column) {
  switch (KindOf(column)) {
    case ColumnKind::kWhole: return QStringLiteral("BIGINT");
    case ColumnKind::kAmount: return QStringLiteral("NUMERIC(12,2)");
    case ColumnKind::kText: break;
  }
  const QString declared = column.declaredType.trimmed().toUpper();
  const bool plain = std::all_of(declared.begin(), declared.end(), [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'(' || c == u')' || c == u' ';
  });
  return plain && declared.contains(QLatin1String("CHAR")) ? declared : QStringLiteral("TEXT");
}

void CreateServerTable(const QSqlDatabase& server, const std::vector<BillColumn>& columns) {
  QStringList definitions;
  for (const BillColumn& column : columns) {
    definitions << QStringLiteral("%1 %2%3").arg(column.name, ServerColumnType(column),
                                                 column.notNull ? QStringLiteral(" NOT NULL") : QString());
  }
  RunOnServer(server, QStringLiteral("CREATE TABLE ARLMYR (%1)").arg(definitions.join(u',')));
}

// The indexes the program's lookups use; made after the rows are in, which is quicker than keeping them up.
void IndexServerTable(const QSqlDatabase& server, sqlite3* file, const std::vector<BillColumn>& columns) {
  if (ColumnIndex(columns, QLatin1String("Bill_No"))) {
    const SqliteStatement unique =
        PrepareSqlite(file, QStringLiteral("SELECT count(Bill_No) = count(DISTINCT Bill_No) FROM ARLMYR"));
    if (sqlite3_step(unique.get()) != SQLITE_ROW) FailSqlite(file, QStringLiteral("Cannot check the bill numbers"));
    const bool unequal = sqlite3_column_int(unique.get(), 0) == 0;
    RunOnServer(server, QStringLiteral("CREATE %1INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)")
                            .arg(unequal ? QString() : QStringLiteral("UNIQUE ")));
  }
  if (ColumnIndex(columns, QLatin1String("SblPrt")))
    RunOnServer(server, QStringLiteral("CREATE INDEX ARLMYR_SblPrt ON ARLMYR (SblPrt)"));
}

// The server's bills, or nullopt when it has no ARLMYR. Asked outside any transaction, since a
// failed statement would spoil a PostgreSQL transaction.
std::optional<qint64> ServerBillCount(const QSqlDatabase& server) {
  try {
    OdbcStatement count(server, QStringLiteral("SELECT count(*) FROM ARLMYR"), {});
    count.Execute();
    if (!count.Fetch()) return std::nullopt;
    const qint64 rows = count.Whole(0);
    count.CloseCursor();
    return rows;
  } catch (const DatabaseError&) {
    return std::nullopt;
  }
}

// How a batch of rows travels to the server: one prepared INSERT, its values bound.
class BatchInsert {
 public:
  virtual ~BatchInsert() = default;
  [[nodiscard]] virtual qint64 RowsPerBatch() const = 0;
  virtual void Begin(qint64 rows) = 0;
  // A cell of the batch's row `row`; `text` is null for NULL.
  virtual void Add(qint64 row, int column, const char16_t* text, size_t length) = 0;
  virtual void Send() = 0;
};

// Parameters in one INSERT ... VALUES: rows go many to a statement, one round trip each. libpq takes
// the server's description of a statement's parameters only while it is under 30,000 bytes (4 a parameter).
constexpr int kParametersPerInsert = 5000;

// A value's place in an INSERT ... VALUES: texts as they are, so a text too long for its column is
// refused rather than cut; numbers cast, since a bound text is no number to PostgreSQL.
QString ServerValue(const BillColumn& column) {
  switch (KindOf(column)) {
    case ColumnKind::kWhole: return QStringLiteral("CAST(? AS BIGINT)");
    case ColumnKind::kAmount: return QStringLiteral("CAST(? AS NUMERIC)");
    case ColumnKind::kText: break;
  }
  return QStringLiteral("?");
}

// INSERT ... VALUES (...), (...): the form every database takes.
class ValuesInsert : public BatchInsert {
 public:
  ValuesInsert(const QSqlDatabase& server, const std::vector<BillColumn>& columns)
      : server_(server),
        names_(ColumnNames(columns)),
        columnCount_(static_cast<int>(columns.size())),
        perBatch_(std::max(1, kParametersPerInsert / columnCount_)) {
    QStringList values;
    for (const BillColumn& column : columns) values << ServerValue(column);
    row_ = QStringLiteral("(%1)").arg(values.join(u','));
  }
  [[nodiscard]] qint64 RowsPerBatch() const override { return perBatch_; }
  void Begin(qint64 rows) override {
    if (insert_ && rows == rows_) return;
    insert_.reset();  // prepared anew only for the last, shorter batch
    const QString sql = QStringLiteral("INSERT INTO ARLMYR (%1) VALUES %2")
                            .arg(names_, QStringList(static_cast<qsizetype>(rows), row_).join(u','));
    insert_ = std::make_unique<OdbcStatement>(
        server_, sql, std::vector<Parameter>(static_cast<size_t>(rows * columnCount_), Parameter::kText));
    rows_ = rows;
  }
  void Add(qint64 row, int column, const char16_t* text, size_t length) override {
    const int parameter = static_cast<int>(row) * columnCount_ + column;
    if (text == nullptr) {
      insert_->SetNull(parameter);
    } else {
      insert_->SetUtf16(parameter, text, length);
    }
  }
  void Send() override { insert_->Execute(); }

 private:
  QSqlDatabase server_;
  QString names_;
  QString row_;
  int columnCount_;
  qint64 perBatch_;
  std::unique_ptr<OdbcStatement> insert_;
  qint64 rows_ = 0;
};

// PostgreSQL takes a batch as one array per column, which the server unnests into rows: a few
// parameters for thousands of rows, so that the server parses and plans little. Every value is
// still bound, never part of the statement's text.
constexpr qint64 kRowsPerArrayBatch = 5000;

QString ArrayType(const BillColumn& column) {
  switch (KindOf(column)) {
    case ColumnKind::kWhole: return QStringLiteral("BIGINT[]");
    case ColumnKind::kAmount: return QStringLiteral("NUMERIC[]");
    case ColumnKind::kText: break;
  }
  return QStringLiteral("TEXT[]");
}

// One batch of rows as array literals, one a column: "{"1","2",NULL}". NULL stands bare, any other
// value in double quotes with " and \\ escaped. Numbers are ASCII and go as the extract's UTF-8;
// texts go as UTF-16, which the driver converts whatever the locale.
struct ArrayBatch {
  qint64 rows = 0;
  std::vector<std::string> numbers;   // by column; empty for a text column
  std::vector<std::u16string> texts;  // by column; empty for a number column
  QString firstBill;
  QString lastBill;
};

template <typename Text, typename Char>
void AppendElement(Text& array, const Char* value, size_t length) {
  if (array.size() > 1) array += Char(',');
  if (value == nullptr) {
    array += Char('N'), array += Char('U'), array += Char('L'), array += Char('L');
    return;
  }
  array += Char('"');
  for (size_t i = 0; i < length; ++i) {
    if (value[i] == Char('"') || value[i] == Char('\\')) array += Char('\\');
    array += value[i];
  }
  array += Char('"');
}

// Reads the next `rows` rows of the extract into array literals.
ArrayBatch ReadArrayBatch(sqlite3* file, sqlite3_stmt* read, const std::vector<bool>& numbers,
                          std::optional<int> billNoColumn, qint64 rows) {
  const int columnCount = static_cast<int>(numbers.size());
  ArrayBatch batch;
  batch.rows = rows;
  batch.numbers.resize(numbers.size());
  batch.texts.resize(numbers.size());
  for (size_t column = 0; column < numbers.size(); ++column) {
    if (numbers[column]) {
      batch.numbers[column].assign(1, '{');
    } else {
      batch.texts[column].assign(1, u'{');
    }
  }
  for (qint64 r = 0; r < rows; ++r) {
    if (sqlite3_step(read) != SQLITE_ROW) FailSqlite(file, QStringLiteral("Cannot read the extract's bills"));
    for (int column = 0; column < columnCount; ++column) {
      const auto index = static_cast<size_t>(column);
      // The type first: asking for the text converts the value.
      const bool isNull = sqlite3_column_type(read, column) == SQLITE_NULL;
      if (numbers[index]) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, column));
        const auto length = static_cast<size_t>(sqlite3_column_bytes(read, column));
        AppendElement(batch.numbers[index], isNull ? nullptr : (text != nullptr ? text : ""), length);
        if (billNoColumn == column) {
          batch.lastBill = QString::fromUtf8(text, static_cast<qsizetype>(length));
          if (r == 0) batch.firstBill = batch.lastBill;
        }
      } else {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(read, column));
        const auto length = static_cast<size_t>(sqlite3_column_bytes16(read, column)) / sizeof(char16_t);
        AppendElement(batch.texts[index], isNull ? nullptr : (text != nullptr ? text : u""), length);
      }
    }
  }
  for (std::string& array : batch.numbers) {
    if (!array.empty()) array += '}';
  }
  for (std::u16string& array : batch.texts) {
    if (!array.empty()) array += u'}';
  }
  return batch;
}

// Streams the extract's rows into PostgreSQL's ARLMYR, a batch of arrays to a prepared INSERT; the next
// batch is read from the file while the server writes the one before. Returns the rows.
qint64 InsertArraysIntoServer(sqlite3* file, const std::vector<BillColumn>& columns, const QSqlDatabase& server,
                              const CopyProgress& progress) {
  std::vector<bool> numbers;
  std::vector<Parameter> parameters;
  QStringList arrays;
  for (const BillColumn& column : columns) {
    numbers.push_back(KindOf(column) != ColumnKind::kText);
    parameters.push_back(numbers.back() ? Parameter::kDecimalText : Parameter::kText);
    arrays << QStringLiteral("CAST(? AS %1)").arg(ArrayType(column));
  }
  OdbcStatement insert(
      server,
      QStringLiteral("INSERT INTO ARLMYR (%1) SELECT * FROM unnest(%2)").arg(ColumnNames(columns), arrays.join(u',')),
      parameters);
  const std::optional<int> billNoColumn = ColumnIndex(columns, QLatin1String("Bill_No"));
  const qint64 total = SqliteCount(file);
  const SqliteStatement read =
      PrepareSqlite(file, QStringLiteral("SELECT %1 FROM ARLMYR ORDER BY rowid").arg(ColumnNames(columns)));
  const auto readNext = [&](qint64 rows) { return ReadArrayBatch(file, read.get(), numbers, billNoColumn, rows); };
  // One batch read ahead at most: memory stays at two batches whatever the bills.
  std::future<ArrayBatch> next;
  if (total > 0) next = std::async(std::launch::async, readNext, std::min(kRowsPerArrayBatch, total));
  qint64 done = 0;
  while (done < total) {
    const ArrayBatch batch = next.get();
    const qint64 after = done + batch.rows;
    if (after < total) next = std::async(std::launch::async, readNext, std::min(kRowsPerArrayBatch, total - after));
    try {
      for (size_t column = 0; column < columns.size(); ++column) {
        const int parameter = static_cast<int>(column);
        if (numbers[column]) {
          insert.SetDecimalText(parameter, batch.numbers[column]);
        } else {
          insert.SetUtf16(parameter, batch.texts[column].data(), batch.texts[column].size());
        }
      }
      insert.Execute();
    } catch (const DatabaseError& error) {
      const QString bills = billNoColumn ? QStringLiteral("bills %1 to %2").arg(batch.firstBill, batch.lastBill)
                                         : QStringLiteral("rows %1 to %2").arg(done + 1).arg(after);
      throw DatabaseError(DescribedError(QStringLiteral("The server refused %1").arg(bills), error.Message()));
    }
    done = after;
    if (progress) progress(done);
  }
  return done;
}

// Streams the extract's rows into the server's ARLMYR, a batch to a prepared INSERT; returns the rows.
qint64 InsertIntoServer(sqlite3* file, const std::vector<BillColumn>& columns, const QSqlDatabase& server,
                        const CopyProgress& progress) {
  const int columnCount = static_cast<int>(columns.size());
  const qint64 total = SqliteCount(file);
  const std::optional<int> billNoColumn = ColumnIndex(columns, QLatin1String("Bill_No"));
  if (IsPostgres(server)) return InsertArraysIntoServer(file, columns, server, progress);
  const std::unique_ptr<BatchInsert> insert = std::make_unique<ValuesInsert>(server, columns);
  const SqliteStatement read =
      PrepareSqlite(file, QStringLiteral("SELECT %1 FROM ARLMYR ORDER BY rowid").arg(ColumnNames(columns)));
  qint64 done = 0;
  while (done < total) {
    const qint64 rows = std::min(insert->RowsPerBatch(), total - done);
    insert->Begin(rows);
    QString firstBill;
    QString lastBill;
    for (qint64 r = 0; r < rows; ++r) {
      if (sqlite3_step(read.get()) != SQLITE_ROW) FailSqlite(file, QStringLiteral("Cannot read the extract's bills"));
      for (int column = 0; column < columnCount; ++column) {
        // The type first: asking for the text converts the value.
        const bool isNull = sqlite3_column_type(read.get(), column) == SQLITE_NULL;
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(read.get(), column));
        const auto length = static_cast<size_t>(sqlite3_column_bytes16(read.get(), column)) / sizeof(char16_t);
        insert->Add(r, column, isNull ? nullptr : (text != nullptr ? text : u""), length);
        if (billNoColumn == column) {
          lastBill = QString::fromUtf16(text, static_cast<qsizetype>(length));
          if (r == 0) firstBill = lastBill;
        }
      }
    }
    try {
      insert->Send();
    } catch (const DatabaseError& error) {
      const QString bills = billNoColumn ? QStringLiteral("bills %1 to %2").arg(firstBill, lastBill)
                                         : QStringLiteral("rows %1 to %2").arg(done + 1).arg(done + rows);
      throw DatabaseError(DescribedError(QStringLiteral("The server refused %1").arg(bills), error.Message()));
    }
    done += rows;
    if (progress) progress(done);
  }
  return done;
}

}  // namespace

ServerLoadOutcome LoadExtractIntoServer(const QString& extractFile, const QSqlDatabase& server,
                                        const ServerLoadOptions& options, const CopyProgress& progress) {
  const SqliteDb file = OpenExtract(extractFile, false);
  const std::vector<BillColumn> columns = ExtractColumns(file.get(), extractFile);
  const std::optional<qint64> held = ServerBillCount(server);
  ServerLoadOutcome outcome;
  outcome.previousRows = held.value_or(0);
  if (held && *held > 0 && options.held == ServerBillsHeld::kRefuse) {
    throw DatabaseError(QStringLiteral("The server's bill table ARLMYR already holds %1 bills").arg(*held));
  }
  // One read of the file for the count, the rows and the check of the bill numbers.
  ExecSqlite(file.get(), QStringLiteral("BEGIN"));
  ServerTransaction transaction(server);
  if (!held) {
    CreateServerTable(server, columns);
    outcome.created = true;
  } else if (options.held == ServerBillsHeld::kKeepAsYear) {
    outcome.keptIn = YearBillTableName(options.year);
    try {
      RunOnServer(server, QStringLiteral("CREATE TABLE %1 AS SELECT * FROM ARLMYR").arg(outcome.keptIn));
    } catch (const DatabaseError& error) {
      throw DatabaseError(DescribedError(
          QStringLiteral("Cannot keep the server's bills in a table %1").arg(outcome.keptIn), error.Message()));
    }
    RunOnServer(server, QStringLiteral("DELETE FROM ARLMYR"));
  } else if (*held > 0) {
    RunOnServer(server, QStringLiteral("DELETE FROM ARLMYR"));
  }
  outcome.rows = InsertIntoServer(file.get(), columns, server, progress);
  if (outcome.created) IndexServerTable(server, file.get(), columns);
  transaction.Commit();
  return outcome;
}

}  // namespace pavlon
