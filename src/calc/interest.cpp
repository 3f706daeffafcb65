#include "calc/interest.h"

#include <climits>

#include "calc/bill_rules.h"
#include "calc/desc_code_rules.h"
#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace calc_detail {

namespace {

// SH: 1.5 % in November, 3 % in December of the tax year, each month's start
// moved past a weekend.
// clang-format off
constexpr RateRow kTownSchoolInterestRows[] = {
    {{Below(1100)}, 0_dec},
    {{On(1101, kOct31, kSunday), On(1102, kOct31, kSaturday)}, 0_dec},
    {{Range(1101, 1199)}, 0.015_dec},
    {{On(1201, kDec1, kMonday), On(1201, kDec1, kSunday), On(1202, kDec1, kSunday)}, 0.015_dec},
    {{UpTo(1231)}, 0.03_dec},
};
// clang-format on

// S4: 1 % from November of the tax year on.
// clang-format off
constexpr RateRow kHdc1SchoolInterestRows[] = {
    {{Below(1100)}, 0_dec},
    {{On(1101, kOct31, kSunday), On(1102, kOct31, kSaturday)}, 0_dec},
    {{Range(1101, 1199)}, 0.01_dec},
    {{On(1201, kDec1, kMonday), On(1202, kDec1, kSunday)}, 0.01_dec},
    {{UpTo(1231)}, 0.01_dec},
};
// clang-format on

}  // namespace

Decimal Town_Sch_Int(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kTownSchoolInterestRows); }

Decimal HDC1_Sch_Int(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kHdc1SchoolInterestRows); }

Decimal YatesCoInt(const Date& d, int64_t taxYear) {
  if (d.IsEmpty()) return Decimal();
  const GracedMonth counted = CountedMonth(d, IsMonthStartGraceDay(d));
  const int64_t month = counted.month == 0 ? 12 : counted.month;
  if (counted.year < taxYear) return Decimal();
  // 1 % for each month after January of the tax year.
  return Decimal::FromScaled(12 * (counted.year - taxYear) + (month - 1), 2);
}

}  // namespace calc_detail

namespace {

using namespace calc_detail;

// The interest's rounding to cents: written with four decimals first; a third
// decimal of 5 or more adds a half cent before rounding to two decimals.
Decimal RoundInterest(Decimal interest) {
  if (interest.IsOverflow()) return interest;
  const Decimal fourPlaces = interest.RoundHalfUp(4);
  const int64_t magnitude = fourPlaces.Raw() < 0 ? -fourPlaces.Raw() : fourPlaces.Raw();
  const int64_t thirdDecimal = magnitude / (Decimal::kOne / 1000) % 10;
  if (thirdDecimal >= 5) interest += 0.005_dec;
  return interest.RoundHalfUp(2);
}

// Months of town-and-county interest: none through April of the tax year,
// then one a month (a grace day, or a Tuesday June 1 after the holiday,
// still counts in the month before); every later year adds twelve.
int64_t TownCountyInterestMonths(const Date& d, int64_t taxYear) {
  const bool grace = IsMonthStartGraceDay(d);
  const int64_t month = d.Month();
  if (d.Year() == taxYear) {
    if (month <= 4) return 0;
    const bool tuesdayJuneFirst = d.MMDD() == 601 && d.Weekday() == kTuesday;
    return tuesdayJuneFirst || grace ? month - 5 : month - 4;
  }
  if (d.Year() > taxYear) return 8 + 12 * (d.Year() - taxYear - 1) + (grace ? month - 1 : month);
  return 0;
}

// Y1's charge by the bill's age, by the calculation date.
enum class OnGraceDay { kEither, kYes, kNo };

struct AgeChargeRow {
  int64_t firstYearAfterTaxYear;
  int64_t lastYearAfterTaxYear;
  int firstMonth;
  int lastMonth;
  OnGraceDay graceDay;
  Decimal charge;
};

constexpr int64_t kEveryLaterYear = INT64_MAX;

// clang-format off
constexpr AgeChargeRow kAgeChargeRows[] = {
    {0, 0, 9, 9, OnGraceDay::kYes, 0_dec},
    {0, 0, 9, 9, OnGraceDay::kNo, 4_dec},
    {0, 0, 10, 12, OnGraceDay::kEither, 4_dec},
    {1, 1, 1, 9, OnGraceDay::kEither, 4_dec},
    {1, 1, 10, 10, OnGraceDay::kYes, 4_dec},
    {1, 1, 10, 10, OnGraceDay::kNo, 15_dec},
    {1, 1, 11, 12, OnGraceDay::kEither, 15_dec},
    {2, kEveryLaterYear, 1, 12, OnGraceDay::kEither, 15_dec},
};
// clang-format on

Decimal AgeCharge(const Date& d, int64_t taxYear) {
  const int64_t yearsAfter = d.Year() - taxYear;
  const bool grace = IsMonthStartGraceDay(d);
  for (const AgeChargeRow& row : kAgeChargeRows) {
    if (yearsAfter < row.firstYearAfterTaxYear || yearsAfter > row.lastYearAfterTaxYear) continue;
    if (d.Month() < row.firstMonth || d.Month() > row.lastMonth) continue;
    if (row.graceDay == OnGraceDay::kYes && !grace) continue;
    if (row.graceDay == OnGraceDay::kNo && grace) continue;
    return row.charge;
  }
  return Decimal();
}

// Whether d is in or after (year, month), the first day of that month not
// counting when it is a grace day.
bool FromMonthOn(const Date& d, int64_t year, int month) {
  if (d.Year() != year) return d.Year() > year;
  if (d.Month() != month) return d.Month() > month;
  return !IsMonthStartGraceDay(d);
}

}  // namespace

namespace calc_detail {

Decimal CitySchoolInterest(Decimal base, const Date& d, int64_t taxYear) {
  return RoundInterest(base * City_Sch_Pen(d, taxYear, CitySchoolRate::kInterest));
}

Decimal CitySchoolFurtherCharge(Decimal base, Decimal interest, const Date& d, int64_t taxYear) {
  const Decimal factor = City_Sch_Pen(d, taxYear, CitySchoolRate::kFurtherCharge);
  if (factor.IsZero()) return Decimal();
  return (factor * (base + interest)).RoundHalfUp(2);
}

Decimal Interest(const BillTerms& bill, const DescCodeRules& rules, const Date& payDate, const Date& cutoff) {
  if (payDate.IsEmpty()) return Decimal();
  const int64_t taxYear = bill.taxYear;
  const Date calcDate = CalculationDate(payDate, cutoff, taxYear);
  const Decimal base = bill.amount - bill.credit;
  Decimal interest;
  switch (rules.interest) {
    case InterestRule::kNone: break;
    case InterestRule::kTownCounty:
      if (const int64_t months = TownCountyInterestMonths(calcDate, taxYear); months != 0) {
        // The penalty is looked up for the payment date; it applies its own cut-off.
        const Decimal penalty = Penalty(bill, rules, payDate, cutoff);
        interest = (base + penalty) * Decimal::FromScaled(months * 15, 3);  // 1.5 % a month
      }
      break;
    case InterestRule::kCitySchool: return CitySchoolInterest(base, calcDate, taxYear);
    case InterestRule::kTownSchool: interest = base * Town_Sch_Int(calcDate, taxYear); break;
    case InterestRule::kHdc1School: interest = base * HDC1_Sch_Int(calcDate, taxYear); break;
    case InterestRule::kYatesCounty:
      if (calcDate.Year() >= taxYear) {
        const Decimal rate = YatesCoInt(calcDate, taxYear);
        const Decimal penalty = (YatesCoPen(calcDate, taxYear) * base).RoundHalfUp(2);
        interest = (base + penalty) * rate;
      }
      break;
  }
  return RoundInterest(interest);
}

}  // namespace calc_detail

Decimal CalcInt(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis, std::string_view cTaxYr,
                std::string_view cDescCode, const Date& dCutoff, Decimal /*nUnread*/) {
  if (dPayDate.IsEmpty()) return Decimal();
  const BillTerms bill{
      .amount = nAmount, .credit = nCredit, .district = cSwis, .taxYear = TaxYearOf(cTaxYr), .descCode = cDescCode};
  return InterestOn(bill, dPayDate, dCutoff);
}

Decimal CalcInt5(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view, std::string_view cTaxYr,
                 std::string_view cDescCode, Decimal nFixedCharge, const Date& dCutoff) {
  // An empty date matches no date row below; a fixed charge needs no date.
  const int64_t taxYear = TaxYearOf(cTaxYr);
  const Date calcDate = CalculationDate(dPayDate, dCutoff, taxYear);
  const Decimal base = nAmount - nCredit;
  if (cDescCode == "C3") {
    return CitySchoolFurtherCharge(base, CitySchoolInterest(base, calcDate, taxYear), calcDate, taxYear);
  }
  if (cDescCode == "Y1" && nFixedCharge > Decimal()) return nFixedCharge;
  if (cDescCode == "Y1" && base > Decimal()) return AgeCharge(calcDate, taxYear);
  return Decimal();
}

Decimal CalcInt6(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view, std::string_view cTaxYr,
                 std::string_view cDescCode) {
  if (dPayDate.IsEmpty() || !IsOneOf(cDescCode, {"Y1", "Y2"}) || nAmount - nCredit <= Decimal()) {
    return Decimal();
  }
  return FromMonthOn(dPayDate, TaxYearOf(cTaxYr) + 1, 4) ? 150_dec : 0_dec;
}

Decimal CalcInt7(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view, std::string_view cTaxYr,
                 std::string_view cDescCode) {
  if (dPayDate.IsEmpty() || !IsOneOf(cDescCode, {"Y1", "Y2"}) || nAmount - nCredit <= Decimal()) {
    return Decimal();
  }
  return FromMonthOn(dPayDate, TaxYearOf(cTaxYr), 11) ? 5_dec : 0_dec;
}

Decimal Town_Sch_Int(std::string_view cDate, std::string_view cTaxYr, const Date&) {
  return calc_detail::Town_Sch_Int(Date::FromText(cDate), TaxYearOf(cTaxYr));
}

Decimal HDC1_Sch_Int(std::string_view cDate, std::string_view cTaxYr, const Date&) {
  return calc_detail::HDC1_Sch_Int(Date::FromText(cDate), TaxYearOf(cTaxYr));
}

Decimal YatesCoInt(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::YatesCoInt(Date::FromText(cDate), TaxYearOf(cTaxYr));
}

}  // namespace pavlon
