#include "posting/amount_due.h"

#include "calc/bill_rules.h"

#include <string>

namespace pavlon {

ScheduleValues ComputeScheduleValues(const ScheduleInputs& bill) {
  const std::string district = bill.fileKey.left(6).toStdString();
  const std::string descCode = bill.descCode.toStdString();
  const std::string schoolCode = bill.schoolCode.toStdString();
  // The recalculation keeps the March-start schedule and the July 1 village due date for every bill.
  const BillTerms terms{.amount = bill.billAmt,
                        .credit = bill.credit,
                        .fees = bill.fees,
                        .district = district,
                        .tax_year = FourDigitTaxYear(bill.taxYr.toStdString()),
                        .desc_code = descCode,
                        .school_code = schoolCode,
                        .august_due = false,
                        .february_start_schedule = false};
  ScheduleValues values;
  // As of January 3, February 3 and March 3 of the tax year; no date at all without a tax year.
  for (int stage = 0; stage < 3; ++stage) {
    const AmountDue due = AmountDueOn(terms, Date::FromYmd(int(terms.tax_year), stage + 1, 3));
    values.amountDue[stage] = due.amount;
    values.dueDate[stage] = due.due_date;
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
