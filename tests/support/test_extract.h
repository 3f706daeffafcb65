#pragma once

#include "base/program_folder.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace pavlon::test {

// A bill row for fixtures: column name -> value (nullopt = NULL). Unset columns take defaults.
using Row = std::map<std::string, std::optional<std::string>>;

// A bill table the tests fill and inspect directly, without the code under test.
class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  virtual QString ConnectionString() const = 0;
  virtual void Exec(const std::string& sql) const = 0;
  // The column's value as text; amounts with two decimals; "" for NULL.
  virtual std::string Text(long long billNo, const std::string& column) const = 0;
  virtual bool IsNull(long long billNo, const std::string& column) const = 0;
  virtual long long Count(const std::string& where = "1=1") const = 0;
  // Inserts a bill; defaults: an unpaid CO bill of tax year 2026 for 100.00.
  void Insert(const Row& row) const;
  virtual std::string Name() const = 0;
};

// The SQL that creates the bill table, with the column types of the given database.
std::string BillTableDefinition(bool postgres);

// A temporary program folder with an empty SQLite extract Pavlon/TaxInfoVellmark.mdb,
// inspected through the SQLite C API.
class TestExtract : public TestDatabase {
 public:
  TestExtract();
  ~TestExtract() override;

  const ProgramFolder& Folder() const { return folder_; }
  QString Home() const { return dir_.path(); }
  QString Path() const { return path_; }
  QString ConnectionString() const override;
  void Exec(const std::string& sql) const override;
  std::string Text(long long billNo, const std::string& column) const override;
  bool IsNull(long long billNo, const std::string& column) const override;
  long long Count(const std::string& where = "1=1") const override;
  std::string Name() const override { return "SQLite"; }

 private:
  QTemporaryDir dir_;
  ProgramFolder folder_;
  QString path_;
  sqlite3* db_ = nullptr;
};

// A throw-away PostgreSQL cluster on a private socket folder, started once per test
// program (as the postgres user when the tests run as root, since initdb refuses root),
// with a fresh bill table for each TestPostgres. Inspected with psql.
class TestPostgres : public TestDatabase {
 public:
  TestPostgres();  // empties and recreates the bill table
  QString ConnectionString() const override;
  void Exec(const std::string& sql) const override;
  std::string Text(long long billNo, const std::string& column) const override;
  bool IsNull(long long billNo, const std::string& column) const override;
  long long Count(const std::string& where = "1=1") const override;
  std::string Name() const override { return "PostgreSQL"; }

  // False when no server could be started; the reason says why.
  static bool Available(std::string* reason = nullptr);
  std::string Query(const std::string& sql) const;
  // Runs SQL of any length (psql reads it from its input), such as the rows of a whole extract.
  void RunScript(const std::string& sql) const;
  // The rows of a SQLite extract copied into the (empty) bill table.
  void CopyRowsFrom(const QString& extract) const;
  // Every row of the bill table, one line each, ordered by bill number: two tables compare as their dumps.
  std::string Dump() const { return Query("SELECT * FROM ARLMYR ORDER BY Bill_No"); }
};

// The bill table of the named kind ("SQLite" or "PostgreSQL") for tests run on both.
// Throws when the PostgreSQL server cannot be started, with the reason.
std::unique_ptr<TestDatabase> MakeTestDatabase(const std::string& kind);

}  // namespace pavlon::test
