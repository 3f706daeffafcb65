#pragma once

#include "bills/bill.h"
#include "calc/bill_rules.h"
#include "calc/date.h"

#include <QString>

#include <array>

namespace pavlon {

// What the bill owes when paid on asOf: the penalty, the interest, their sum
// with the whole BillAmt, and the last day that sum holds. The recalculation,
// the payment deletion and the payoff quote all ask this one function, so a
// quote for January 3, February 3 or March 3 of the tax year is the stored
// schedule to the cent. A bill without a four-digit tax year owes its BillAmt on every day, with no date.
[[nodiscard]] AmountDue AmountDueOn(const ScheduleInputs& bill, const Date& asOf);

// What the rules read from a bill as the delete-payment list and the quote read
// it. The list does not read Fees; no rule reads them either, so 0.00 stands in.
[[nodiscard]] ScheduleInputs ScheduleInputsOf(const BillRecord& bill);

// The three stages of an unpaid bill: what it costs if paid by the end of the
// penalty period containing January 3, February 3 and March 3 of its tax year
// (tax plus penalty plus interest), and that period's last day. The rules get
// BillAmt - Credit with Credit as the credit; the amount due starts from the
// whole BillAmt.
[[nodiscard]] PaymentSchedule ComputePaymentSchedule(const ScheduleInputs& bill);

// The same schedule as values, without texts.
struct ScheduleValues {
  std::array<Decimal, 3> amountDue;
  std::array<Date, 3> dueDate;

  [[nodiscard]] PaymentSchedule Texts() const;
  // What the recalculation writes into row `row` of bill `billNo`.
  [[nodiscard]] ScheduleWrite Write(RowKey row, qint64 billNo) const;
};
[[nodiscard]] ScheduleValues ComputeScheduleValues(const ScheduleInputs& bill);

// A due date as the bill table stores it: "mm/dd/yy", or eight blanks when the calendar gives no date.
[[nodiscard]] QString DueDateText(const Date& date);
// The same eight characters into `text`, for the recalculation, which writes them for every unpaid bill.
void DueDateChars(const Date& date, std::array<char, 8>& text);

}  // namespace pavlon
