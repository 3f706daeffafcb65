#include "bills/amount_due.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace pavlon {

namespace {

// The municipality code: the first six characters of FileKey (a character of UTF-8 is
// one lead byte and its continuation bytes).
std::string_view District(std::string_view fileKey) {
  int characters = 0;
  for (size_t i = 0; i < fileKey.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(fileKey[i]) & 0xC0) == 0x80;
    if (!continuation && characters++ == 6) return fileKey.substr(0, i);
  }
  return fileKey;
}

// A bill's terms as the rules read them, viewing the bill's own texts; made once per
// bill, so the three stages of the recalculation share them.
class RuleTerms {
 public:
  explicit RuleTerms(const ScheduleInputs& bill)
      :  // The recalculation keeps the March-start schedule and the July 1 village due date for every bill.
        terms_{.amount = bill.billAmt,
               .credit = bill.credit,
               .fees = bill.fees,
               .district = District(bill.fileKey),
               .taxYear = FourDigitTaxYear(bill.taxYr),
               .descCode = bill.descCode,
               .schoolCode = bill.schoolCode,
               .augustDue = false,
               .februaryStartSchedule = false} {}

  [[nodiscard]] int TaxYear() const { return static_cast<int>(terms_.taxYear); }
  // Without a four-digit tax year no rule has a year to count from (read as the year 26, a day
  // in 2026 would owe two thousand years of interest): the bill owes its amount and has no due
  // date, as the recalculation has always given it.
  [[nodiscard]] AmountDue On(const Date& asOf) const {
    return AmountDueOn(terms_, terms_.taxYear == 0 ? Date() : asOf);
  }

 private:
  BillTerms terms_;
};

}  // namespace

AmountDue AmountDueOn(const ScheduleInputs& bill, const Date& asOf) { return RuleTerms(bill).On(asOf); }

ScheduleInputs ScheduleInputsOf(const BillRecord& bill) {
  return {bill.billAmt,
          bill.credit,
          Decimal(),
          bill.fileKey.toStdString(),
          bill.taxYr.toStdString(),
          bill.descCode.toStdString(),
          bill.schoolCode.toStdString()};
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

ScheduleWrite ScheduleValues::Write(RowKey row, qint64 billNo) const {
  ScheduleWrite write{row, billNo, amountDue, {}};
  for (size_t stage = 0; stage < dueDate.size(); ++stage) DueDateChars(dueDate[stage], write.dueDate[stage]);
  return write;
}

PaymentSchedule ComputePaymentSchedule(const ScheduleInputs& bill) { return ComputeScheduleValues(bill).Texts(); }

void DueDateChars(const Date& date, std::array<char, 8>& text) {
  if (date.IsEmpty()) {
    std::copy_n(kNoDueDateText, text.size(), text.begin());
    return;
  }
  const auto twoDigits = [](int value, char* at) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  twoDigits(date.Month(), &text[0]);
  text[2] = '/';
  twoDigits(date.Day(), &text[3]);
  text[5] = '/';
  twoDigits(date.Year() % 100, &text[6]);
}

QString DueDateText(const Date& date) {
  std::array<char, 8> text;
  DueDateChars(date, text);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pavlon
