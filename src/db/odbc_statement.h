#pragma once

#include "db/database_error.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavlon {

// The database product behind an open QODBC connection, as its driver names it
// ("SQLite", "PostgreSQL", ...); throws DatabaseError when it is not open through ODBC.
[[nodiscard]] QString OdbcDbmsName(const QSqlDatabase& db);

// The database products the program knows the quirks of.
enum class DatabaseProduct { kSqlite, kPostgres, kOther, kUnknown };
// Which product answers on `db`, as its ODBC driver names it; kUnknown when the driver cannot say.
[[nodiscard]] DatabaseProduct ProductOf(const QSqlDatabase& db);

// One SQL statement prepared once straight on the ODBC connection of a Qt
// QODBC database, with its parameters bound once to buffers it owns: each run
// only refills the buffers and executes. This spares the per-row work of
// QSqlQuery on the passes that run the same statement for every bill.
//
// It shares the connection's handle, so it takes part in the transactions that
// QSqlDatabase::transaction(), commit() and rollback() run on it. A failure
// throws DatabaseError with the driver's own message and closes any open result.
// The statement must not outlive the open connection.
class OdbcStatement {
 public:
  enum class Parameter {
    kText,         // a QString, passed as UTF-16 so that the drivers convert it whatever the locale;
                   // a null QString is NULL, an empty one the empty text
    kDecimalText,  // ASCII digits such as "1234.50", which the database converts to its decimal column
    kAsciiText,    // a text of ASCII characters, such as a date "01/31/26", bound as it is
    kWhole,        // a 64-bit integer
  };

  OdbcStatement(const QSqlDatabase& db, const QString& statement, const std::vector<Parameter>& parameters);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Parameters are numbered from 0 in the order of the statement's "?".
  void SetText(int index, const QString& text);
  // Text in UTF-16 straight from another library's buffer, copied at once; never NULL.
  void SetUtf16(int index, const char16_t* text, size_t length);
  // SQL NULL, whatever the parameter's kind.
  void SetNull(int index);
  void SetDecimalText(int index, std::string_view text);
  void SetAsciiText(int index, std::string_view text);
  void SetWhole(int index, std::int64_t value);

  [[nodiscard]] size_t ParameterCount() const { return parameters_.size(); }

  void Execute();
  [[nodiscard]] std::int64_t RowsAffected();

  // Steps to the next row of the result; false after the last one.
  [[nodiscard]] bool Fetch();
  // Columns of the current row, numbered from 0, are read in increasing order and
  // each at most once. NULL reads as an empty text or 0.
  [[nodiscard]] QString Text(int column);
  [[nodiscard]] std::string DecimalText(int column);  // the value as the driver writes it in ASCII ("0.1", "1.0e-06")
  [[nodiscard]] std::int64_t Whole(int column);
  // The column's text into `utf8`, whose room serves the next value; NULL reads as empty. For
  // the passes that read texts of every bill and keep them only until the next page.
  void TextInto(int column, std::string& utf8);
  // The column's value into `into`, whose room serves the next value: UTF-16 (native order) or, for
  // numbers, the driver's ASCII. False for NULL. For the copies, which read many values and keep none.
  [[nodiscard]] bool ReadInto(int column, bool utf16, std::string& into);
  // Whether the column read last was NULL, for the copies that keep NULL apart from an empty text.
  [[nodiscard]] bool WasNull() const { return lastWasNull_; }
  // Ends the current result (if any) so that the statement can run again.
  void CloseCursor();

 private:
  using Length = std::int64_t;  // SQLLEN on 64-bit unixODBC

  struct BoundParameter {
    Parameter kind;
    std::vector<char> buffer;
    Length length = 0;
  };

  void Bind(int index);
  void SetBytes(int index, const void* bytes, size_t size);
  std::string ReadBytes(int column, short targetType, size_t terminatorSize);
  void ReadBytesInto(int column, short targetType, size_t terminatorSize, std::string& value);
  [[noreturn]] void Fail(const QString& what);

  void* statement_ = nullptr;  // SQLHSTMT
  bool lastWasNull_ = false;
  std::string utf16Read_;  // TextInto's UTF-16 as read, before it becomes UTF-8
  std::vector<BoundParameter> parameters_;
};

}  // namespace pavlon
