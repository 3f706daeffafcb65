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

PaymentSchedule ComputePaymentSchedule(const ScheduleInputs& bill) {
  const std::string taxYr = bill.taxYr.toStdString();
  const std::string swis = bill.fileKey.left(6).toStdString();
  const std::string descCode = bill.descCode.toStdString();
  const std::string schoolCode = bill.schoolCode.toStdString();
  const std::array<Stage, 3> stages = {
      ComputeStage(bill, "01/03/", taxYr, swis, descCode, schoolCode),
      ComputeStage(bill, "02/03/", taxYr, swis, descCode, schoolCode),
      ComputeStage(bill, "03/03/", taxYr, swis, descCode, schoolCode),
  };
  return {stages[0].amountDue, DueDateText(stages[0].dueDate), stages[1].amountDue,
          DueDateText(stages[1].dueDate), stages[2].amountDue, DueDateText(stages[2].dueDate)};
}

QString DueDateText(const Date& date) {
  if (date.IsEmpty()) return QString::fromLatin1(kNoDueDateText);
  const std::string text = date.Text();  // mm/dd/yyyy
  return QString::fromStdString(text.substr(0, 6) + text.substr(8, 2));
}

}  // namespace pavlon
