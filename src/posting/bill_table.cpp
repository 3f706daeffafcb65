#include "posting/bill_table.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <thread>

#include <charconv>

namespace pavlon {
namespace {

using Parameter = OdbcStatement::Parameter;

// What the program was doing, then the database's own message.
QString Described(const QString& what, const QString& message) {
  const QString detail = message.trimmed();
  return detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail);
}

QString ErrorText(const QSqlError& error, const QString& what) { return Described(what, error.text()); }

QString WithContext(const DatabaseError& error, const QString& what) { return Described(what, error.Message()); }

QSqlQuery Prepare(const QSqlDatabase& db, const QString& statement) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(statement))
    throw DatabaseError(ErrorText(query.lastError(), QStringLiteral("Cannot prepare \"%1\"").arg(statement)));
  return query;
}

void Execute(QSqlQuery& query, const QString& what) {
  if (!query.exec()) throw DatabaseError(ErrorText(query.lastError(), what));
}

// Amounts travel as their two-decimal text (1234.50), which every driver and
// database converts to its decimal column without a binary round trip. An
// amount beyond Decimal's range is refused here, so that no bill can ever be
// written with the overflow marker in place of an amount.
std::string AmountText(Decimal amount) {
  if (amount.IsOverflow()) throw DatabaseError(QStringLiteral("an amount is too large to be stored"));
  return amount.ToFixed(2);
}
QVariant AmountParameter(Decimal amount) { return QString::fromStdString(AmountText(amount)); }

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

Decimal AmountValue(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  if (value.typeId() == QMetaType::Double) {
    // SQLite keeps NUMERIC(12,2) values such as 0.10 as REAL: take the nearest cent at once.
    return AmountFromText(QString::number(value.toDouble(), 'f', 6).toStdString());
  }
  return AmountFromText(value.toString().toStdString());
}

QString TextValue(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

qint64 WholeValue(const QVariant& value) { return value.isNull() ? 0 : value.toLongLong(); }

void BindSchedule(QSqlQuery& query, const PaymentSchedule& s) {
  query.addBindValue(AmountParameter(s.balDue));
  query.addBindValue(s.dueDate);
  query.addBindValue(AmountParameter(s.payDue1));
  query.addBindValue(s.dueDate1);
  query.addBindValue(AmountParameter(s.payDue2));
  query.addBindValue(s.dueDate2);
}

constexpr const char* kBillRecordColumns =
    "SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1,BillAmt,TaxYr,DescCode,SchoolCode,Credit,"
    "FileKey,Penalty,Paid_Flag,Post_Date,Teller,CashAmt,CreditNo,BalDue,DueDate,PayDue1,DueDate1,PayDue2,"
    "DueDate2";

BillRecord ReadBillRecord(const QSqlQuery& q) {
  BillRecord r;
  r.sblPrt = TextValue(q.value(0));
  r.billNo = WholeValue(q.value(1));
  r.addrNo = TextValue(q.value(2));
  r.addrName = TextValue(q.value(3));
  r.paidDate = TextValue(q.value(4));
  r.totalTax = AmountValue(q.value(5));
  r.own1 = TextValue(q.value(6));
  r.billAmt = AmountValue(q.value(7));
  r.taxYr = TextValue(q.value(8));
  r.descCode = TextValue(q.value(9));
  r.schoolCode = TextValue(q.value(10));
  r.credit = AmountValue(q.value(11));
  r.fileKey = TextValue(q.value(12));
  r.penalty = AmountValue(q.value(13));
  r.paidFlag = TextValue(q.value(14));
  r.postDate = TextValue(q.value(15));
  r.teller = TextValue(q.value(16));
  r.cashAmt = AmountValue(q.value(17));
  r.creditNo = TextValue(q.value(18));
  return r;
}

}  // namespace

OdbcStatement& BillTable::Prepared(const QString& statement, std::vector<OdbcStatement::Parameter> parameters) {
  std::unique_ptr<OdbcStatement>& prepared = prepared_[statement];
  if (!prepared) prepared = std::make_unique<OdbcStatement>(db_, statement, std::move(parameters));
  return *prepared;
}

QString BillTable::CheckTableExists(const QSqlDatabase& db) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (query.exec(QStringLiteral("Select Bill_No from ArlmYr where 1 = 0"))) return {};
  return ErrorText(query.lastError(), QStringLiteral("The data source has no bill table ARLMYR"));
}

namespace {

// SQLite's busy and locked conditions as its driver words them.
bool IsLockedError(const QString& message) {
  return message.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

}  // namespace

void BillTable::Patiently(const std::function<void()>& operation) {
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    try {
      operation();
      return;
    } catch (const DatabaseError& error) {
      if (!IsLockedError(error.Message())) throw;
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= lockWait_.giveUpAfter) {
        throw DatabaseError(QStringLiteral("Gave up %1 after %2 s: %3")
                                .arg(kWaitingForLockText)
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(waited).count())
                                .arg(error.Message()));
      }
      if (!told && lockWait_.notice) lockWait_.notice(kWaitingForLockText);
      told = true;
      // A driver that does not wait itself is not asked again at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

void BillTable::Begin() {
  if (!db_.transaction()) throw DatabaseError(ErrorText(db_.lastError(), QStringLiteral("Cannot start a transaction")));
  if (Identity() != RowIdentity::kRowid) return;
  // SQLite takes a transaction's write lock only at its first write. Waiting
  // for it then, while holding the read lock of the reads before, can deadlock
  // with another program that waits for that read lock to commit its own
  // writes. A write that changes nothing takes the write lock first, so a busy
  // database is a wait at the start of the transaction, never in its middle.
  try {
    Patiently([&] { Prepared(QStringLiteral("UPDATE ARLMYR Set Bill_No = Bill_No WHERE 1 = 0"), {}).Execute(); });
  } catch (const DatabaseError& error) {
    throw DatabaseError(WithContext(error, QStringLiteral("Cannot start a transaction that writes the bill table")));
  }
}

void BillTable::Commit() {
  Patiently([&] {
    if (!db_.commit()) throw DatabaseError(ErrorText(db_.lastError(), QStringLiteral("Cannot commit")));
  });
}

void BillTable::Rollback() { db_.rollback(); }

std::optional<Decimal> BillTable::FindPaymentBillAmount(qint64 billNo, const QString& sbl) {
  try {
    const bool bySbl = !sbl.isEmpty();
    OdbcStatement& query =
        bySbl ? Prepared(QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ? OR SblPrt = ?"),
                         {Parameter::kWhole, Parameter::kText})
              : Prepared(QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ?"), {Parameter::kWhole});
    query.SetWhole(0, billNo);
    if (bySbl) query.SetText(1, sbl);
    Patiently([&] { query.Execute(); });
    std::optional<Decimal> byNumber;
    std::optional<Decimal> firstBySbl;
    while (!byNumber && query.Fetch()) {
      const Decimal billAmt = AmountFromText(query.DecimalText(0));
      if (query.Whole(1) == billNo) {
        byNumber = billAmt;
      } else if (!firstBySbl) {
        firstBySbl = billAmt;
      }
    }
    query.CloseCursor();
    return byNumber ? byNumber : firstBySbl;
  } catch (const DatabaseError& error) {
    throw DatabaseError(WithContext(error, QStringLiteral("Cannot look up bill %1").arg(billNo)));
  }
}

int BillTable::PostPayment(const PaymentPosting& p) {
  try {
    OdbcStatement& query =
        Prepared(QStringLiteral("UPDATE ARLMYR Set BillAmt = ?,Credit = ?,CreditNo = ?,Penalty = ?,TotalTax = ?,"
                                "Paid_Date = ?,Paid_Flag = ?,Post_Date = ?,Teller = 'LC',CashAmt = ?,"
                                "BalDue = null,DueDate = '  ',PayDue1 = null,DueDate1 = '  ',PayDue2 = null,"
                                "DueDate2 = '  ' WHERE Bill_no = ?"),
                 {Parameter::kDecimalText, Parameter::kDecimalText, Parameter::kText, Parameter::kDecimalText,
                  Parameter::kDecimalText, Parameter::kText, Parameter::kText, Parameter::kText,
                  Parameter::kDecimalText, Parameter::kWhole});
    query.SetDecimalText(0, AmountText(p.billAmt));
    query.SetDecimalText(1, AmountText(p.credit));
    query.SetText(2, p.creditNo);
    query.SetDecimalText(3, AmountText(p.penalty));
    query.SetDecimalText(4, AmountText(p.totalPaid));
    query.SetText(5, p.paidDate);
    query.SetText(6, p.paidFlag);
    query.SetText(7, p.paidDate);
    query.SetDecimalText(8, AmountText(p.totalPaid));
    query.SetWhole(9, p.billNo);
    Patiently([&] { query.Execute(); });
    return static_cast<int>(query.RowsAffected());
  } catch (const DatabaseError& error) {
    throw DatabaseError(WithContext(error, QStringLiteral("Cannot post the payment of bill %1").arg(p.billNo)));
  }
}

BillTable::RowIdentity BillTable::Identity() {
  if (!identity_) {
    const QString dbms = OdbcDbmsName(db_);
    if (dbms.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) {
      identity_ = RowIdentity::kRowid;
    } else if (dbms.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
      identity_ = RowIdentity::kCtid;
    } else {
      identity_ = RowIdentity::kBillNo;
    }
  }
  return *identity_;
}

namespace {

// Unpaid bills read by one statement where the database pages (SQLite).
constexpr int kUnpaidReadPage = 10000;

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

}  // namespace

void BillTable::ReadUnpaidBills(const std::function<void(const UnpaidBill&)>& visit) {
  const RowIdentity identity = Identity();
  // Read in the table's own order, so that the writes that follow go through
  // the file in order too. SQLite's driver keeps a whole result in memory, so
  // there the read goes in rowid pages of a bounded size; elsewhere it is one
  // statement without ORDER BY or LIMIT, which every database understands.
  // Without a row identity a row without a bill number could not be written
  // back, so it is not read.
  const QString key =
      identity == RowIdentity::kRowid  ? QStringLiteral("rowid")
      : identity == RowIdentity::kCtid ? QStringLiteral("ctid")
                                       : QStringLiteral("Bill_No");
  const QString page = identity == RowIdentity::kRowid
                           ? QStringLiteral(" AND rowid > ? ORDER BY rowid LIMIT %1").arg(kUnpaidReadPage)
                       : identity == RowIdentity::kBillNo ? QStringLiteral(" AND Bill_No is not null")
                                                          : QString();
  const std::vector<Parameter> parameters =
      identity == RowIdentity::kRowid ? std::vector<Parameter>{Parameter::kWhole} : std::vector<Parameter>{};
  qint64 lastBillNo = 0;
  try {
    OdbcStatement query(db_,
                        QStringLiteral("Select %1,Bill_No,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode "
                                       "from ArlmYr where (Paid_Flag = ' ' OR Paid_Flag is null)%2")
                            .arg(key, page),
                        parameters);
    RowKey after = std::numeric_limits<RowKey>::min();
    for (int rows = kUnpaidReadPage; rows == kUnpaidReadPage;) {
      if (!parameters.empty()) query.SetWhole(0, after);
      // Once the first row is read, the read holds its lock to the end.
      Patiently([&] { query.Execute(); });
      rows = 0;
      UnpaidBill b;
      while (query.Fetch()) {
        b.row = identity == RowIdentity::kCtid ? PackedCtid(query.Text(0)) : query.Whole(0);
        b.billNo = query.Whole(1);
        b.fileKey = query.Text(2);
        b.taxYr = query.Text(3);
        b.descCode = query.Text(4);
        b.billAmt = AmountFromText(query.DecimalText(5));
        b.credit = AmountFromText(query.DecimalText(6));
        b.fees = AmountFromText(query.DecimalText(7));
        b.schoolCode = query.Text(8);
        lastBillNo = b.billNo;
        after = b.row;
        ++rows;
        visit(b);
      }
      query.CloseCursor();
      if (parameters.empty()) break;  // one statement read it all
    }
  } catch (const DatabaseError& error) {
    const QString where = lastBillNo == 0 ? QStringLiteral("Cannot read the unpaid bills")
                                          : QStringLiteral("Cannot read the unpaid bills after bill %1").arg(lastBillNo);
    throw DatabaseError(WithContext(error, where));
  }
}

int BillTable::WriteSchedule(RowKey row, qint64 billNo, const PaymentSchedule& s) {
  try {
    const RowIdentity identity = Identity();
    const QString key = identity == RowIdentity::kRowid  ? QStringLiteral("rowid = ?")
                        : identity == RowIdentity::kCtid ? QStringLiteral("ctid = CAST(? AS tid)")
                                                         : QStringLiteral("Bill_No = ?");
    OdbcStatement& query =
        Prepared(QStringLiteral("UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = ?,DueDate = ?,"
                                "PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? "
                                "WHERE %1 AND (Paid_Flag = ' ' OR Paid_Flag is null)")
                     .arg(key),
                 {Parameter::kDecimalText, Parameter::kText, Parameter::kDecimalText, Parameter::kText,
                  Parameter::kDecimalText, Parameter::kText,
                  identity == RowIdentity::kCtid ? Parameter::kText : Parameter::kWhole});
    query.SetDecimalText(0, AmountText(s.balDue));
    query.SetText(1, s.dueDate);
    query.SetDecimalText(2, AmountText(s.payDue1));
    query.SetText(3, s.dueDate1);
    query.SetDecimalText(4, AmountText(s.payDue2));
    query.SetText(5, s.dueDate2);
    if (identity == RowIdentity::kCtid) {
      query.SetText(6, CtidText(row));
    } else {
      query.SetWhole(6, row);
    }
    Patiently([&] { query.Execute(); });
    return static_cast<int>(query.RowsAffected());
  } catch (const DatabaseError& error) {
    throw DatabaseError(WithContext(error, QStringLiteral("Cannot write the amounts due of bill %1").arg(billNo)));
  }
}

std::vector<BillRecord> BillTable::SearchBills(qint64 billNo, const QString& sbl) {
  const QString condition = billNo > 0 ? QStringLiteral("Bill_No = ? OR  SblPrt = ?") : QStringLiteral(" SblPrt = ?");
  QSqlQuery query = Prepare(db_, QStringLiteral("SELECT %1 FROM ARLMYR WHERE %2 ORDER BY Bill_No")
                                     .arg(QLatin1String(kBillRecordColumns), condition));
  if (billNo > 0) query.addBindValue(billNo);
  query.addBindValue(sbl);
  Execute(query, QStringLiteral("Cannot search the bills"));
  std::vector<BillRecord> records;
  while (query.next()) records.push_back(ReadBillRecord(query));
  if (query.lastError().isValid())
    throw DatabaseError(ErrorText(query.lastError(), QStringLiteral("Cannot read the bills found")));
  return records;
}

std::vector<BillRecord> BillTable::ReadBills(qint64 billNo) {
  QSqlQuery query = Prepare(db_, QStringLiteral("SELECT %1 FROM ARLMYR WHERE Bill_No = ?")
                                     .arg(QLatin1String(kBillRecordColumns)));
  query.addBindValue(billNo);
  Execute(query, QStringLiteral("Cannot read bill %1").arg(billNo));
  std::vector<BillRecord> records;
  while (query.next()) records.push_back(ReadBillRecord(query));
  if (query.lastError().isValid())
    throw DatabaseError(ErrorText(query.lastError(), QStringLiteral("Cannot read bill %1").arg(billNo)));
  return records;
}

void BillTable::RunListPlaceholder() {
  QSqlQuery query = Prepare(db_, QStringLiteral("SELECT SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1 "
                                                "FROM ArlmYr WHERE Bill_No = ? ORDER BY Bill_No"));
  query.addBindValue(qint64{999999});
  Execute(query, QStringLiteral("Cannot read the bill table"));
}

int BillTable::ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule) {
  // A NULL SBL or tax year reads as empty text; COALESCE lets the row read that way still match.
  QSqlQuery query = Prepare(
      db_, QStringLiteral("UPDATE ARLMYR Set TotalTax = 0.00,Penalty = 0.00,Paid_Date = '  ',Post_Date = '  ',"
                          "CashAmt = 0.00,Credit = 0.00,CreditNo = '  ',Paid_Flag = ' ',Teller = ' ',"
                          "BalDue = ?,DueDate = ?,PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? "
                          "WHERE Bill_No = ? AND Paid_Flag = 'P' AND COALESCE(SblPrt, '') = ? "
                          "AND COALESCE(TaxYr, '') = ?"));
  BindSchedule(query, schedule);
  query.addBindValue(bill.billNo);
  // A null QString would be bound as NULL, which equals nothing; the empty text is meant.
  query.addBindValue(bill.sblPrt.isNull() ? QStringLiteral("") : bill.sblPrt);
  query.addBindValue(bill.taxYr.isNull() ? QStringLiteral("") : bill.taxYr);
  Execute(query, QStringLiteral("Cannot delete the payment of bill %1").arg(bill.billNo));
  return query.numRowsAffected();
}

}  // namespace pavlon
