/*
 * Builds payoff quotes: a paid bill keeps penalty, interest, total and date at their defaults,
 * while an unpaid one takes them from the amount-due rules applied to its schedule inputs on the
 * given day.
 */
#include "quote/payoff_quote.h"

#include "bills/amount_due.h"

namespace pavlon {

PayoffQuote QuoteBill(const BillRecord& bill, const Date& asOf) {
  PayoffQuote quote;
  quote.bill = bill;
  quote.asOf = asOf;
  quote.paid = !IsUnpaid(bill);
  if (quote.paid) return quote;
  const AmountDue due = AmountDueOn(ScheduleInputsOf(bill), asOf);
  quote.penalty = due.penalty;
  quote.interest = due.interest;
  quote.totalDue = due.amount;
  quote.goodThrough = due.dueDate;
  return quote;
}

std::vector<PayoffQuote> QuoteBills(BillTable& table, const QuoteTarget& target, const Date& asOf) {
  // A positive bill number reads that number's rows; otherwise the parcel's bills are searched.
  const std::vector<BillRecord> bills =
      target.billNo > 0 ? table.ReadBills(target.billNo) : table.SearchBills(0, target.sbl);
  std::vector<PayoffQuote> quotes;
  quotes.reserve(bills.size());
  for (const BillRecord& bill : bills) quotes.push_back(QuoteBill(bill, asOf));
  return quotes;
}

QString PaidDateOf(const BillRecord& bill) { return bill.paidDate.trimmed(); }

}  // namespace pavlon
