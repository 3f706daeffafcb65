#pragma once

#include "calc/date.h"
#include "posting/bill.h"

#include <QString>

#include <array>

namespace pavlon {

// The three stages of an unpaid bill: what it costs if paid by the end of the
// penalty period containing January 3, February 3 and March 3 of its tax year
// (tax plus penalty plus interest), and that period's last day. The rules get
// BillAmt - Credit with Credit as the credit; the amount due starts from the
// whole BillAmt.
[[nodiscard]] PaymentSchedule ComputePaymentSchedule(const ScheduleInputs& bill);

// The same schedule as values, without texts: what the recalculation holds for
// every unpaid bill between reading the table and writing it back.
struct ScheduleValues {
  std::array<Decimal, 3> amountDue;
  std::array<Date, 3> dueDate;

  [[nodiscard]] PaymentSchedule Texts() const;
};
[[nodiscard]] ScheduleValues ComputeScheduleValues(const ScheduleInputs& bill);

// A due date as the bill table stores it: "mm/dd/yy", or eight blanks when the calendar gives no date.
[[nodiscard]] QString DueDateText(const Date& date);

}  // namespace pavlon
