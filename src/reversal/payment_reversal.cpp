#include "reversal/payment_reversal.h"

#include "base/money_text.h"
#include "bills/amount_due.h"
#include "calc/legacy_number.h"
#include "db/office_tables.h"

namespace pavlon {

namespace {

constexpr const char* kNotDeleted = "Payment NOT deleted: ";

QString Caption(const QString& sbl, qint64 billNo) {
  return sbl + QStringLiteral(" Bill # ") + QString::number(billNo);
}

DeletionOutcome NotDeleted(QString caption, const QString& reason) {
  return {false, std::move(caption), QLatin1String(kNotDeleted) + reason};
}

// Why the payment of the bill, as read just now, is not to be deleted; empty when it is.
QString RefusalReason(const BillRecord& bill, const std::optional<ListedBill>& listed) {
  if (listed && (bill.sblPrt != listed->sblPrt || bill.taxYr != listed->taxYr))
    return QStringLiteral(
               "bill %1 has changed since it was listed; it now has the SBL \"%2\" and the tax year "
               "\"%3\". Search again.")
        .arg(bill.billNo)
        .arg(bill.sblPrt, bill.taxYr);
  if (!HasPayment(bill))
    return QStringLiteral("bill %1 has no payment to delete: it is not marked paid.").arg(bill.billNo);
  return {};
}

}  // namespace

BillSearch BillSearch::FromEntries(const QString& billNoText, const QString& sblText) {
  return {LegacyNumber(billNoText.toStdString()), sblText.trimmed()};
}

QString DeletionCaption(const BillRecord& bill) { return Caption(bill.sblPrt, bill.billNo); }

QString DeletionText(const BillRecord& bill) {
  return QStringLiteral("Payment on ") + bill.paidDate + QStringLiteral(" for ") + PlainAmount(bill.totalTax) +
         QStringLiteral(" DELETED!");
}

DeletionOutcome PaymentReversal::DeletePayment(qint64 billNo, const QDateTime& deletedAt) {
  return Delete(billNo, std::nullopt, deletedAt);
}

DeletionOutcome PaymentReversal::DeletePayment(const ListedBill& listed, const QDateTime& deletedAt) {
  return Delete(listed.billNo, listed, deletedAt);
}

DeletionOutcome PaymentReversal::Delete(qint64 billNo, const std::optional<ListedBill>& listed,
                                        const QDateTime& deletedAt) {
  // The user knows the bill by what was listed; without a list, by its number until it is read.
  QString caption = listed ? Caption(listed->sblPrt, billNo) : QStringLiteral("Bill # %1").arg(billNo);
  const Result<BillRecord> read = ReadTheBill(billNo);
  if (!read) return NotDeleted(caption, read.Error().message);
  const BillRecord& bill = read.Value();
  if (!listed) caption = DeletionCaption(bill);
  if (const QString reason = RefusalReason(bill, listed); !reason.isEmpty()) return NotDeleted(caption, reason);

  const PaymentSchedule schedule = ComputePaymentSchedule(ScheduleInputsOf(bill));
  Done cleared;
  if (IsSharedServer(db_)) {
    // The office's journal is a table on the server: its row commits with the deletion or not at all.
    try {
      EnsureDeletedPaymentsTable(db_);
      cleared = ClearPayment(bill, schedule, [&] { RecordDeletedPayment(db_, bill, deletedAt); });
    } catch (const DatabaseError& refused) {
      cleared = Failure{Failure::Kind::kDatabase, refused.Message()};
    }
  } else {
    cleared = ClearPaymentJournalledInFile(bill, schedule, deletedAt);
  }
  if (!cleared) return NotDeleted(caption, cleared.Error().message);
  return {true, caption, DeletionText(bill)};
}

Done PaymentReversal::ClearPaymentJournalledInFile(const BillRecord& bill, const PaymentSchedule& schedule,
                                                   const QDateTime& deletedAt) {
  // The payment is on record before the row changes, or the row does not change.
  PendingJournalLine line = journal_.Append(bill, deletedAt);
  if (!line.IsPending()) return Failure{Failure::Kind::kFile, line.Error()};
  if (Done cleared = ClearPayment(bill, schedule); !cleared) {
    // The deletion did not happen, so neither may its record.
    const QString journalError = line.TakeBack();
    if (journalError.isEmpty()) return cleared;
    return Failure{cleared.Error().kind, cleared.Error().message + QLatin1Char('\n') + journalError};
  }
  line.Keep();
  return {};
}

Result<BillRecord> PaymentReversal::ReadTheBill(qint64 billNo) {
  std::vector<BillRecord> bills;
  try {
    bills = table_.ReadBills(billNo);
  } catch (const DatabaseError& error) {
    return Failure{Failure::Kind::kDatabase, error.Message()};
  }
  if (bills.empty()) return Failure{Failure::Kind::kRefused, QStringLiteral("no bill has the number %1.").arg(billNo)};
  // The bill number identifies one bill; which of several is meant is not for the program to guess.
  if (bills.size() > 1)
    return Failure{Failure::Kind::kRefused,
                   QStringLiteral("%1 bills carry the number %2; none was changed.").arg(bills.size()).arg(billNo)};
  return bills.front();
}

Done PaymentReversal::ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule,
                                   const std::function<void()>& alsoInTheTransaction) {
  try {
    BillTable::Transaction transaction(table_);
    if (alsoInTheTransaction) alsoInTheTransaction();
    const int rows = table_.ClearPayment(bill, schedule);
    // Exactly the row that was read, or nothing: it may have changed since (another window or program).
    // Leaving without a commit rolls the change back.
    if (rows != 1) {
      return Failure{
          Failure::Kind::kRefused,
          rows == 0
              ? QStringLiteral("bill %1 changed while its payment was being deleted; search again.").arg(bill.billNo)
              : QStringLiteral("%1 bills carry the number %2; none was changed.").arg(rows).arg(bill.billNo)};
    }
    transaction.Commit();
  } catch (const DatabaseError& error) {
    return Failure{Failure::Kind::kDatabase, error.Message()};
  }
  return {};
}

}  // namespace pavlon
