#pragma once

#include "config/program_folder.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

struct sqlite3;

namespace pavlon::test {

// A bill row for fixtures: column name -> value (nullopt = NULL). Unset columns take defaults.
using Row = std::map<std::string, std::optional<std::string>>;

// A temporary program folder with an empty SQLite extract Pavlon/TaxInfoVellmark.mdb.
// Rows are written and read back with the SQLite C API, independently of the code under test.
class TestExtract {
 public:
  TestExtract();
  ~TestExtract();

  const ProgramFolder& Folder() const { return folder_; }
  QString Home() const { return dir_.path(); }
  QString Path() const { return path_; }
  QString ConnectionString() const;

  // Inserts a bill; defaults: an unpaid CO bill of tax year 2026 for 100.00.
  void Insert(const Row& row);
  // The column's value as SQLite's text ("" for NULL is distinguished by IsNull).
  std::string Text(long long billNo, const std::string& column) const;
  bool IsNull(long long billNo, const std::string& column) const;
  long long Count(const std::string& where = "1=1") const;
  void Exec(const std::string& sql) const;

 private:
  QTemporaryDir dir_;
  ProgramFolder folder_;
  QString path_;
  sqlite3* db_ = nullptr;
};

}  // namespace pavlon::test
