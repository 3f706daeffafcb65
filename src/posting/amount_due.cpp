#include "posting/amount_due.h"

#include "calc/rules.h"

#include <array>
#include <string>

namespace pavlon {
namespace {

struct Stage {
  Decimal amountDue;
  Date dueDate;
};

Stage ComputeStage(const ScheduleInputs& bill, const char* monthDay, const std::string& taxYr,
                   const std::string& swis, const std::string& descCode, const std::string& schoolCode) {
  const Date asOf = Date::FromText(monthDay + taxYr);
  const Decimal net = bill.billAmt - bill.credit;
  const Decimal penalty =
      CalcPen(net, bill.credit, asOf, swis, taxYr, descCode, schoolCode, bill.fees, Date(), "N");
  const Decimal interest = CalcInt(net, bill.credit, asOf, swis, taxYr, descCode, Date(), Decimal());
  return {bill.billAmt + penalty + interest, GetCurrPenDate(asOf, taxYr, descCode, schoolCode, "N", "N")};
}

}  // namespace

ScheduleValues ComputeScheduleValues(const ScheduleInputs& bill) {
  const std::string taxYr = bill.taxYr.toStdString();
  const std::string swis = bill.fileKey.left(6).toStdString();
  const std::string descCode = bill.descCode.toStdString();
  const std::string schoolCode = bill.schoolCode.toStdString();
  ScheduleValues values;
  constexpr std::array<const char*, 3> kAsOf = {"01/03/", "02/03/", "03/03/"};
  for (size_t k = 0; k < kAsOf.size(); ++k) {
    const Stage stage = ComputeStage(bill, kAsOf[k], taxYr, swis, descCode, schoolCode);
    values.amountDue[k] = stage.amountDue;
    values.dueDate[k] = stage.dueDate;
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
