#include "reversal/payment_reversal.h"

#include "calc/legacy_number.h"
#include "posting/amount_due.h"

namespace pavlon {
namespace {

constexpr const char* kNotDeleted = "Payment NOT deleted: ";

ScheduleInputs ScheduleInputsOf(const BillRecord& bill) {
  // The fees do not enter the penalty; a deletion hands the rules 0.00 for them.
  return {bill.billAmt, bill.credit, Decimal(), bill.fileKey, bill.taxYr, bill.descCode, bill.schoolCode};
}

DeletionOutcome NotDeleted(QString caption, const QString& reason) {
  return {false, std::move(caption), QLatin1String(kNotDeleted) + reason};
}

}  // namespace

BillSearch BillSearch::FromEntries(const QString& billNoText, const QString& sblText) {
  return {LegacyNumber(billNoText.toStdString()), sblText.trimmed()};
}

QString DeletionCaption(const BillRecord& bill) {
  return bill.sblPrt + QStringLiteral(" Bill # ") + QString::number(bill.billNo);
}

QString DeletionText(const BillRecord& bill) {
  return QStringLiteral("Payment on ") + bill.paidDate + QStringLiteral(" for ") +
         QString::fromStdString(bill.totalTax.ToFixed(2)) + QStringLiteral(" DELETED!");
}

DeletionOutcome PaymentReversal::DeletePayment(qint64 billNo, const QDateTime& deletedAt) {
  const QString billCaption = QStringLiteral("Bill # %1").arg(billNo);
  std::optional<BillRecord> bill;
  try {
    bill = table_.ReadBill(billNo);
  } catch (const DatabaseError& error) {
    return NotDeleted(billCaption, error.Message());
  }
  if (!bill) return NotDeleted(billCaption, QStringLiteral("no bill has the number %1.").arg(billNo));

  const PaymentSchedule schedule = ComputePaymentSchedule(ScheduleInputsOf(*bill));
  // The payment is on record before the row changes, or the row does not change.
  if (const QString error = journal_.Append(*bill, deletedAt); !error.isEmpty())
    return NotDeleted(DeletionCaption(*bill), error);
  if (const QString error = ClearPayment(billNo, schedule); !error.isEmpty())
    return NotDeleted(DeletionCaption(*bill), error);
  return {true, DeletionCaption(*bill), DeletionText(*bill)};
}

QString PaymentReversal::ClearPayment(qint64 billNo, const PaymentSchedule& schedule) {
  try {
    table_.Begin();
    const int rows = table_.ClearPayment(billNo, schedule);
    // The bill number identifies one bill; anything else is left as it was.
    if (rows == 0 || rows > 1) {
      table_.Rollback();
      return rows == 0 ? QStringLiteral("bill %1 is no longer in the bill table.").arg(billNo)
                       : QStringLiteral("%1 bills carry the number %2; none was changed.").arg(rows).arg(billNo);
    }
    table_.Commit();
  } catch (const DatabaseError& error) {
    table_.Rollback();
    return error.Message();
  }
  return {};
}

}  // namespace pavlon
