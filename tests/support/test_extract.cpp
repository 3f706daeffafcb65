/*
 * Builds the bill table ARLMYR that tests fill and inspect directly, and reads it back.
 * BillTableDefinition gives the table's CREATE statement for either database, and
 * TestDatabase::Insert writes one row with defaults through the Exec of whichever subclass it runs
 * on. TestExtract makes a temporary program folder, opens the extract file there with the SQLite C
 * API, and creates the table with a unique index on Bill_No. Text and IsNull fetch one column of
 * one bill through QueryRow, which throws when no row has that bill number; Count counts rows
 * matching a raw WHERE clause.
 */
#include "test_extract.h"

#include "db/database_connection.h"
#include "session/settings_file.h"

#include <sqlite3.h>

#include <stdexcept>

namespace pavlon::test {

// Only the whole-number type differs between the two databases: BIGINT for PostgreSQL, INTEGER for
// SQLite.
std::string BillTableDefinition(bool postgres) {
  const std::string text = "VARCHAR";
  const std::string amount = "NUMERIC(12,2)";
  const std::string whole = postgres ? "BIGINT" : "INTEGER";
  return "CREATE TABLE ARLMYR (SblPrt " + text + "(25), Bill_No " + whole + " NOT NULL, Addr_No " + text +
         "(10), Addr_Name " + text + "(30), Paid_Date " + text + "(10), TotalTax " + amount + ", Own1 " + text +
         "(40), BillAmt " + amount + ", TaxYr " + text + "(4), DescCode " + text + "(2), SchoolCode " + text +
         "(6), Credit " + amount + ", FileKey " + text + "(30), Penalty " + amount + ", Paid_Flag " + text +
         "(1), Post_Date " + text + "(10), Teller " + text + "(4), CashAmt " + amount + ", CreditNo " + text +
         "(10), BalDue " + amount + ", DueDate " + text + "(8), PayDue1 " + amount + ", DueDate1 " + text +
         "(8), PayDue2 " + amount + ", DueDate2 " + text + "(8), Fees " + amount + ")";
}

namespace {

// Makes an SQL literal. nullopt becomes the bare keyword NULL, and text is wrapped in single
// quotes with each quote doubled, so O'Neil becomes 'O''Neil'.
std::string Quoted(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string quoted = "'";
  for (char c : *value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void TestDatabase::Insert(const Row& row) const {
  // Every column has a default, so a test names only the columns it cares about; BalDue, PayDue1
  // and PayDue2 default to NULL.
  Row full = {{"SblPrt", "1.00-1-1"},  {"Bill_No", "1"},          {"Addr_No", "12"},        {"Addr_Name", "Main St"},
              {"Paid_Date", "  "},     {"TotalTax", "0.00"},      {"Own1", "Owner"},        {"BillAmt", "100.00"},
              {"TaxYr", "2026"},       {"DescCode", "CO"},        {"SchoolCode", "461801"}, {"Credit", "0.00"},
              {"FileKey", "461800-1"}, {"Penalty", "0.00"},       {"Paid_Flag", " "},       {"Post_Date", "  "},
              {"Teller", " "},         {"CashAmt", "0.00"},       {"CreditNo", "  "},       {"BalDue", std::nullopt},
              {"DueDate", "  "},       {"PayDue1", std::nullopt}, {"DueDate1", "  "},       {"PayDue2", std::nullopt},
              {"DueDate2", "  "},      {"Fees", "0.00"}};
  // Caller values replace defaults one column at a time. A name that is not among the defaults is
  // added and reaches the INSERT as it is.
  for (const auto& [column, value] : row) full[column] = value;
  std::string columns;
  std::string values;
  // Columns and values are built in the same pass over the map (column-name order), so each value
  // stays lined up with its column.
  for (const auto& [column, value] : full) {
    columns += (columns.empty() ? "" : ",") + column;
    values += (values.empty() ? "" : ",") + Quoted(value);
  }
  Exec("INSERT INTO ARLMYR (" + columns + ") VALUES (" + values + ")");
}

// dir_ is declared before folder_, so the temporary folder exists before the program folder is
// built on its path.
TestExtract::TestExtract() : folder_(dir_.path()) {
  if (!folder_.EnsurePavlonDir()) throw std::runtime_error("cannot make the Pavlon folder");
  path_ = folder_.ExtractFile(QString::fromLatin1(kDefaultTaxInfo));
  if (sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open extract");
  // Creates the table with SQLite column types.
  Exec(BillTableDefinition(false));
  // With Bill_No unique, a second row with the same number fails to insert, so Text and IsNull can
  // find a row by bill number alone.
  Exec("CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)");
}

TestExtract::~TestExtract() { sqlite3_close(db_); }

QString TestExtract::ConnectionString() const { return SqliteExtractConnectionString(path_); }

void TestExtract::Exec(const std::string& sql) const {
  char* error = nullptr;
  // SQLite returns its own error string, which must be released with sqlite3_free. The message is
  // copied first, and the failing SQL is appended so a test failure shows the statement.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

namespace {

// Prepares sql, binds billNo to its only parameter, steps once, and calls read while the first row
// is current. The statement is finalized on both the no-row path and the success path. read must
// copy what it needs, because column pointers die with the statement.
template <typename Read>
auto QueryRow(sqlite3* db, const std::string& sql, long long billNo, Read read) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_bind_int64(select, 1, billNo);
  if (sqlite3_step(select) != SQLITE_ROW) {
    sqlite3_finalize(select);
    throw std::runtime_error("no row for " + sql);
  }
  auto result = read(select);
  sqlite3_finalize(select);
  return result;
}

}  // namespace

// The column name is compared as a string literal, so Bill_No prints as "1" while an amount such
// as a stored 100 prints as "100.00".
std::string TestExtract::Text(long long billNo, const std::string& column) const {
  // Amount columns hold REAL or INTEGER: print them with two decimals as the program writes them.
  const std::string sql = "SELECT CASE WHEN typeof(" + column + ") IN ('real','integer') AND '" + column +
                          "' <> 'Bill_No' THEN printf('%.2f', " + column + ") ELSE " + column +
                          " END FROM ARLMYR WHERE Bill_No = ?";
  return QueryRow(db_, sql, billNo, [](sqlite3_stmt* s) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    // A NULL column gives a null pointer, which is returned as "".
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  });
}

bool TestExtract::IsNull(long long billNo, const std::string& column) const {
  return QueryRow(db_, "SELECT " + column + " IS NULL FROM ARLMYR WHERE Bill_No = ?", billNo,
                  [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0) != 0; });
}

// where is pasted into the SQL unchanged; the default "1=1" counts every row.
long long TestExtract::Count(const std::string& where) const {
  sqlite3_stmt* select = nullptr;
  const std::string sql = "SELECT count(*) FROM ARLMYR WHERE " + where;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  sqlite3_step(select);
  const long long count = sqlite3_column_int64(select, 0);
  sqlite3_finalize(select);
  return count;
}

}  // namespace pavlon::test
