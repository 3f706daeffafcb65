#pragma once

#include "bills/bill.h"
#include "bills/bill_table.h"
#include "calc/date.h"
#include "calc/decimal.h"

#include <QString>

#include <vector>

namespace pavlon {

// What a bill owes when paid on a given day, as the counter, the telephone and
// a title company ask for it: the amount-due rules of the recalculation with
// that day in place of its three dates.
struct PayoffQuote {
  BillRecord bill;
  Date asOf;
  bool paid = false;  // a paid bill owes nothing more: penalty, interest and total 0.00, no date
  Decimal penalty;
  Decimal interest;
  Decimal totalDue;  // BillAmt + penalty + interest
  Date goodThrough;  // the last day the total holds; empty when the calendar gives none
};

[[nodiscard]] PayoffQuote QuoteBill(const BillRecord& bill, const Date& asOf);

// Which bills a quote is for: every row with the bill number, or, when the
// number is 0, every bill of the parcel.
struct QuoteTarget {
  qint64 billNo = 0;
  QString sbl;
};

// The bills of the target, each quoted as of asOf; by bill number for a
// parcel. Throws DatabaseError with the database's message.
[[nodiscard]] std::vector<PayoffQuote> QuoteBills(BillTable& table, const QuoteTarget& target, const Date& asOf);

// A paid bill's date of payment as read, without the blanks of an empty date.
[[nodiscard]] QString PaidDateOf(const BillRecord& bill);

}  // namespace pavlon
