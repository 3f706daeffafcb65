#include "test_extract.h"

#include "cli/sample_data.h"
#include "config/database_connection.h"
#include "config/settings_file.h"

#include <sqlite3.h>

#include <stdexcept>

namespace pavlon::test {

TestExtract::TestExtract() : folder_(dir_.path()) {
  folder_.EnsurePavlonDir();
  path_ = folder_.ExtractFile(QString::fromLatin1(kDefaultTaxInfo));
  if (sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open extract");
  Exec(kBillTableDefinition);
  Exec("CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)");
}

TestExtract::~TestExtract() { sqlite3_close(db_); }

QString TestExtract::ConnectionString() const { return SqliteExtractConnectionString(path_); }

void TestExtract::Exec(const std::string& sql) const {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

void TestExtract::Insert(const Row& row) {
  Row full = {{"SblPrt", "1.00-1-1"}, {"Bill_No", "1"},        {"Addr_No", "12"},     {"Addr_Name", "Main St"},
              {"Paid_Date", "  "},    {"TotalTax", "0.00"},    {"Own1", "Owner"},     {"BillAmt", "100.00"},
              {"TaxYr", "2026"},      {"DescCode", "CO"},      {"SchoolCode", "461801"}, {"Credit", "0.00"},
              {"FileKey", "461800-1"}, {"Penalty", "0.00"},    {"Paid_Flag", " "},    {"Post_Date", "  "},
              {"Teller", " "},        {"CashAmt", "0.00"},     {"CreditNo", "  "},    {"BalDue", std::nullopt},
              {"DueDate", "  "},      {"PayDue1", std::nullopt}, {"DueDate1", "  "},  {"PayDue2", std::nullopt},
              {"DueDate2", "  "},     {"Fees", "0.00"}};
  for (const auto& [column, value] : row) full[column] = value;
  std::string columns;
  std::string marks;
  for (const auto& entry : full) {
    columns += (columns.empty() ? "" : ",") + entry.first;
    marks += marks.empty() ? "?" : ",?";
  }
  sqlite3_stmt* insert = nullptr;
  const std::string sql = "INSERT INTO ARLMYR (" + columns + ") VALUES (" + marks + ")";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  int index = 1;
  for (const auto& entry : full) {
    if (entry.second) {
      sqlite3_bind_text(insert, index++, entry.second->c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(insert, index++);
    }
  }
  const int status = sqlite3_step(insert);
  sqlite3_finalize(insert);
  if (status != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

namespace {

template <typename Read>
auto Query(sqlite3* db, const std::string& sql, long long billNo, Read read) {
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

std::string TestExtract::Text(long long billNo, const std::string& column) const {
  // Amount columns hold REAL or INTEGER: print them with two decimals as the program writes them.
  const std::string sql = "SELECT CASE WHEN typeof(" + column + ") IN ('real','integer') THEN printf('%.2f', " +
                          column + ") ELSE " + column + " END FROM ARLMYR WHERE Bill_No = ?";
  return Query(db_, sql, billNo, [](sqlite3_stmt* s) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  });
}

bool TestExtract::IsNull(long long billNo, const std::string& column) const {
  return Query(db_, "SELECT " + column + " IS NULL FROM ARLMYR WHERE Bill_No = ?", billNo,
               [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0) != 0; });
}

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
