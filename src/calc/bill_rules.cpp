#include "calc/bill_rules.h"

#include "calc/desc_code_rules.h"
#include "calc/rate_rules.h"

namespace pavlon {

using namespace calc_detail;

Decimal PenaltyOn(const BillTerms& bill, const Date& payDate, const Date& cutoff) {
  return Penalty(bill, RulesOf(bill.descCode), payDate, cutoff);
}

Decimal InterestOn(const BillTerms& bill, const Date& payDate, const Date& cutoff) {
  return Interest(bill, RulesOf(bill.descCode), payDate, cutoff);
}

Date PenaltyPeriodEnd(const BillTerms& bill, const Date& payDate) {
  return PeriodEnd(bill, RulesOf(bill.descCode), payDate);
}

AmountDue AmountDueOn(const BillTerms& bill, const Date& asOf) {
  // The rules have always been handed amount − credit as the amount beside
  // the credit itself, so the credit comes off the base twice; the amounts
  // due on every roll rest on that.
  BillTerms charged = bill;
  charged.amount = bill.amount - bill.credit;
  const DescCodeRules& rules = RulesOf(bill.descCode);
  const Decimal penalty = Penalty(charged, rules, asOf, Date());
  const Decimal interest = Interest(charged, rules, asOf, Date());
  return {.amount = bill.amount + penalty + interest,
          .dueDate = PeriodEnd(charged, rules, asOf),
          .penalty = penalty,
          .interest = interest};
}

int64_t FourDigitTaxYear(std::string_view text) {
  if (text.size() != 4) return 0;
  int64_t year = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

}  // namespace pavlon
