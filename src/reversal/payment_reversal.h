#pragma once

#include "base/program_folder.h"
#include "base/result.h"
#include "bills/bill.h"
#include "bills/bill_table.h"
#include "reversal/deleted_payment_journal.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>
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

// A bill as a list showed it. The list may be older than the table (another
// window or program changed the bill, a new year's extract came in), so a
// deletion from the list writes only a row that still has this number, SBL and tax year.
struct ListedBill {
  qint64 billNo = 0;
  QString sblPrt;
  QString taxYr;

  static ListedBill Of(const BillRecord& bill) { return {bill.billNo, bill.sblPrt, bill.taxYr}; }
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
  // `lockWait`: how long a deletion waits for a bill another program holds locked, and who hears of the wait.
  PaymentReversal(const QSqlDatabase& db, ProgramFolder folder, LockWait lockWait = {})
      : table_(db, std::move(lockWait)), journal_(std::move(folder)), db_(db) {}

  // The bills the search lists. Throws DatabaseError with the database's message.
  [[nodiscard]] std::vector<BillRecord> Search(const BillSearch& search) {
    return table_.SearchBills(search.billNo, search.sbl);
  }
  // The list's opening select. Throws DatabaseError when the bill table cannot be read.
  void OpenEmptyList() { table_.RunListPlaceholder(); }

  // Makes bill `billNo` unpaid again. Nothing changes, and the journal stays
  // byte for byte as it was, when the bill is missing, not unique or has no
  // payment, when the journal line cannot be written, or when the database
  // refuses the change; the outcome then says why.
  [[nodiscard]] DeletionOutcome DeletePayment(qint64 billNo, const QDateTime& deletedAt);
  // The same for a bill picked from a list; refused as well when the bill's
  // row no longer has the SBL and tax year that the list showed.
  [[nodiscard]] DeletionOutcome DeletePayment(const ListedBill& listed, const QDateTime& deletedAt);

  [[nodiscard]] const DeletedPaymentJournal& Journal() const { return journal_; }

 private:
  [[nodiscard]] DeletionOutcome Delete(qint64 billNo, const std::optional<ListedBill>& listed,
                                       const QDateTime& deletedAt);
  // The one bill with the number, or why the deletion cannot go on.
  [[nodiscard]] Result<BillRecord> ReadTheBill(qint64 billNo);
  // Clears the payment and writes the schedule, committed; fails when that failed and was rolled back.
  // `alsoInTheTransaction` runs in the deletion's transaction before the bill changes.
  Done ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule,
                    const std::function<void()>& alsoInTheTransaction = {});
  // The deletion with its journal file: the line on disk first, taken back when the bill does not change.
  Done ClearPaymentJournalledInFile(const BillRecord& bill, const PaymentSchedule& schedule,
                                    const QDateTime& deletedAt);

  BillTable table_;
  DeletedPaymentJournal journal_;  // the journal file, when the bills are in an extract file
  QSqlDatabase db_;
};

}  // namespace pavlon
