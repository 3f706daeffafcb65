#pragma once

#include "bills/bill.h"
#include "bills/bill_table.h"
#include "calc/date.h"
#include "calc/decimal.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>

namespace pavlon {

// One bill of the roll as of a date: what it was billed, what was paid on it and what
// it still owes, computed as the payoff quote computes it (a paid bill owes 0.00).
struct RollLine {
  BillRecord bill;
  bool paid = false;
  Decimal amountPaid;  // TotalTax of a paid bill; 0.00 for an unpaid one
  Decimal amountDue;
  Date goodThrough;  // empty for a paid bill, or when the calendar gives no date
};

[[nodiscard]] RollLine RollLineOf(const BillRecord& bill, const Date& asOf);

// Hands each bill the filter selects, by bill number, to `onLine` as of asOf, a page at a
// time: the memory taken does not grow with the table. Ends early, between pages, once `stop`
// (when given) turns true. Throws DatabaseError.
void ReadRoll(BillTable& table, const BillFilter& filter, const Date& asOf,
              const std::function<void(const RollLine&)>& onLine, const std::atomic<bool>* stop = nullptr);

// The sums of a group of bills: what the summary prints for a tax kind and for all.
struct RollTotals {
  qint64 bills = 0;
  qint64 paidBills = 0;
  Decimal billed;      // every bill's BillAmt
  Decimal paidBilled;  // the paid bills' BillAmt
  Decimal paidAmount;
  qint64 unpaidBills = 0;
  Decimal unpaidTax;  // the unpaid bills' BillAmt
  Decimal amountDue;

  void Add(const RollLine& line);
  // The paid bills' BillAmt over all bills' BillAmt, in percent with two decimals; 0.00 with nothing billed.
  [[nodiscard]] Decimal PercentCollected() const;
  // The paid bills over all bills, in percent with two decimals; 0.00 without bills.
  [[nodiscard]] Decimal PercentOfBillsPaid() const;
};

// The roll's summary: totals per tax kind (by code, trimmed), per school district and for all.
struct RollSummary {
  std::map<QString, RollTotals> byDescCode;
  std::map<QString, RollTotals> bySchool;
  RollTotals all;

  void Add(const RollLine& line);
};

// The summary of the bills the filter selects as of asOf. Ends early once `stop` (when given)
// turns true, with the sums of the bills read so far, which are then to be dropped.
[[nodiscard]] RollSummary SummarizeRoll(BillTable& table, const BillFilter& filter, const Date& asOf,
                                        const std::atomic<bool>* stop = nullptr);

}  // namespace pavlon
