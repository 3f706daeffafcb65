#pragma once

#include "config/program_folder.h"
#include "posting/bill_table.h"
#include "reversal/deleted_payment_journal.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace pavlon {

// A search of the delete-payment window: the bills whose number is `billNo`
// (when above 0) OR whose SBL is `sbl`, listed by bill number. The search is
// always an OR, never an AND; with no bill number it still compares the SBL,
// so an empty search lists the bills whose SBL is empty.
struct BillSearch {
  qint64 billNo = 0;  // 0: no bill-number condition
  QString sbl;

  // Reads the two edits: the bill number as the legacy conversion reads it
  // (digits up to the first non-digit; blank or not a number gives 0), the
  // SBL without leading and trailing blanks (blanks inside it stay).
  static BillSearch FromEntries(const QString& billNoText, const QString& sblText);
  friend bool operator==(const BillSearch&, const BillSearch&) = default;
};

// What a payment deletion reports to the user.
struct DeletionOutcome {
  bool deleted = false;
  QString caption;  // the bill: SBL as read + " Bill # " + number
  QString text;     // what was deleted, or why nothing was
};

// The message of a deletion, from the bill as it was read before the change.
QString DeletionCaption(const BillRecord& bill);
QString DeletionText(const BillRecord& bill);

// Finds bills and deletes posted payments. A deletion reads the bill afresh,
// computes its three-stage schedule as the amount-due recalculation does (fees
// 0.00), records the payment in the journal of deleted payments, then clears
// the payment columns and writes the schedule in one committed transaction.
class PaymentReversal {
 public:
  PaymentReversal(QSqlDatabase db, ProgramFolder folder) : table_(std::move(db)), journal_(std::move(folder)) {}

  // The bills the search lists. Throws DatabaseError with the database's message.
  std::vector<BillRecord> Search(const BillSearch& search) { return table_.SearchBills(search.billNo, search.sbl); }
  // The list's opening select. Throws DatabaseError when the bill table cannot be read.
  void OpenEmptyList() { table_.RunListPlaceholder(); }

  // Makes bill `billNo` unpaid again. A bill that is not paid is processed
  // all the same (its schedule is recomputed). Nothing changes when the bill
  // cannot be read, the journal line cannot be written, or the database
  // refuses the change; the outcome then says why.
  DeletionOutcome DeletePayment(qint64 billNo, const QDateTime& deletedAt);

  const DeletedPaymentJournal& Journal() const { return journal_; }

 private:
  // Clears the payment and writes the schedule, committed; an error text when that failed and was rolled back.
  QString ClearPayment(qint64 billNo, const PaymentSchedule& schedule);

  BillTable table_;
  DeletedPaymentJournal journal_;
};

}  // namespace pavlon
