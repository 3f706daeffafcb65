#include "bills/bill_table.h"

#include "db/slow_statement_notice.h"

#include <QSqlError>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <limits>
#include <thread>

namespace pavlon {
namespace {

using Parameter = OdbcStatement::Parameter;

// The error as the database gave it, after what the program was doing.
[[noreturn]] void Rethrow(const DatabaseError& error, const QString& what) {
  throw DatabaseError(DescribedError(what, error.Message()));
}

// Amounts travel as their two-decimal text (1234.50), which every driver and
// database converts to its decimal column without a binary round trip. An
// amount beyond Decimal's range is refused here, so that no bill can ever be
// written with the overflow marker in place of an amount.
std::string AmountText(Decimal amount) {
  if (amount.IsOverflow()) throw DatabaseError(QStringLiteral("an amount is too large to be stored"));
  return amount.ToFixed(2);
}

// Decimal text with an exponent ("1.0e-06", as SQLite writes small REAL values) or
// with more decimals than Decimal keeps ("1234.56789012345"), rewritten exactly as
// plain text: the exponent only moves the point. Decimals beyond the eighth are
// dropped, which never changes a rounding to cents.
std::optional<std::string> PlainDecimalText(std::string_view text) {
  std::string sign;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') sign = "-";
    text.remove_prefix(1);
  }
  int exponent = 0;
  if (const size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (error != std::errc() || end != digits.data() + digits.size() || exponent < -40 || exponent > 40)
      return std::nullopt;
    text = text.substr(0, e);
  }
  const size_t point = text.find('.');
  std::string digits(text.substr(0, point));
  if (point != std::string_view::npos) digits += text.substr(point + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long wholeDigits = static_cast<long>(point == std::string_view::npos ? text.size() : point) + exponent;
  if (wholeDigits < 0) {
    digits.insert(0, static_cast<size_t>(-wholeDigits), '0');
    wholeDigits = 0;
  }
  if (static_cast<size_t>(wholeDigits) > digits.size())
    digits.append(static_cast<size_t>(wholeDigits) - digits.size(), '0');
  const std::string whole = wholeDigits == 0 ? std::string("0") : digits.substr(0, static_cast<size_t>(wholeDigits));
  const std::string decimals = digits.substr(static_cast<size_t>(wholeDigits), Decimal::kScale);
  return sign + whole + (decimals.empty() ? std::string() : "." + decimals);
}

// An amount as a driver writes it, rounded to cents at once; blank or unreadable text reads as 0.
Decimal AmountFromText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return {};
  std::optional<Decimal> parsed = Decimal::Parse(text);
  if (!parsed) {
    const std::optional<std::string> plain = PlainDecimalText(text);
    if (plain) parsed = Decimal::Parse(*plain);
  }
  return parsed ? parsed->RoundHalfUp(2) : Decimal();
}

// Every amount column is read through here: the driver's own text of the value
// (SQLite keeps NUMERIC(12,2) values such as 0.10 as REAL), rounded to cents at once.
Decimal Amount(OdbcStatement& row, int column) { return AmountFromText(row.DecimalText(column)); }

// The six schedule columns from parameter `first` on, in the order every statement that writes a schedule names them.
void BindSchedule(OdbcStatement& statement, int first, const PaymentSchedule& s) {
  statement.SetDecimalText(first, AmountText(s.balDue));
  statement.SetText(first + 1, s.dueDate);
  statement.SetDecimalText(first + 2, AmountText(s.payDue1));
  statement.SetText(first + 3, s.dueDate1);
  statement.SetDecimalText(first + 4, AmountText(s.payDue2));
  statement.SetText(first + 5, s.dueDate2);
}
constexpr int kScheduleParameters = 6;
const std::vector<Parameter> kScheduleParameterKinds = {Parameter::kDecimalText, Parameter::kText,
                                                        Parameter::kDecimalText, Parameter::kText,
                                                        Parameter::kDecimalText, Parameter::kText};

std::vector<Parameter> ScheduleThen(std::initializer_list<Parameter> more) {
  std::vector<Parameter> kinds = kScheduleParameterKinds;
  kinds.insert(kinds.end(), more);
  return kinds;
}

// A fresh schedule's six columns from parameter `first` on, as BindSchedule orders them, bound
// from the values without a QString: the recalculation binds one for every unpaid bill.
void BindScheduleWrite(OdbcStatement& statement, int first, const ScheduleWrite& write) {
  for (size_t stage = 0; stage < write.amountDue.size(); ++stage) {
    const int at = first + 2 * static_cast<int>(stage);
    statement.SetDecimalText(at, AmountText(write.amountDue[stage]));
    statement.SetAsciiText(at + 1, std::string_view(write.dueDate[stage].data(), write.dueDate[stage].size()));
  }
}
const std::vector<Parameter> kScheduleValueKinds = {Parameter::kDecimalText, Parameter::kAsciiText,
                                                    Parameter::kDecimalText, Parameter::kAsciiText,
                                                    Parameter::kDecimalText, Parameter::kAsciiText};

// A posting's ten values from parameter `first` on, in the order of the posting statement's columns.
void BindPosting(OdbcStatement& statement, int first, const PaymentPosting& p) {
  statement.SetDecimalText(first, AmountText(p.billAmt));
  statement.SetDecimalText(first + 1, AmountText(p.credit));
  statement.SetText(first + 2, p.creditNo);
  statement.SetDecimalText(first + 3, AmountText(p.penalty));
  statement.SetDecimalText(first + 4, AmountText(p.totalPaid));
  statement.SetText(first + 5, p.paidDate);
  statement.SetText(first + 6, p.paidFlag);
  statement.SetText(first + 7, p.paidDate);
  statement.SetDecimalText(first + 8, AmountText(p.totalPaid));
  statement.SetWhole(first + 9, p.billNo);
}
constexpr int kPostingParameters = 10;
const std::vector<Parameter> kPostingParameterKinds = {
    Parameter::kDecimalText, Parameter::kDecimalText, Parameter::kText, Parameter::kDecimalText,
    Parameter::kDecimalText, Parameter::kText,        Parameter::kText, Parameter::kText,
    Parameter::kDecimalText, Parameter::kWhole};

// `count` copies of a row's parameter kinds, one after the other.
std::vector<Parameter> Repeated(const std::vector<Parameter>& row, int count) {
  std::vector<Parameter> kinds;
  kinds.reserve(row.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) kinds.insert(kinds.end(), row.begin(), row.end());
  return kinds;
}

// `count` copies of `item` separated by commas: the "?" of an IN list or the rows of a VALUES list.
QString Listed(const QString& item, int count) {
  QString text;
  text.reserve((item.size() + 1) * count);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += QLatin1Char(',');
    text += item;
  }
  return text;
}

// The writes of a batch take their values from a VALUES list joined to the table by
// the row's key: UPDATE ... FROM (VALUES (...), ...) AS v WHERE key = v.columnN, a
// form SQLite (3.33 on) and PostgreSQL both take. Each VALUES column is in the order
// of the one-row statement's parameters, so that one binding serves both. Amounts
// are cast, since PostgreSQL would otherwise take a VALUES column of bound texts as
// text and refuse it for a numeric column; on SQLite the cast gives the same value
// the column's own conversion would.
constexpr const char* kAmountValue = "CAST(? AS NUMERIC(12,2))";

// Columns v.column<first>, v.column<first + 1>, ... set to the columns named, as "A = v.column1,B = v.column2".
QString SetFromValues(std::initializer_list<const char*> columns, int first = 1) {
  QStringList assignments;
  for (const char* column : columns)
    assignments << QStringLiteral("%1 = v.column%2").arg(QLatin1String(column)).arg(first++);
  return assignments.join(QLatin1Char(','));
}

// The columns of a BillRecord, in the order ReadBillRecord reads them.
constexpr const char* kBillRecordColumns =
    "SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1,BillAmt,TaxYr,DescCode,SchoolCode,Credit,"
    "FileKey,Penalty,Paid_Flag,Post_Date,Teller,CashAmt,CreditNo";

// The columns of a bill on the roll, in the order ReadRollRecord reads them: the filtered
// reads leave out what no list shows (Penalty, Post_Date, Teller, CashAmt, CreditNo), since
// every column read costs time on each of the table's rows.
constexpr const char* kRollColumns =
    "SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1,BillAmt,TaxYr,DescCode,SchoolCode,Credit,"
    "FileKey,Paid_Flag";
constexpr int kRollColumnCount = 14;

// The columns the roll's summary sums and computes the amount due from, in the order
// ReadSummedRecord reads them.
constexpr const char* kSummedColumns = "Paid_Flag,BillAmt,TotalTax,Credit,DescCode,SchoolCode,FileKey,TaxYr";
constexpr int kSummedColumnCount = 8;

// The condition of the filtered reads, with the parameters BindFilter binds: which payment
// states are wanted (1 for yes), the search (its text; the bill number it is, or -1; and its
// LIKE pattern three times), the tax kind twice and the school district twice. An empty value
// leaves its part of the filter out. A flag of blanks or NULL is unpaid, any mark paid.
constexpr const char* kFilterCondition =
    "((? = 1 AND COALESCE(TRIM(Paid_Flag), '') = '') OR (? = 1 AND COALESCE(TRIM(Paid_Flag), '') <> '')) "
    "AND (? = '' OR Bill_No = ? OR LOWER(SblPrt) LIKE ? ESCAPE '!' OR LOWER(Own1) LIKE ? ESCAPE '!' "
    "OR LOWER(Addr_Name) LIKE ? ESCAPE '!') "
    "AND (? = '' OR TRIM(DescCode) = ?) AND (? = '' OR TRIM(SchoolCode) = ?)";
const std::vector<Parameter> kFilterParameterKinds = {
    Parameter::kWhole, Parameter::kWhole, Parameter::kText, Parameter::kWhole, Parameter::kText, Parameter::kText,
    Parameter::kText,  Parameter::kText,  Parameter::kText, Parameter::kText,  Parameter::kText};
constexpr int kFilterParameters = 11;

// How the database sorts by a key of BillOrder: an expression that is never NULL (so that a page
// can start after the value it ended with), and whether its values are whole numbers or text.
// Amounts sort by their cents, a whole number, so that a page never starts on a rounded value.
struct SortKeySql {
  QString expression;
  bool whole;
};

QString CentsOf(const char* column) {
  return QStringLiteral("CAST(ROUND(COALESCE(%1, 0) * 100) AS BIGINT)").arg(QLatin1String(column));
}

QString TrimmedText(const char* column) { return QStringLiteral("COALESCE(TRIM(%1), '')").arg(QLatin1String(column)); }

constexpr const char* kPaidCondition = "COALESCE(TRIM(Paid_Flag), '') <> ''";

// The street and then the house number, right-aligned where the database can pad it (SQLite's
// printf, the server's lpad) so that 9 Main St comes before 10 Main St.
QString AddressSortExpression(bool sqlite, bool server) {
  const QString street = QStringLiteral("LOWER(%1)").arg(TrimmedText("Addr_Name"));
  const QString number = TrimmedText("Addr_No");
  const QString separator = QStringLiteral(" || ' ' || ");
  if (sqlite) return street + separator + QStringLiteral("printf('%10s', ") + number + QLatin1Char(')');
  if (server) return street + separator + QStringLiteral("lpad(") + number + QStringLiteral(", 10)");
  return street + separator + number;
}

SortKeySql SortKeyOf(BillOrder::Key key, bool sqlite, bool server) {
  using Key = BillOrder::Key;
  switch (key) {
    case Key::kBillNo: return {QStringLiteral("COALESCE(Bill_No, 0)"), true};
    case Key::kSbl: return {TrimmedText("SblPrt"), false};
    case Key::kOwner: return {QStringLiteral("LOWER(%1)").arg(TrimmedText("Own1")), false};
    case Key::kAddress: return {AddressSortExpression(sqlite, server), false};
    case Key::kDescCode: return {TrimmedText("DescCode"), false};
    case Key::kTaxYear: return {TrimmedText("TaxYr"), false};
    case Key::kSchool: return {TrimmedText("SchoolCode"), false};
    case Key::kBillAmt: return {CentsOf("BillAmt"), true};
    case Key::kCredit: return {CentsOf("Credit"), true};
    case Key::kStatus: {
      // Unpaid first, then by the date paid ("mm/dd/yyyy" read as yyyymmdd).
      const QString date = TrimmedText("Paid_Date");
      return {QStringLiteral("CASE WHEN %1 THEN 'P' || SUBSTR(%2, 7, 4) || SUBSTR(%2, 1, 2) || SUBSTR(%2, 4, 2) "
                             "ELSE '' END")
                  .arg(QLatin1String(kPaidCondition), date),
              false};
    }
    case Key::kAmountPaid:
      return {QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(QLatin1String(kPaidCondition), CentsOf("TotalTax")),
              true};
  }
  return {QStringLiteral("COALESCE(Bill_No, 0)"), true};
}

// The search text as a LIKE pattern, lower case: its own % and _ (and the escape ! itself)
// stand for themselves; `anywhere` lets it start anywhere in the text, else only at its start.
QString LikePattern(const QString& search, bool anywhere) {
  QString escaped;
  for (const QChar c : search.toLower()) {
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('!');
    escaped += c;
  }
  return (anywhere ? QStringLiteral("%") : QString()) + escaped + QStringLiteral("%");
}

// The columns a list shows, the first thirteen of both reads of whole bills.
void ReadShownColumns(OdbcStatement& q, BillRecord& r) {
  r.sblPrt = q.Text(0);
  r.billNo = q.Whole(1);
  r.addrNo = q.Text(2);
  r.addrName = q.Text(3);
  r.paidDate = q.Text(4);
  r.totalTax = Amount(q, 5);
  r.own1 = q.Text(6);
  r.billAmt = Amount(q, 7);
  r.taxYr = q.Text(8);
  r.descCode = q.Text(9);
  r.schoolCode = q.Text(10);
  r.credit = Amount(q, 11);
  r.fileKey = q.Text(12);
}

BillRecord ReadBillRecord(OdbcStatement& q) {
  // ODBC reads the columns of a row in increasing order, each once.
  BillRecord r;
  ReadShownColumns(q, r);
  r.penalty = Amount(q, 13);
  r.paidFlag = q.Text(14);
  r.postDate = q.Text(15);
  r.teller = q.Text(16);
  r.cashAmt = Amount(q, 17);
  r.creditNo = q.Text(18);
  return r;
}

BillRecord ReadRollRecord(OdbcStatement& q) {
  BillRecord r;
  ReadShownColumns(q, r);
  r.paidFlag = q.Text(13);
  return r;
}

void ReadSummedRecord(OdbcStatement& q, BillRecord& r) {
  r.paidFlag = q.Text(0);
  r.billAmt = Amount(q, 1);
  r.totalTax = Amount(q, 2);
  r.credit = Amount(q, 3);
  r.descCode = q.Text(4);
  r.schoolCode = q.Text(5);
  r.fileKey = q.Text(6);
  r.taxYr = q.Text(7);
}

// The turn of an import on a server: a transaction-scoped advisory lock with this key
// ("PAVL" and 1), which no other program is likely to take.
constexpr qint64 kImportTurnKey = 0x5041564C00000001;
inline const QString kWaitingForImportText = QStringLiteral("waiting for another clerk's import");

// How long a writer that held SQLite's write lock for a while lets go of it, and after how
// long. A program waiting for the lock tries again every few milliseconds (the SQLite
// driver's busy handler) or after 100 ms (Patiently), so a pause a little longer than that
// lets it in. The import's transactions end after at most 1.5 s, and it pauses before the
// next once it has held the lock kLongHold: a waiting deletion is in within about 2 s.
constexpr std::chrono::milliseconds kLongHold{1000};
constexpr std::chrono::milliseconds kLetWaitersIn{120};

}  // namespace

// The recalculation reads the unpaid rows with their row identity, page by page,
// and writes each page back by that identity in the transaction that read it;
// IdentitySql() has one of these for each RowIdentity. A row's identity holds
// only as long as the row cannot change: SQLite's rowid always (the transaction
// holds the only write lock), PostgreSQL's ctid only while the transaction holds
// the row locked (another clerk's update moves a row, and VACUUM hands its old
// place to another bill), so there a page is a range of the table's blocks read
// FOR UPDATE. Pages bound the memory a read takes, which the drivers would
// otherwise spend on the whole table. Elsewhere the read is one statement
// without ORDER BY or LIMIT, which every database understands. Without a row
// identity a row without a bill number could not be written back, so it is not read.
struct BillTable::RowIdentitySql {
  const char* column;         // selected first by the read, and the write's condition on the row
  const char* readCondition;  // added to the read's condition; %1 is the page size where it pages by rowid
  int pageParameters;         // 1: the last rowid read; 2: the first and the end block of the page
  const char* keyValue;       // the key's parameter as the write compares it with the column
  bool keyIsText;             // the key travels as PostgreSQL's "(block,item)" text
  bool batched;               // the database takes UPDATE ... FROM (VALUES ...)
};

namespace {

// PostgreSQL's ctid "(block,item)" as one whole number, and back.
constexpr RowKey kCtidItems = 65536;

RowKey PackedCtid(const QString& ctid) {
  const QStringList parts = QString(ctid).remove('(').remove(')').split(',');
  bool blockOk = false;
  bool itemOk = false;
  const RowKey block = parts.value(0).toLongLong(&blockOk);
  const RowKey item = parts.value(1).toLongLong(&itemOk);
  if (parts.size() != 2 || !blockOk || !itemOk || block < 0 || item < 0 || item >= kCtidItems)
    throw DatabaseError(QStringLiteral("Unexpected row identity \"%1\"").arg(ctid));
  return block * kCtidItems + item;
}

QString CtidText(RowKey row) { return QStringLiteral("(%1,%2)").arg(row / kCtidItems).arg(row % kCtidItems); }

// A page of the table's blocks on a server starts small and then takes as many blocks as
// held about kUnpaidBillsPerPage unpaid rows in the page before: unpaid rows may be dense
// or sparse, and one page's rows stay locked (and held in memory) until its transaction
// ends. It grows at most fourfold from one page to the next, so that a run of paid bills
// before a dense stretch of unpaid ones never makes one page of half the table.
constexpr qint64 kFirstBlocksPerPage = 64;
constexpr qint64 kMostBlocksPerPage = qint64{1} << 20;
constexpr qint64 kMostPageGrowth = 4;

qint64 NextBlocksPerPage(qint64 blocks, qint64 rows) {
  const qint64 aimed = rows == 0 ? blocks * kMostPageGrowth : blocks * BillTable::kUnpaidBillsPerPage / rows;
  return std::clamp<qint64>(std::min(aimed, blocks * kMostPageGrowth), 1, kMostBlocksPerPage);
}

// Closes a statement's result however its reading ends, so that no read is left holding a lock.
class ResultCloser {
 public:
  explicit ResultCloser(OdbcStatement& statement) : statement_(statement) {}
  ~ResultCloser() { statement_.CloseCursor(); }
  ResultCloser(const ResultCloser&) = delete;
  ResultCloser& operator=(const ResultCloser&) = delete;

 private:
  OdbcStatement& statement_;
};

}  // namespace

Done BillTable::CheckTableExists(const QSqlDatabase& db, LockWait lockWait) {
  BillTable table(db, std::move(lockWait));
  try {
    // Preparing reads the schema, which a lock may keep out as well as the select.
    table.Patiently([&] {
      OdbcStatement query(db, QStringLiteral("Select Bill_No from ArlmYr where 1 = 0"), {});
      query.Execute();
      query.CloseCursor();
    });
    return {};
  } catch (const DatabaseError& error) {
    if (IsLockedError(error.Message()))
      return Failure{Failure::Kind::kLocked,
                     DescribedError(QStringLiteral("The bill table ARLMYR cannot be read"), error.Message())};
    return Failure{Failure::Kind::kDatabase,
                   DescribedError(QStringLiteral("The data source has no bill table ARLMYR"), error.Message())};
  }
}

OdbcStatement& BillTable::Prepared(Statement statement, int rows) {
  const auto slot = static_cast<size_t>(statement);
  // A batch statement is kept for its full number of rows, which every batch of a pass but its
  // last has; a pass's shorter last batch has a second place, so the full one is not made again.
  PreparedStatement& full = prepared_[slot];
  PreparedStatement& shorter = preparedShorter_[slot];
  if (full.statement && full.rows == rows) return *full.statement;
  if (shorter.statement && shorter.rows == rows) return *shorter.statement;
  PreparedStatement& place = !full.statement || rows > full.rows ? full : shorter;
  place.statement.reset();
  std::vector<Parameter> parameters;
  const QString text = StatementText(statement, rows, parameters);
  place.statement = std::make_unique<OdbcStatement>(db_, text, std::move(parameters));
  place.rows = rows;
  return *place.statement;
}

QString BillTable::StatementText(Statement statement, int rows, std::vector<Parameter>& parameters) {
  switch (statement) {
    case Statement::kTakeWriteLock: return QStringLiteral("UPDATE ARLMYR Set Bill_No = Bill_No WHERE 1 = 0");
    case Statement::kTryImportTurn:
      parameters = {Parameter::kWhole};
      return QStringLiteral("SELECT pg_try_advisory_xact_lock(?)");
    case Statement::kWaitForImportTurn:
      parameters = {Parameter::kWhole};
      return QStringLiteral("SELECT pg_advisory_xact_lock(?)");
    case Statement::kLimitLockWait:
      parameters = {Parameter::kText};
      return QStringLiteral("SELECT set_config('lock_timeout', ?, true)");
    case Statement::kCountUnpaidBills:
      return QStringLiteral("Select count(*) from ArlmYr where (Paid_Flag = ' ' OR Paid_Flag is null)");
    case Statement::kTableBlocks:
      return QStringLiteral(
          "SELECT pg_relation_size(CAST('arlmyr' AS regclass)) / CAST(current_setting('block_size') AS bigint)");
    case Statement::kFindBillByNumber:
      parameters = {Parameter::kWhole};
      return QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ?");
    case Statement::kFindBillByNumberOrSbl:
      parameters = {Parameter::kWhole, Parameter::kText};
      return QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ? OR SblPrt = ?");
    case Statement::kFindBillsByNumbers:
      parameters = Repeated({Parameter::kWhole}, rows);
      return QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No IN (%1)")
          .arg(Listed(QStringLiteral("?"), rows));
    case Statement::kPostPayments: {
      parameters = Repeated(kPostingParameterKinds, rows);
      const QString fixedColumns = QStringLiteral(
          "Teller = 'LC',BalDue = null,DueDate = '  ',PayDue1 = null,DueDate1 = '  ',PayDue2 = null,DueDate2 = '  '");
      if (!WritesInBatches()) {
        return QStringLiteral(
                   "UPDATE ARLMYR Set BillAmt = ?,Credit = ?,CreditNo = ?,Penalty = ?,TotalTax = ?,"
                   "Paid_Date = ?,Paid_Flag = ?,Post_Date = ?,CashAmt = ?,%1 WHERE Bill_no = ?")
            .arg(fixedColumns);
      }
      const QString row = QStringLiteral("(%1,%1,?,%1,%1,?,?,?,%1,CAST(? AS BIGINT))").arg(QLatin1String(kAmountValue));
      return BatchedWrite(
          QStringLiteral("UPDATE ARLMYR Set %1,%2 FROM (VALUES %3) AS v WHERE ARLMYR.Bill_no = v.column10")
              .arg(SetFromValues({"BillAmt", "Credit", "CreditNo", "Penalty", "TotalTax", "Paid_Date", "Paid_Flag",
                                  "Post_Date", "CashAmt"}),
                   fixedColumns, Listed(row, rows)));
    }
    case Statement::kReadUnpaidBills: {
      const RowIdentitySql& identity = IdentitySql();
      QString condition = QString::fromLatin1(identity.readCondition);
      if (identity.pageParameters == 1) {
        condition = condition.arg(kUnpaidBillsPerPage);
        parameters = {Parameter::kWhole};
      } else if (identity.pageParameters == 2) {
        parameters = {Parameter::kText, Parameter::kText};
      }
      return QStringLiteral(
                 "Select %1,Bill_No,FileKey,TaxYr,DescCode,BillAmt,Credit,SchoolCode "
                 "from ArlmYr where (Paid_Flag = ' ' OR Paid_Flag is null)%2")
          .arg(QLatin1String(identity.column), condition);
    }
    case Statement::kWriteSchedules: {
      const RowIdentitySql& identity = IdentitySql();
      std::vector<Parameter> row = kScheduleValueKinds;
      row.push_back(identity.keyIsText ? Parameter::kText : Parameter::kWhole);
      parameters = Repeated(row, rows);
      const QString unpaid = QStringLiteral("(Paid_Flag = ' ' OR Paid_Flag is null)");
      const QString key = QLatin1String(identity.column);
      if (!WritesInBatches()) {
        return QStringLiteral(
                   "UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = ?,DueDate = ?,"
                   "PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? WHERE %1 = %2 AND %3")
            .arg(key, QLatin1String(identity.keyValue), unpaid);
      }
      const QString values =
          QStringLiteral("(%1,?,%1,?,%1,?,%2)").arg(QLatin1String(kAmountValue), QLatin1String(identity.keyValue));
      return BatchedWrite(QStringLiteral("UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',%1 FROM (VALUES %2) AS v "
                                         "WHERE ARLMYR.%3 = v.column7 AND %4")
                              .arg(SetFromValues({"BalDue", "DueDate", "PayDue1", "DueDate1", "PayDue2", "DueDate2"}),
                                   Listed(values, rows), key, unpaid));
    }
    case Statement::kSearchBillsByNumberOrSbl:
      parameters = {Parameter::kWhole, Parameter::kText};
      return QStringLiteral("SELECT %1 FROM ARLMYR WHERE Bill_No = ? OR  SblPrt = ? ORDER BY Bill_No")
          .arg(QLatin1String(kBillRecordColumns));
    case Statement::kSearchBillsBySbl:
      parameters = {Parameter::kText};
      return QStringLiteral("SELECT %1 FROM ARLMYR WHERE  SblPrt = ? ORDER BY Bill_No")
          .arg(QLatin1String(kBillRecordColumns));
    case Statement::kReadBills:
      parameters = {Parameter::kWhole};
      return QStringLiteral("SELECT %1 FROM ARLMYR WHERE Bill_No = ?").arg(QLatin1String(kBillRecordColumns));
    case Statement::kListPlaceholder:
      parameters = {Parameter::kWhole};
      return QStringLiteral(
          "SELECT SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1 "
          "FROM ArlmYr WHERE Bill_No = ? ORDER BY Bill_No");
    case Statement::kClearPayment:
      parameters = ScheduleThen({Parameter::kWhole, Parameter::kText, Parameter::kText});
      // A NULL SBL or tax year reads as empty text; COALESCE lets the row read that way still match.
      return QStringLiteral(
          "UPDATE ARLMYR Set TotalTax = 0.00,Penalty = 0.00,Paid_Date = '  ',Post_Date = '  ',"
          "CashAmt = 0.00,Credit = 0.00,CreditNo = '  ',Paid_Flag = ' ',Teller = ' ',"
          "BalDue = ?,DueDate = ?,PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? "
          "WHERE Bill_No = ? AND Paid_Flag = 'P' AND COALESCE(SblPrt, '') = ? "
          "AND COALESCE(TaxYr, '') = ?");
    case Statement::kReadFilteredWithoutNumber:
      parameters = kFilterParameterKinds;
      return QStringLiteral("SELECT %1,rowid FROM ARLMYR WHERE Bill_No IS NULL AND %2 ORDER BY rowid")
          .arg(QLatin1String(kRollColumns), QLatin1String(kFilterCondition));
    case Statement::kReadFilteredPage:
      // After the last row read: "Bill_No >= ?" lets an index on the bill number start the read there.
      parameters = kFilterParameterKinds;
      parameters.insert(parameters.end(), {Parameter::kWhole, Parameter::kWhole, Parameter::kWhole});
      return QStringLiteral(
                 "SELECT %1,rowid FROM ARLMYR WHERE %2 AND Bill_No >= ? AND (Bill_No > ? OR rowid > ?) "
                 "ORDER BY Bill_No, rowid LIMIT %3")
          .arg(QLatin1String(kRollColumns), QLatin1String(kFilterCondition))
          .arg(kFilteredBillsPerPage);
    case Statement::kReadFiltered:
      parameters = kFilterParameterKinds;
      return QStringLiteral("SELECT %1 FROM ARLMYR WHERE %2 ORDER BY Bill_No")
          .arg(QLatin1String(kRollColumns), QLatin1String(kFilterCondition));
    case Statement::kReadSummedPage:
      parameters = kFilterParameterKinds;
      parameters.push_back(Parameter::kWhole);
      return QStringLiteral("SELECT %1,rowid FROM ARLMYR WHERE %2 AND rowid > ? ORDER BY rowid LIMIT %3")
          .arg(QLatin1String(kSummedColumns), QLatin1String(kFilterCondition))
          .arg(kFilteredBillsPerPage);
    case Statement::kReadSummed:
      parameters = kFilterParameterKinds;
      return QStringLiteral("SELECT %1 FROM ARLMYR WHERE %2")
          .arg(QLatin1String(kSummedColumns), QLatin1String(kFilterCondition));
  }
  return {};
}

bool BillTable::WritesInBatches() { return IdentitySql().batched; }

bool BillTable::CountsReturnedRows() { return IsSqlite(); }

QString BillTable::BatchedWrite(const QString& update) {
  if (!CountsReturnedRows()) return update;
  return QStringLiteral("WITH w_ AS (SELECT 1) %1 RETURNING 1").arg(update);
}

void BillTable::Run(OdbcStatement& statement) {
  Patiently([&] { statement.Execute(); });
}

void BillTable::ReadRows(OdbcStatement& statement, const std::function<bool(OdbcStatement&)>& readRow) {
  const ResultCloser closer(statement);
  Run(statement);
  const auto readAll = [&] {
    while (statement.Fetch() && readRow(statement)) {
    }
  };
  // On a server a read that locks its rows may take them, and wait for them, as it fetches.
  if (IsSqlite()) {
    readAll();
  } else {
    Watched(readAll);
  }
}

std::vector<BillRecord> BillTable::ReadBillRecords(OdbcStatement& statement) {
  std::vector<BillRecord> records;
  ReadRows(statement, [&](OdbcStatement& row) {
    records.push_back(ReadBillRecord(row));
    return true;
  });
  return records;
}

// SQLite's busy and locked conditions as its driver words them.
namespace {

// PostgreSQL's words when a statement has waited lock_timeout for another's lock.
bool IsLockTimeout(const QString& message) {
  return message.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive);
}

}  // namespace

BillTable::BillTable(const QSqlDatabase& db, LockWait lockWait) : db_(db), lockWait_(std::move(lockWait)) {}
BillTable::~BillTable() = default;
BillTable::BillTable(BillTable&&) noexcept = default;
BillTable& BillTable::operator=(BillTable&&) noexcept = default;

void BillTable::GiveUpWaiting(std::chrono::steady_clock::duration waited, const QString& error) const {
  throw DatabaseError(QStringLiteral("Gave up %1 after %2 s: %3")
                          .arg(kWaitingForLockText)
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(waited).count())
                          .arg(error));
}

void BillTable::Patiently(const std::function<void()>& operation) {
  // A server waits for its locks itself, within the transaction's lock_timeout.
  if (!IsSqlite()) return Watched(operation);
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    try {
      operation();
      return;
    } catch (const DatabaseError& error) {
      if (!IsLockedError(error.Message())) throw;
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= lockWait_.giveUpAfter) GiveUpWaiting(waited, error.Message());
      if (!told && lockWait_.notice) lockWait_.notice(kWaitingForLockText);
      told = true;
      // A driver that does not wait itself is not asked again at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

void BillTable::Watched(const std::function<void()>& operation) {
  if (!slowStatementNotice_ && lockWait_.notice) {
    slowStatementNotice_ = std::make_unique<SlowStatementNotice>(
        kLockNoticeAfter, [notice = lockWait_.notice] { notice(kWaitingForLockText); });
  }
  // Marks the statement's run for the notice however it ends.
  class Running {
   public:
    explicit Running(SlowStatementNotice* notice) : notice_(notice) {
      if (notice_) notice_->Started();
    }
    ~Running() {
      if (notice_) notice_->Ended();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    SlowStatementNotice* notice_;
  };
  const auto start = std::chrono::steady_clock::now();
  const Running running(slowStatementNotice_.get());
  try {
    operation();
  } catch (const DatabaseError& error) {
    if (IsLockTimeout(error.Message())) GiveUpWaiting(std::chrono::steady_clock::now() - start, error.Message());
    throw;
  }
}

void BillTable::Begin(Writer writer) {
  if (IsSqlite()) LetWaitingWritersIn();
  if (!db_.transaction())
    throw DatabaseError(DescribedError(QStringLiteral("Cannot start a transaction"), db_.lastError().text()));
  try {
    if (IsSqlite()) {
      // SQLite takes a transaction's write lock only at its first write. Waiting
      // for it then, while holding the read lock of the reads before, can deadlock
      // with another program that waits for that read lock to commit its own
      // writes. A write that changes nothing takes the write lock first, so a busy
      // database is a wait at the start of the transaction, never in its middle.
      Run(Prepared(Statement::kTakeWriteLock));
    } else if (Identity() == RowIdentity::kCtid) {
      PrepareServerTransaction(writer);
    }
  } catch (const DatabaseError& error) {
    Rollback();
    Rethrow(error, QStringLiteral("Cannot start a transaction that writes the bill table"));
  }
}

void BillTable::PrepareServerTransaction(Writer writer) {
  const auto firstRow = [](OdbcStatement&) { return false; };
  // A lock another program holds is waited for as long as on SQLite, then the statement fails.
  OdbcStatement& limit = Prepared(Statement::kLimitLockWait);
  limit.SetText(0, QStringLiteral("%1ms").arg(lockWait_.giveUpAfter.count()));
  ReadRows(limit, firstRow);
  if (writer != Writer::kImport) return;
  OdbcStatement& tryTurn = Prepared(Statement::kTryImportTurn);
  tryTurn.SetWhole(0, kImportTurnKey);
  bool turnTaken = false;
  ReadRows(tryTurn, [&](OdbcStatement& row) {
    turnTaken = row.Whole(0) == 1;
    return false;
  });
  if (turnTaken) return;
  if (lockWait_.notice) lockWait_.notice(kWaitingForImportText);
  OdbcStatement& waitForTurn = Prepared(Statement::kWaitForImportTurn);
  waitForTurn.SetWhole(0, kImportTurnKey);
  ReadRows(waitForTurn, firstRow);
}

void BillTable::LetWaitingWritersIn() {
  const auto now = std::chrono::steady_clock::now();
  const auto sinceReleased = now - writeLockReleasedAt_;
  if (sinceReleased >= kLetWaitersIn) {
    writeLockHeldSince_ = now;  // the lock was free long enough for anyone waiting
    return;
  }
  if (writeLockReleasedAt_ - writeLockHeldSince_ < kLongHold) return;
  std::this_thread::sleep_for(kLetWaitersIn - sinceReleased);
  writeLockHeldSince_ = std::chrono::steady_clock::now();
}

void BillTable::Commit() {
  Patiently([&] {
    if (!db_.commit()) throw DatabaseError(DescribedError(QStringLiteral("Cannot commit"), db_.lastError().text()));
  });
  writeLockReleasedAt_ = std::chrono::steady_clock::now();
}

void BillTable::Rollback() {
  db_.rollback();
  writeLockReleasedAt_ = std::chrono::steady_clock::now();
}

BillTable::Transaction::Transaction(BillTable& table, Writer writer) : table_(table) { table_.Begin(writer); }

BillTable::Transaction::~Transaction() {
  if (!committed_) table_.Rollback();
}

void BillTable::Transaction::Commit() {
  table_.Commit();
  committed_ = true;
}

std::optional<Decimal> BillTable::FindPaymentBillAmount(qint64 billNo, const QString& sbl) {
  try {
    const bool bySbl = !sbl.isEmpty();
    OdbcStatement& query = Prepared(bySbl ? Statement::kFindBillByNumberOrSbl : Statement::kFindBillByNumber);
    query.SetWhole(0, billNo);
    if (bySbl) query.SetText(1, sbl);
    std::optional<Decimal> byNumber;
    std::optional<Decimal> firstBySbl;
    ReadRows(query, [&](OdbcStatement& row) {
      const Decimal billAmt = Amount(row, 0);
      if (row.Whole(1) == billNo) {
        byNumber = billAmt;
      } else if (!firstBySbl) {
        firstBySbl = billAmt;
      }
      return !byNumber;
    });
    return byNumber ? byNumber : firstBySbl;
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot look up bill %1").arg(billNo));
  }
}

std::unordered_map<qint64, Decimal> BillTable::FindBillAmountsByNumber(std::span<const qint64> billNos) {
  std::unordered_map<qint64, Decimal> found;
  try {
    for (size_t first = 0; first < billNos.size(); first += kBillsPerStatement) {
      const std::span<const qint64> some =
          billNos.subspan(first, std::min<size_t>(kBillsPerStatement, billNos.size() - first));
      OdbcStatement& query = Prepared(Statement::kFindBillsByNumbers, static_cast<int>(some.size()));
      for (size_t i = 0; i < some.size(); ++i) query.SetWhole(static_cast<int>(i), some[i]);
      ReadRows(query, [&](OdbcStatement& row) {
        const Decimal billAmt = Amount(row, 0);
        found.try_emplace(row.Whole(1), billAmt);  // the first row with the number, as the single lookup takes it
        return true;
      });
    }
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot look up bills %1 to %2").arg(billNos.front()).arg(billNos.back()));
  }
  return found;
}

int BillTable::PostPayments(std::span<const PaymentPosting> postings) {
  // One statement cannot write a row twice in a defined order: only a bill's last posting goes in.
  std::unordered_map<qint64, size_t> last;
  for (size_t i = 0; i < postings.size(); ++i) last[postings[i].billNo] = i;
  std::vector<const PaymentPosting*> written;
  written.reserve(last.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    if (last[postings[i].billNo] == i) written.push_back(&postings[i]);
  }
  return WriteRows(Statement::kPostPayments,
                   {written.size(), kBillsPerStatement, QStringLiteral("Cannot post the payment of %1"),
                    [&](OdbcStatement& query, size_t row, int first) { BindPosting(query, first, *written[row]); },
                    [&](size_t row) { return written[row]->billNo; }});
}

BillTable::RowIdentity BillTable::Identity() {
  if (!identity_) {
    switch (ProductOf(db_)) {
      case DatabaseProduct::kSqlite: identity_ = RowIdentity::kRowid; break;
      case DatabaseProduct::kPostgres: identity_ = RowIdentity::kCtid; break;
      case DatabaseProduct::kOther:
      case DatabaseProduct::kUnknown: identity_ = RowIdentity::kBillNo; break;
    }
  }
  return *identity_;
}

const BillTable::RowIdentitySql& BillTable::IdentitySql() {
  // clang-format off
  static constexpr RowIdentitySql kRows[] = {
      {"rowid",   " AND rowid > ? ORDER BY rowid LIMIT %1",                              1, "?",              false, true},
      {"ctid",    " AND ctid >= CAST(? AS tid) AND ctid < CAST(? AS tid) FOR UPDATE",    2, "CAST(? AS tid)", true,  true},
      {"Bill_No", " AND Bill_No is not null",                                            0, "?",              false, false},
  };
  // clang-format on
  return kRows[static_cast<size_t>(Identity())];
}

qint64 BillTable::CountUnpaidBills() {
  qint64 count = 0;
  try {
    ReadRows(Prepared(Statement::kCountUnpaidBills), [&](OdbcStatement& row) {
      count = row.Whole(0);
      return false;
    });
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot count the unpaid bills"));
  }
  return count;
}

void BillTable::StartUnpaidPages(UnpaidBillPages& pages) {
  pages.started_ = true;
  pages.after_ = std::numeric_limits<RowKey>::min();
  if (Identity() != RowIdentity::kCtid) return;
  // Rows that other clerks' updates move past the table's end meanwhile were written by
  // those clerks with their own fresh schedules (a schedule follows from the row alone).
  ReadRows(Prepared(Statement::kTableBlocks), [&](OdbcStatement& row) {
    pages.endBlock_ = row.Whole(0);
    return false;
  });
  pages.nextBlock_ = 0;
  pages.blocksPerPage_ = kFirstBlocksPerPage;
  pages.atEnd_ = pages.endBlock_ <= 0;
}

void BillTable::ReadUnpaidRows(OdbcStatement& query, std::vector<UnpaidBill>& page) {
  const bool keyIsText = IdentitySql().keyIsText;
  // The page's bills of the last page are filled again: their strings keep their room.
  size_t read = 0;
  ReadRows(query, [&](OdbcStatement& row) {
    UnpaidBill& b = read < page.size() ? page[read] : page.emplace_back();
    ++read;
    b.row = keyIsText ? PackedCtid(row.Text(0)) : row.Whole(0);
    b.billNo = row.Whole(1);
    row.TextInto(2, b.terms.fileKey);
    row.TextInto(3, b.terms.taxYr);
    row.TextInto(4, b.terms.descCode);
    b.terms.billAmt = Amount(row, 5);
    b.terms.credit = Amount(row, 6);
    b.terms.fees = Decimal();  // no rule reads them
    row.TextInto(7, b.terms.schoolCode);
    return true;
  });
  page.resize(read);
}

void BillTable::ReadUnpaidPage(UnpaidBillPages& pages, std::vector<UnpaidBill>& page) {
  try {
    if (!pages.started_) StartUnpaidPages(pages);
    if (pages.atEnd_) {
      page.clear();
      return;
    }
    OdbcStatement& query = Prepared(Statement::kReadUnpaidBills);
    switch (IdentitySql().pageParameters) {
      case 1:
        query.SetWhole(0, pages.after_);
        ReadUnpaidRows(query, page);
        if (!page.empty()) pages.after_ = page.back().row;
        pages.atEnd_ = page.size() < static_cast<size_t>(kUnpaidBillsPerPage);
        break;
      case 2: {
        const qint64 first = pages.nextBlock_;
        const qint64 end = std::min(pages.endBlock_, first + pages.blocksPerPage_);
        query.SetText(0, CtidText(first * kCtidItems));
        query.SetText(1, CtidText(end * kCtidItems));
        ReadUnpaidRows(query, page);
        pages.nextBlock_ = end;
        pages.atEnd_ = end >= pages.endBlock_;
        pages.blocksPerPage_ = NextBlocksPerPage(end - first, static_cast<qint64>(page.size()));
        break;
      }
      default: ReadUnpaidRows(query, page); pages.atEnd_ = true;
    }
  } catch (const DatabaseError& error) {
    Rethrow(error, pages.lastBillNo_ == 0
                       ? QStringLiteral("Cannot read the unpaid bills")
                       : QStringLiteral("Cannot read the unpaid bills after bill %1").arg(pages.lastBillNo_));
  }
  if (!page.empty()) pages.lastBillNo_ = page.back().billNo;
}

int BillTable::WriteSchedules(std::span<const ScheduleWrite> writes) {
  const bool keyIsText = IdentitySql().keyIsText;
  const auto bind = [&](OdbcStatement& query, size_t row, int first) {
    const ScheduleWrite& write = writes[row];
    BindScheduleWrite(query, first, write);
    if (keyIsText) {
      query.SetText(first + kScheduleParameters, CtidText(write.row));
    } else {
      query.SetWhole(first + kScheduleParameters, write.row);
    }
  };
  return WriteRows(Statement::kWriteSchedules,
                   {writes.size(), kSchedulesPerStatement, QStringLiteral("Cannot write the amounts due of %1"), bind,
                    [&](size_t row) { return writes[row].billNo; }});
}

int BillTable::WriteRows(Statement statement, const RowWriter& writer) {
  const size_t perStatement = WritesInBatches() ? writer.perStatement : 1;
  int changed = 0;
  for (size_t first = 0; first < writer.rows; first += perStatement) {
    const size_t count = std::min(perStatement, writer.rows - first);
    size_t bound = 0;
    try {
      OdbcStatement& query = Prepared(statement, static_cast<int>(count));
      const int rowParameters = static_cast<int>(query.ParameterCount() / count);
      for (; bound < count; ++bound) writer.bind(query, first + bound, static_cast<int>(bound) * rowParameters);
      if (CountsReturnedRows()) {
        ReadRows(query, [&](OdbcStatement&) {
          ++changed;
          return true;
        });
      } else {
        Run(query);
        changed += static_cast<int>(query.RowsAffected());
      }
    } catch (const DatabaseError& error) {
      // A value that cannot be bound names its own bill; a statement the database refuses names its bills.
      const QString bills =
          bound < count || count == 1
              ? QStringLiteral("bill %1").arg(writer.billNo(first + std::min(bound, count - 1)))
              : QStringLiteral("bills %1 to %2").arg(writer.billNo(first)).arg(writer.billNo(first + count - 1));
      Rethrow(error, writer.what.arg(bills));
    }
  }
  return changed;
}

void BillTable::BindFilter(OdbcStatement& query, const BillFilter& filter) {
  using Status = BillFilter::Status;
  // A null text would be bound as NULL, which equals nothing; the empty text is meant.
  const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
  const QString search = text(filter.search.trimmed());
  bool isNumber = false;
  const qint64 billNo = search.toLongLong(&isNumber);
  query.SetWhole(0, filter.status != Status::kPaid ? 1 : 0);
  query.SetWhole(1, filter.status != Status::kUnpaid ? 1 : 0);
  query.SetText(2, search);
  query.SetWhole(3, isNumber ? billNo : -1);
  query.SetText(4, LikePattern(search, false));
  query.SetText(5, LikePattern(search, true));
  query.SetText(6, LikePattern(search, true));
  query.SetText(7, text(filter.descCode.trimmed()));
  query.SetText(8, text(filter.descCode.trimmed()));
  query.SetText(9, text(filter.schoolCode.trimmed()));
  query.SetText(10, text(filter.schoolCode.trimmed()));
}

QString BillTable::SortedReadText(const BillOrder& order, std::vector<Parameter>& parameters) {
  const SortKeySql key = SortKeyOf(order.key, IsSqlite(), Identity() == RowIdentity::kCtid);
  const QString direction = order.descending ? QStringLiteral(" DESC") : QString();
  parameters = kFilterParameterKinds;
  if (!IsSqlite()) {
    // One ordered read, as in bill-number order; the bill number keeps equal values in a fixed order.
    return QStringLiteral("SELECT %1 FROM ARLMYR WHERE %2 ORDER BY %3%4, Bill_No%4")
        .arg(QLatin1String(kRollColumns), QLatin1String(kFilterCondition), key.expression, direction);
  }
  // After the last row read: the first page binds 1 and reads from the start.
  const Parameter value = key.whole ? Parameter::kWhole : Parameter::kText;
  parameters.insert(parameters.end(), {Parameter::kWhole, value, value, Parameter::kWhole});
  const QString after = order.descending ? QStringLiteral("<") : QStringLiteral(">");
  return QStringLiteral(
             "SELECT %1,rowid,%3 FROM ARLMYR WHERE %2 AND (? = 1 OR %3 %4 ? OR (%3 = ? AND rowid %4 ?)) "
             "ORDER BY %3%5, rowid%5 LIMIT %6")
      .arg(QLatin1String(kRollColumns), QLatin1String(kFilterCondition), key.expression, after, direction)
      .arg(kFilteredBillsPerPage);
}

void BillTable::ReadSortedPage(const BillFilter& filter, const BillOrder& order, FilteredBillPages& pages,
                               std::vector<BillRecord>& page) {
  std::vector<Parameter> parameters;
  const QString text = SortedReadText(order, parameters);
  OdbcStatement query(db_, text, parameters);
  BindFilter(query, filter);
  if (!IsSqlite()) {
    ReadRows(query, [&](OdbcStatement& row) {
      page.push_back(ReadRollRecord(row));
      return true;
    });
    pages.atEnd_ = true;
    return;
  }
  const bool whole = SortKeyOf(order.key, true, false).whole;
  query.SetWhole(kFilterParameters, pages.sortStarted_ ? 0 : 1);
  if (whole) {
    query.SetWhole(kFilterParameters + 1, pages.lastSortWhole_);
    query.SetWhole(kFilterParameters + 2, pages.lastSortWhole_);
  } else {
    query.SetText(kFilterParameters + 1, pages.lastSortText_);
    query.SetText(kFilterParameters + 2, pages.lastSortText_);
  }
  query.SetWhole(kFilterParameters + 3, pages.lastRow_);
  ReadRows(query, [&](OdbcStatement& row) {
    page.push_back(ReadRollRecord(row));
    pages.lastRow_ = row.Whole(kRollColumnCount);
    if (whole) {
      pages.lastSortWhole_ = row.Whole(kRollColumnCount + 1);
    } else {
      // A null text would be bound as NULL, which compares with nothing; the empty text is meant.
      const QString value = row.Text(kRollColumnCount + 1);
      pages.lastSortText_ = value.isNull() ? QStringLiteral("") : value;
    }
    return true;
  });
  pages.sortStarted_ = true;
  pages.atEnd_ = page.size() < static_cast<size_t>(kFilteredBillsPerPage);
}

void BillTable::ReadFilteredPage(const BillFilter& filter, FilteredBillPages& pages, std::vector<BillRecord>& page,
                                 const BillOrder& order) {
  page.clear();
  if (pages.atEnd_) return;
  if (order.key != BillOrder::Key::kBillNo || order.descending) {
    try {
      ReadSortedPage(filter, order, pages, page);
    } catch (const DatabaseError& error) {
      Rethrow(error, QStringLiteral("Cannot read the bills"));
    }
    return;
  }
  const auto readRecords = [&](OdbcStatement& query, bool withRow) {
    ReadRows(query, [&](OdbcStatement& row) {
      page.push_back(ReadRollRecord(row));
      if (withRow) pages.lastRow_ = row.Whole(kRollColumnCount);
      return true;
    });
  };
  try {
    if (!IsSqlite()) {
      // Without a rowid to page by, one ordered read; a server's driver fetches it through a cursor.
      OdbcStatement& query = Prepared(Statement::kReadFiltered);
      BindFilter(query, filter);
      readRecords(query, false);
      pages.atEnd_ = true;
      return;
    }
    if (!pages.withoutNumberRead_) {
      // Rows without a bill number read as bill 0, ahead of every numbered bill; they are few.
      pages.withoutNumberRead_ = true;
      OdbcStatement& query = Prepared(Statement::kReadFilteredWithoutNumber);
      BindFilter(query, filter);
      readRecords(query, false);
      pages.lastBillNo_ = std::numeric_limits<qint64>::min();
      pages.lastRow_ = std::numeric_limits<RowKey>::min();
      if (!page.empty()) return;
    }
    OdbcStatement& query = Prepared(Statement::kReadFilteredPage);
    BindFilter(query, filter);
    query.SetWhole(kFilterParameters, pages.lastBillNo_);
    query.SetWhole(kFilterParameters + 1, pages.lastBillNo_);
    query.SetWhole(kFilterParameters + 2, pages.lastRow_);
    readRecords(query, true);
    if (!page.empty()) pages.lastBillNo_ = page.back().billNo;
    pages.atEnd_ = page.size() < static_cast<size_t>(kFilteredBillsPerPage);
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot read the bills"));
  }
}

void BillTable::ReadSummedPage(const BillFilter& filter, FilteredBillPages& pages, std::vector<BillRecord>& page,
                               const std::atomic<bool>* stop) {
  // The records are kept and written over, so that a page's texts do not cost a new record each.
  size_t count = 0;
  const auto readRecords = [&](OdbcStatement& query, bool withRow) {
    ReadRows(query, [&](OdbcStatement& row) {
      if (count == page.size()) page.emplace_back();
      ReadSummedRecord(row, page[count++]);
      if (withRow) pages.lastRow_ = row.Whole(kSummedColumnCount);
      return !(stop && *stop);
    });
  };
  if (pages.atEnd_) {
    page.clear();
    return;
  }
  try {
    if (!IsSqlite()) {
      // Without a rowid to page by, one read; a server's driver fetches it through a cursor.
      OdbcStatement& query = Prepared(Statement::kReadSummed);
      BindFilter(query, filter);
      readRecords(query, false);
      pages.atEnd_ = true;
    } else {
      if (!pages.sortStarted_) pages.lastRow_ = std::numeric_limits<RowKey>::min();
      pages.sortStarted_ = true;
      OdbcStatement& query = Prepared(Statement::kReadSummedPage);
      BindFilter(query, filter);
      query.SetWhole(kFilterParameters, pages.lastRow_);
      readRecords(query, true);
      pages.atEnd_ = count < static_cast<size_t>(kFilteredBillsPerPage);
    }
    if (stop && *stop) pages.atEnd_ = true;
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot read the bills"));
  }
  page.resize(count);
}

std::vector<BillRecord> BillTable::SearchBills(qint64 billNo, const QString& sbl) {
  try {
    const bool byNumber = billNo > 0;
    OdbcStatement& query = Prepared(byNumber ? Statement::kSearchBillsByNumberOrSbl : Statement::kSearchBillsBySbl);
    if (byNumber) query.SetWhole(0, billNo);
    query.SetText(byNumber ? 1 : 0, sbl);
    return ReadBillRecords(query);
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot search the bills"));
  }
}

std::vector<BillRecord> BillTable::ReadBills(qint64 billNo) {
  try {
    OdbcStatement& query = Prepared(Statement::kReadBills);
    query.SetWhole(0, billNo);
    return ReadBillRecords(query);
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot read bill %1").arg(billNo));
  }
}

void BillTable::RunListPlaceholder() {
  try {
    OdbcStatement& query = Prepared(Statement::kListPlaceholder);
    query.SetWhole(0, 999999);
    // Its rows are never read: running it is the proof.
    const ResultCloser closer(query);
    Run(query);
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot read the bill table"));
  }
}

int BillTable::ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule) {
  try {
    OdbcStatement& query = Prepared(Statement::kClearPayment);
    BindSchedule(query, 0, schedule);
    query.SetWhole(kScheduleParameters, bill.billNo);
    // A null QString would be bound as NULL, which equals nothing; the empty text is meant.
    query.SetText(kScheduleParameters + 1, bill.sblPrt.isNull() ? QStringLiteral("") : bill.sblPrt);
    query.SetText(kScheduleParameters + 2, bill.taxYr.isNull() ? QStringLiteral("") : bill.taxYr);
    Run(query);
    return static_cast<int>(query.RowsAffected());
  } catch (const DatabaseError& error) {
    Rethrow(error, QStringLiteral("Cannot delete the payment of bill %1").arg(bill.billNo));
  }
}

}  // namespace pavlon
