#include "quote/bill_roll.h"

#include "quote/payoff_quote.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace pavlon {
namespace {

// part / whole in percent, rounded half away from zero to two decimals; 0.00 when whole is 0.
Decimal PercentOf(Int128 part, Int128 whole) {
  if (whole == 0) return {};
  const Int128 scaled = part * 10000;  // hundredths of a percent
  const bool negative = (scaled < 0) != (whole < 0);
  const Int128 magnitude = scaled < 0 ? -scaled : scaled;
  const Int128 divisor = whole < 0 ? -whole : whole;
  const Int128 rounded = (2 * magnitude + divisor) / (2 * divisor);
  return Decimal::FromCents(static_cast<int64_t>(negative ? -rounded : rounded));
}

}  // namespace

RollLine RollLineOf(const BillRecord& bill, const Date& asOf) {
  // The quote's own computation, so that the roll and a quote never disagree by a cent.
  PayoffQuote quote = QuoteBill(bill, asOf);
  RollLine line;
  line.bill = std::move(quote.bill);
  line.paid = quote.paid;
  line.amountPaid = quote.paid ? bill.totalTax : Decimal();
  line.amountDue = quote.totalDue;
  line.goodThrough = quote.goodThrough;
  return line;
}

void ReadRoll(BillTable& table, const BillFilter& filter, const Date& asOf,
              const std::function<void(const RollLine&)>& onLine, const std::atomic<bool>* stop) {
  BillTable::FilteredBillPages pages;
  std::vector<BillRecord> page;
  while (!pages.AtEnd() && !(stop && *stop)) {
    table.ReadFilteredPage(filter, pages, page);
    for (const BillRecord& bill : page) onLine(RollLineOf(bill, asOf));
  }
}

void RollTotals::Add(const RollLine& line) {
  ++bills;
  billed += line.bill.billAmt;
  if (line.paid) {
    ++paidBills;
    paidBilled += line.bill.billAmt;
    paidAmount += line.amountPaid;
  } else {
    ++unpaidBills;
    unpaidTax += line.bill.billAmt;
    amountDue += line.amountDue;
  }
}

Decimal RollTotals::PercentCollected() const { return PercentOf(paidBilled.Cents(), billed.Cents()); }

Decimal RollTotals::PercentOfBillsPaid() const { return PercentOf(paidBills, bills); }

void RollSummary::Add(const RollLine& line) {
  byDescCode[line.bill.descCode.trimmed()].Add(line);
  bySchool[line.bill.schoolCode.trimmed()].Add(line);
  all.Add(line);
}

RollSummary SummarizeRoll(BillTable& table, const BillFilter& filter, const Date& asOf, const std::atomic<bool>* stop) {
  // In the table's own order and with only the columns the sums need: the fastest read there is.
  RollSummary summary;
  BillTable::FilteredBillPages pages;
  std::vector<BillRecord> page;
  while (!pages.AtEnd() && !(stop && *stop)) {
    table.ReadSummedPage(filter, pages, page, stop);
    for (const BillRecord& bill : page) summary.Add(RollLineOf(bill, asOf));
  }
  return summary;
}

}  // namespace pavlon
