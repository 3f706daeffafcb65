#include "posting/bill_table.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace pavlon {
namespace {

QString ErrorText(const QSqlError& error, const QString& what) {
  const QString detail = error.text().trimmed();
  return detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail);
}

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
// database converts to its decimal column without a binary round trip.
QVariant AmountParameter(Decimal amount) { return QString::fromStdString(amount.ToFixed(2)); }

Decimal AmountValue(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  QString text;
  if (value.typeId() == QMetaType::Double) {
    // SQLite keeps NUMERIC(12,2) values such as 0.10 as REAL: take the nearest cent at once.
    text = QString::number(value.toDouble(), 'f', 6);
  } else {
    text = value.toString().trimmed();
  }
  const auto parsed = Decimal::Parse(text.toStdString());
  return parsed ? parsed->RoundHalfUp(2) : Decimal();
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

QSqlQuery& BillTable::Prepared(const QString& statement) {
  std::unique_ptr<QSqlQuery>& query = prepared_[statement];
  if (!query) query = std::make_unique<QSqlQuery>(Prepare(db_, statement));
  return *query;
}

QString BillTable::CheckTableExists(const QSqlDatabase& db) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (query.exec(QStringLiteral("Select Bill_No from ArlmYr where 1 = 0"))) return {};
  return ErrorText(query.lastError(), QStringLiteral("The data source has no bill table ARLMYR"));
}

void BillTable::Begin() {
  if (!db_.transaction()) throw DatabaseError(ErrorText(db_.lastError(), QStringLiteral("Cannot start a transaction")));
}

void BillTable::Commit() {
  if (!db_.commit()) throw DatabaseError(ErrorText(db_.lastError(), QStringLiteral("Cannot commit")));
}

void BillTable::Rollback() { db_.rollback(); }

std::optional<Decimal> BillTable::FindPaymentBillAmount(qint64 billNo, const QString& sbl) {
  const bool bySbl = !sbl.isEmpty();
  QSqlQuery& query = Prepared(bySbl ? QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ? OR SblPrt = ?")
                                     : QStringLiteral("Select BillAmt,Bill_No from ArlmYr where Bill_No = ?"));
  query.addBindValue(billNo);
  if (bySbl) query.addBindValue(sbl);
  Execute(query, QStringLiteral("Cannot look up bill %1").arg(billNo));
  std::optional<Decimal> byNumber;
  std::optional<Decimal> firstBySbl;
  while (!byNumber && query.next()) {
    const Decimal billAmt = AmountValue(query.value(0));
    if (WholeValue(query.value(1)) == billNo) {
      byNumber = billAmt;
    } else if (!firstBySbl) {
      firstBySbl = billAmt;
    }
  }
  query.finish();
  return byNumber ? byNumber : firstBySbl;
}

int BillTable::PostPayment(const PaymentPosting& p) {
  QSqlQuery& query = Prepared(
      QStringLiteral("UPDATE ARLMYR Set BillAmt = ?,Credit = ?,CreditNo = ?,Penalty = ?,TotalTax = ?,"
                          "Paid_Date = ?,Paid_Flag = ?,Post_Date = ?,Teller = 'LC',CashAmt = ?,"
                          "BalDue = null,DueDate = '  ',PayDue1 = null,DueDate1 = '  ',PayDue2 = null,"
                          "DueDate2 = '  ' WHERE Bill_no = ?"));
  query.addBindValue(AmountParameter(p.billAmt));
  query.addBindValue(AmountParameter(p.credit));
  query.addBindValue(p.creditNo);
  query.addBindValue(AmountParameter(p.penalty));
  query.addBindValue(AmountParameter(p.totalPaid));
  query.addBindValue(p.paidDate);
  query.addBindValue(p.paidFlag);
  query.addBindValue(p.paidDate);
  query.addBindValue(AmountParameter(p.totalPaid));
  query.addBindValue(p.billNo);
  Execute(query, QStringLiteral("Cannot post the payment of bill %1").arg(p.billNo));
  return query.numRowsAffected();
}

std::vector<UnpaidBill> BillTable::UnpaidBillsAfter(qint64 afterBillNo, int limit) {
  // Read in bill-number batches so that memory stays bounded on every driver.
  QSqlQuery& query = Prepared(QStringLiteral("Select Bill_No,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode "
                                             "from ArlmYr where (Paid_Flag = ' ' OR Paid_Flag is null) AND Bill_No > ? "
                                             "ORDER BY Bill_No LIMIT %1")
                                  .arg(limit));
  query.addBindValue(afterBillNo);
  Execute(query, QStringLiteral("Cannot read the unpaid bills after bill %1").arg(afterBillNo));
  std::vector<UnpaidBill> bills;
  bills.reserve(static_cast<size_t>(limit));
  while (query.next()) {
    UnpaidBill b;
    b.billNo = WholeValue(query.value(0));
    b.fileKey = TextValue(query.value(1));
    b.taxYr = TextValue(query.value(2));
    b.descCode = TextValue(query.value(3));
    b.billAmt = AmountValue(query.value(4));
    b.credit = AmountValue(query.value(5));
    b.fees = AmountValue(query.value(6));
    b.schoolCode = TextValue(query.value(7));
    bills.push_back(std::move(b));
  }
  if (query.lastError().isValid())
    throw DatabaseError(ErrorText(query.lastError(), QStringLiteral("Cannot read the unpaid bills")));
  query.finish();
  return bills;
}

void BillTable::WriteSchedule(qint64 billNo, const PaymentSchedule& schedule) {
  QSqlQuery& query = Prepared(QStringLiteral("UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = ?,DueDate = ?,"
                                             "PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? WHERE Bill_No = ?"));
  BindSchedule(query, schedule);
  query.addBindValue(billNo);
  Execute(query, QStringLiteral("Cannot write the amounts due of bill %1").arg(billNo));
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

std::optional<BillRecord> BillTable::ReadBill(qint64 billNo) {
  QSqlQuery query = Prepare(db_, QStringLiteral("SELECT %1 FROM ARLMYR WHERE Bill_No = ?")
                                     .arg(QLatin1String(kBillRecordColumns)));
  query.addBindValue(billNo);
  Execute(query, QStringLiteral("Cannot read bill %1").arg(billNo));
  if (!query.next()) return std::nullopt;
  return ReadBillRecord(query);
}

void BillTable::RunListPlaceholder() {
  QSqlQuery query = Prepare(db_, QStringLiteral("SELECT SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1 "
                                                "FROM ArlmYr WHERE Bill_No = ? ORDER BY Bill_No"));
  query.addBindValue(qint64{999999});
  Execute(query, QStringLiteral("Cannot read the bill table"));
}

int BillTable::ClearPayment(qint64 billNo, const PaymentSchedule& schedule) {
  QSqlQuery query = Prepare(
      db_, QStringLiteral("UPDATE ARLMYR Set TotalTax = 0.00,Penalty = 0.00,Paid_Date = '  ',Post_Date = '  ',"
                          "CashAmt = 0.00,Credit = 0.00,CreditNo = '  ',Paid_Flag = ' ',Teller = ' ',"
                          "BalDue = ?,DueDate = ?,PayDue1 = ?,DueDate1 = ?,PayDue2 = ?,DueDate2 = ? "
                          "WHERE Bill_No = ?"));
  BindSchedule(query, schedule);
  query.addBindValue(billNo);
  Execute(query, QStringLiteral("Cannot delete the payment of bill %1").arg(billNo));
  return query.numRowsAffected();
}

}  // namespace pavlon
