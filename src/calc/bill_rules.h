#pragma once

// The rules for one bill with its terms already read: what the recalculation
// and the payment deletion call. The text functions (CalcPen, CalcInt,
// GetCurrPenDate, ...) read their arguments into these terms and call the same
// code.

#include <cstdint>
#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon {

// The terms of one bill as the penalty, interest and calendar rules read them.
// The texts are views: the terms must not outlive the strings they point into.
struct BillTerms {
  Decimal amount{};  // the penalty and interest are charged on amount − credit
  Decimal credit{};
  Decimal fees{};                      // no rule reads them
  std::string_view district{};         // the municipality code (first six characters of FileKey)
  int64_t taxYear = 0;                 // 0 when the bill has no four-digit tax year
  std::string_view descCode{};         // chooses the rules; matched exactly
  std::string_view schoolCode{};       // read by code S1 only
  bool augustDue = false;              // V3: due August 1 instead of July 1
  bool februaryStartSchedule = false;  // CO, T1, T2: deadlines from February 15, else from March 15
};

// CalcPen: the penalty owed when paid on pay_date, 0 when pay_date is empty.
// A cut-off that is not empty and not before the tax year replaces a later
// payment date.
[[nodiscard]] Decimal PenaltyOn(const BillTerms& bill, const Date& payDate, const Date& cutoff = {});

// CalcInt: the interest owed when paid on pay_date, in cents.
[[nodiscard]] Decimal InterestOn(const BillTerms& bill, const Date& payDate, const Date& cutoff = {});

// GetCurrPenDate: the end of the penalty period containing pay_date, or the
// empty date.
[[nodiscard]] Date PenaltyPeriodEnd(const BillTerms& bill, const Date& payDate);

struct AmountDue {
  Decimal amount;  // the bill's amount plus penalty plus interest
  Date dueDate;    // the last day this amount holds; empty when the calendar gives none
  Decimal penalty;
  Decimal interest;
};

// What the bill costs when paid in the penalty period containing as_of, and
// how that amount is made up; with an empty as_of (no tax year), the bill's
// amount and no date.
[[nodiscard]] AmountDue AmountDueOn(const BillTerms& bill, const Date& asOf);

// A tax year written as exactly four digits; any other text gives 0, a year
// no date has.
[[nodiscard]] int64_t FourDigitTaxYear(std::string_view text);

}  // namespace pavlon
