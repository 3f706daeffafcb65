/*
 * Runs prepared SQL statements straight through the ODBC handle that lies beneath a Qt QODBC
 * connection. ConnectionHandle takes the SQLHDBC out of the Qt driver; the constructor allocates
 * and prepares a statement on it and binds each parameter once to a buffer owned by its
 * BoundParameter, so the Set calls only copy bytes and a length indicator before Execute. Values
 * are read with SQLGetData, in fixed chunks for texts. Each failure goes through Fail, which
 * gathers the driver's diagnostic records, closes the cursor and throws DatabaseError.
 */
#include "db/odbc_statement.h"

#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pavlon {
namespace {

// BoundParameter::length is handed to the driver as its SQLLEN indicator, so the two types must
// match exactly.
static_assert(std::is_same_v<SQLLEN, std::int64_t>, "OdbcStatement::Length must be SQLLEN");
// QString::utf16() is passed to the driver as SQLWCHAR text without conversion, which needs the
// same unit size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "QString's UTF-16 is passed as SQLWCHAR");

// Room for most values at the first try; longer texts grow the buffer.
constexpr size_t kInitialParameterBytes = 64;
// Each SQLGetData call fills at most this much, less the terminator the driver writes: 254 bytes
// of UTF-16 or 255 of ASCII per piece.
constexpr size_t kReadChunkBytes = 256;

// The messages of the handle's diagnostic records, as the driver wrote them.
QString DiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle) {
  QStringList messages;
  // Room for the five-character SQLSTATE and its terminator.
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
  SQLINTEGER nativeError = 0;
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
  SQLSMALLINT length = 0;
  // Records are numbered from 1; the loop ends at the first call that does not return SQL_SUCCESS,
  // which is SQL_NO_DATA after the last record.
  for (SQLSMALLINT record = 1;
       SQLGetDiagRec(handleType, handle, record, state, &nativeError, message, sizeof message, &length) == SQL_SUCCESS;
       ++record) {
    messages << QString::fromUtf8(reinterpret_cast<const char*>(message)).trimmed();
  }
  // With no diagnostic record the text is empty.
  return messages.join(QLatin1Char(' '));
}

SQLHDBC ConnectionHandle(const QSqlDatabase& db) {
  // The driver is asked for its handle only on an open database; otherwise the invalid QVariant
  // fails the type check below.
  const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
  // Both the driver's name and the variant's type are checked before constData() is read as a
  // SQLHANDLE.
  if (db.driverName() != QLatin1String("QODBC") || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
    throw DatabaseError(QStringLiteral("The data source is not open through ODBC"));
  const SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
  if (connection == SQL_NULL_HANDLE) throw DatabaseError(QStringLiteral("The data source is not open"));
  return connection;
}

}  // namespace

QString OdbcDbmsName(const QSqlDatabase& db) {
  const SQLHDBC connection = ConnectionHandle(db);
  // SQLGetInfoW takes its buffer length in bytes (256 here). The zero fill keeps the text
  // terminated for the fromUtf16 call below, which reads up to the terminator.
  SQLWCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
    throw DatabaseError(DescribedError(QStringLiteral("Cannot ask the driver for its database's name"),
                                       DiagnosticText(SQL_HANDLE_DBC, connection)));
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(name));
}

DatabaseProduct ProductOf(const QSqlDatabase& db) {
  QString name;
  try {
    name = OdbcDbmsName(db);
  } catch (const DatabaseError&) {
    // Any DatabaseError, including a connection that is not through ODBC, yields kUnknown rather
    // than propagating.
    return DatabaseProduct::kUnknown;
  }
  // A case-insensitive prefix match, so "SQLite 3" is kSqlite; any other name, even an empty one,
  // is kOther.
  if (name.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) return DatabaseProduct::kSqlite;
  if (name.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) return DatabaseProduct::kPostgres;
  return DatabaseProduct::kOther;
}

OdbcStatement::OdbcStatement(const QSqlDatabase& db, const QString& statement,
                             const std::vector<Parameter>& parameters) {
  const SQLHDBC connection = ConnectionHandle(db);
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle)))
    throw DatabaseError(
        DescribedError(QStringLiteral("The database refused a statement"), DiagnosticText(SQL_HANDLE_DBC, connection)));
  statement_ = handle;
  // SQLPrepareW takes the length in UTF-16 units, which is what QString::size() counts; the
  // const_cast only suits the ODBC signature.
  if (!SQL_SUCCEEDED(SQLPrepareW(handle, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(statement.utf16())),
                                 static_cast<SQLINTEGER>(statement.size())))) {
    const QString detail = DiagnosticText(SQL_HANDLE_STMT, handle);
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    statement_ = nullptr;
    throw DatabaseError(DescribedError(QStringLiteral("The database refused a statement"), detail));
  }
  parameters_.reserve(parameters.size());
  for (Parameter kind : parameters) {
    // A whole number gets exactly the eight bytes of a SQLBIGINT; text kinds start at 64 bytes and
    // grow in SetBytes.
    const size_t size = kind == Parameter::kWhole ? sizeof(SQLBIGINT) : kInitialParameterBytes;
    parameters_.push_back(BoundParameter{kind, std::vector<char>(size), 0});
  }
  try {
    // Binding waits until every element is in place: parameters_ never grows afterwards, so the
    // buffer and length addresses handed to the driver stay valid.
    for (int index = 0; index < static_cast<int>(parameters_.size()); ++index) Bind(index);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    statement_ = nullptr;
    throw;
  }
}

OdbcStatement::~OdbcStatement() {
  if (statement_) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

void OdbcStatement::Bind(int index) {
  BoundParameter& p = parameters_[static_cast<size_t>(index)];
  SQLSMALLINT valueType = SQL_C_SBIGINT;
  SQLSMALLINT sqlType = SQL_BIGINT;
  SQLULEN columnSize = 0;
  if (p.kind == Parameter::kText) {
    valueType = SQL_C_WCHAR;
    sqlType = SQL_WVARCHAR;
    // The column size counts characters: a 64-byte UTF-16 buffer declares 32.
    columnSize = p.buffer.size() / sizeof(SQLWCHAR);
  } else if (p.kind == Parameter::kDecimalText || p.kind == Parameter::kAsciiText) {
    valueType = SQL_C_CHAR;
    sqlType = SQL_VARCHAR;
    columnSize = p.buffer.size();
  }
  const SQLRETURN result =
      SQLBindParameter(statement_, static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, valueType, sqlType,
                       columnSize, 0, p.buffer.data(), static_cast<SQLLEN>(p.buffer.size()), &p.length);
  if (!SQL_SUCCEEDED(result)) Fail(QStringLiteral("Cannot bind parameter %1").arg(index + 1));
}

void OdbcStatement::SetBytes(int index, const void* bytes, size_t size) {
  BoundParameter& p = parameters_[static_cast<size_t>(index)];
  // Growth at least doubles: a 64-byte buffer given 100 bytes becomes 128, given 300 it becomes
  // 300.
  if (size > p.buffer.size()) {
    // The buffer moves: bind it again at its new place.
    p.buffer.resize(std::max(size, 2 * p.buffer.size()));
    // Binding again also declares the larger column size.
    Bind(index);
  }
  // An empty value copies nothing, so a null data pointer from an empty string_view is never read.
  if (size > 0) std::memcpy(p.buffer.data(), bytes, size);
  // The length is in bytes and replaces any SQL_NULL_DATA a SetNull left.
  p.length = static_cast<Length>(size);
}

void OdbcStatement::SetText(int index, const QString& text) {
  // The byte count is twice the UTF-16 units: "abc" is 6 bytes.
  SetBytes(index, text.utf16(), static_cast<size_t>(text.size()) * sizeof(SQLWCHAR));
  // As QSqlQuery binds it: a null QString is SQL NULL, which equals nothing.
  if (text.isNull()) parameters_[static_cast<size_t>(index)].length = SQL_NULL_DATA;
}

void OdbcStatement::SetUtf16(int index, const char16_t* text, size_t length) {
  SetBytes(index, text, length * sizeof(SQLWCHAR));
}

// The buffer is left as it was; the next Set call overwrites the indicator again.
void OdbcStatement::SetNull(int index) { parameters_[static_cast<size_t>(index)].length = SQL_NULL_DATA; }

void OdbcStatement::SetDecimalText(int index, std::string_view text) { SetBytes(index, text.data(), text.size()); }

void OdbcStatement::SetAsciiText(int index, std::string_view text) { SetBytes(index, text.data(), text.size()); }

void OdbcStatement::SetWhole(int index, std::int64_t value) {
  // Copied into a SQLBIGINT so that the bytes match the eight-byte C type bound for this
  // parameter.
  const SQLBIGINT whole = value;
  SetBytes(index, &whole, sizeof whole);
}

void OdbcStatement::Execute() {
  const SQLRETURN result = SQLExecute(statement_);
  // An UPDATE that changes no row reports SQL_NO_DATA; it is no failure.
  if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) Fail({});
}

std::int64_t OdbcStatement::RowsAffected() {
  SQLLEN rows = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(statement_, &rows))) Fail(QStringLiteral("Cannot count the rows changed"));
  return rows;
}

bool OdbcStatement::Fetch() {
  const SQLRETURN result = SQLFetch(statement_);
  // The cursor stays open after the last row; CloseCursor must run before the statement executes
  // again.
  if (result == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(result)) Fail({});
  return true;
}

std::string OdbcStatement::ReadBytes(int column, short targetType, size_t terminatorSize) {
  std::string value;
  ReadBytesInto(column, targetType, terminatorSize, value);
  return value;
}

void OdbcStatement::ReadBytesInto(int column, short targetType, size_t terminatorSize, std::string& value) {
  // Cleared first, so NULL or a failure leaves `value` empty while its capacity is kept.
  value.clear();
  char chunk[kReadChunkBytes];
  // Reset here so that WasNull reports only on this column.
  lastWasNull_ = false;
  for (;;) {
    SQLLEN length = 0;
    // Calling again on the same column returns its next piece.
    const SQLRETURN result =
        SQLGetData(statement_, static_cast<SQLUSMALLINT>(column + 1), targetType, chunk, sizeof chunk, &length);
    if (result == SQL_NO_DATA) return;  // the rest of a long value was read by the call before
    if (!SQL_SUCCEEDED(result)) Fail(QStringLiteral("Cannot read column %1").arg(column + 1));
    if (length == SQL_NULL_DATA) {
      lastWasNull_ = true;
      return;
    }
    const size_t room = sizeof chunk - terminatorSize;
    // A value longer than the chunk comes in pieces; each call returns the next one.
    const bool truncated = length == SQL_NO_TOTAL || static_cast<size_t>(length) > room;
    value.append(chunk, truncated ? room : static_cast<size_t>(length));
    if (!truncated) return;
  }
}

bool OdbcStatement::ReadInto(int column, bool utf16, std::string& into) {
  if (utf16) {
    // UTF-16 comes back in native byte order; otherwise the driver's own narrow text, as for
    // numbers.
    ReadBytesInto(column, SQL_C_WCHAR, sizeof(SQLWCHAR), into);
  } else {
    ReadBytesInto(column, SQL_C_CHAR, 1, into);
  }
  return !lastWasNull_;
}

QString OdbcStatement::Text(int column) {
  // A NULL column yields an empty, not a null, QString.
  const std::string bytes = ReadBytes(column, SQL_C_WCHAR, sizeof(SQLWCHAR));
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size() / sizeof(char16_t)));
}

void OdbcStatement::TextInto(int column, std::string& utf8) {
  // utf16Read_ is a member so that its capacity serves every call.
  ReadBytesInto(column, SQL_C_WCHAR, sizeof(SQLWCHAR), utf16Read_);
  const auto* units = reinterpret_cast<const char16_t*>(utf16Read_.data());
  const size_t count = utf16Read_.size() / sizeof(char16_t);
  utf8.clear();
  // Pure ASCII is copied one byte per unit ("Main St" stays 7 bytes), skipping a QString; any
  // other text, such as "Café", is converted through QString.
  if (std::all_of(units, units + count, [](char16_t unit) { return unit < 0x80; })) {
    for (size_t i = 0; i < count; ++i) utf8.push_back(static_cast<char>(units[i]));
  } else {
    utf8 = QString::fromUtf16(units, static_cast<qsizetype>(count)).toStdString();
  }
}

std::string OdbcStatement::DecimalText(int column) { return ReadBytes(column, SQL_C_CHAR, 1); }

// A fixed-size target comes back in one SQLGetData call; NULL reads as 0 and sets lastWasNull_.
std::int64_t OdbcStatement::Whole(int column) {
  SQLBIGINT value = 0;
  SQLLEN length = 0;
  const SQLRETURN result =
      SQLGetData(statement_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_SBIGINT, &value, sizeof value, &length);
  if (!SQL_SUCCEEDED(result)) Fail(QStringLiteral("Cannot read column %1").arg(column + 1));
  lastWasNull_ = length == SQL_NULL_DATA;
  return lastWasNull_ ? 0 : value;
}

// SQL_CLOSE discards pending results but keeps the prepared statement and its bindings; its return
// value is ignored.
void OdbcStatement::CloseCursor() { SQLFreeStmt(statement_, SQL_CLOSE); }

void OdbcStatement::Fail(const QString& what) {
  // The diagnostics are read before CloseCursor, because each ODBC call on the handle clears the
  // records left by the one before.
  const QString detail = DiagnosticText(SQL_HANDLE_STMT, statement_);
  CloseCursor();
  // With no `what`, the driver's text alone becomes the message.
  throw DatabaseError(what.isEmpty() ? detail : DescribedError(what, detail));
}

}  // namespace pavlon
