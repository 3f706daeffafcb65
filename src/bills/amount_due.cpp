#include "bills/amount_due.h"

#include <string>

namespace pavlon {

namespace {

// A bill's terms as the rules read them, with the texts their views point into;
// made once per bill, so the three stages of the recalculation share them.
class RuleTerms {
 public:
  explicit RuleTerms(const ScheduleInputs& bill)
      : district_(bill.fileKey.left(6).toStdString()),
        descCode_(bill.descCode.toStdString()),
        schoolCode_(bill.schoolCode.toStdString()),
        // The recalculation keeps the March-start schedule and the July 1 village due date for every bill.
        terms_{.amount = bill.billAmt,
               .credit = bill.credit,
               .fees = bill.fees,
               .district = district_,
               .taxYear = FourDigitTaxYear(bill.taxYr.toStdString()),
               .descCode = descCode_,
               .schoolCode = schoolCode_,
               .augustDue = false,
               .februaryStartSchedule = false} {}
  RuleTerms(const RuleTerms&) = delete;
  RuleTerms& operator=(const RuleTerms&) = delete;

  [[nodiscard]] int TaxYear() const { return static_cast<int>(terms_.taxYear); }
  // Without a four-digit tax year no rule has a year to count from (read as the year 26, a day
  // in 2026 would owe two thousand years of interest): the bill owes its amount and has no due
  // date, as the recalculation has always given it.
  [[nodiscard]] AmountDue On(const Date& asOf) const {
    return AmountDueOn(terms_, terms_.taxYear == 0 ? Date() : asOf);
  }

 private:
  std::string district_;
  std::string descCode_;
  std::string schoolCode_;
  BillTerms terms_;
};

}  // namespace

AmountDue AmountDueOn(const ScheduleInputs& bill, const Date& asOf) { return RuleTerms(bill).On(asOf); }

ScheduleInputs ScheduleInputsOf(const BillRecord& bill) {
  return {bill.billAmt, bill.credit, Decimal(), bill.fileKey, bill.taxYr, bill.descCode, bill.schoolCode};
}

ScheduleValues ComputeScheduleValues(const ScheduleInputs& bill) {
  const RuleTerms terms(bill);
  ScheduleValues values;
  // As of January 3, February 3 and March 3 of the tax year; no date at all without a tax year.
  for (int stage = 0; stage < 3; ++stage) {
    const AmountDue due = terms.On(Date::FromYmd(terms.TaxYear(), stage + 1, 3));
    values.amountDue[stage] = due.amount;
    values.dueDate[stage] = due.dueDate;
  }
  return values;
}

PaymentSchedule ScheduleValues::Texts() const {
  return {amountDue[0], DueDateText(dueDate[0]), amountDue[1], DueDateText(dueDate[1]),
          amountDue[2], DueDateText(dueDate[2])};
}

PaymentSchedule ComputePaymentSchedule(const ScheduleInputs& bill) { return ComputeScheduleValues(bill).Texts(); }

QString DueDateText(const Date& date) {
  if (date.IsEmpty()) return QString::fromLatin1(kNoDueDateText);
  const std::string text = date.Text();  // mm/dd/yyyy
  return QString::fromStdString(text.substr(0, 6) + text.substr(8, 2));
}

}  // namespace pavlon
