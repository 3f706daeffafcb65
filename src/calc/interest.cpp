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

Decimal Town_Sch_Int(const Date& d, int64_t tax_year) { return InTaxYear(d, tax_year, kTownSchoolInterestRows); }

Decimal HDC1_Sch_Int(const Date& d, int64_t tax_year) { return InTaxYear(d, tax_year, kHdc1SchoolInterestRows); }

Decimal YatesCoInt(const Date& d, int64_t tax_year) {
  if (d.IsEmpty()) return Decimal();
  const GracedMonth counted = CountedMonth(d, IsMonthStartGraceDay(d));
  const int64_t month = counted.month == 0 ? 12 : counted.month;
  if (counted.year < tax_year) return Decimal();
  // 1 % for each month after January of the tax year.
  return Decimal::FromScaled(12 * (counted.year - tax_year) + (month - 1), 2);
}

}  // namespace calc_detail

namespace {

using namespace calc_detail;

// The interest's rounding to cents: written with four decimals first; a third
// decimal of 5 or more adds a half cent before rounding to two decimals.
Decimal RoundInterest(Decimal interest) {
  if (interest.IsOverflow()) return interest;
  const Decimal four_places = interest.RoundHalfUp(4);
  const int64_t magnitude = four_places.Raw() < 0 ? -four_places.Raw() : four_places.Raw();
  const int64_t third_decimal = magnitude / (Decimal::kOne / 1000) % 10;
  if (third_decimal >= 5) interest += 0.005_dec;
  return interest.RoundHalfUp(2);
}

// Months of town-and-county interest: none through April of the tax year,
// then one a month (a grace day, or a Tuesday June 1 after the holiday,
// still counts in the month before); every later year adds twelve.
int64_t TownCountyInterestMonths(const Date& d, int64_t tax_year) {
  const bool grace = IsMonthStartGraceDay(d);
  const int64_t month = d.Month();
  if (d.Year() == tax_year) {
    if (month <= 4) return 0;
    const bool tuesday_june_first = d.MMDD() == 601 && d.Weekday() == kTuesday;
    return tuesday_june_first || grace ? month - 5 : month - 4;
  }
  if (d.Year() > tax_year) return 8 + 12 * (d.Year() - tax_year - 1) + (grace ? month - 1 : month);
  return 0;
}

// Y1's charge by the bill's age, by the calculation date.
enum class OnGraceDay { kEither, kYes, kNo };

struct AgeChargeRow {
  int64_t first_year_after_tax_year;
  int64_t last_year_after_tax_year;
  int first_month;
  int last_month;
  OnGraceDay grace_day;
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

Decimal AgeCharge(const Date& d, int64_t tax_year) {
  const int64_t years_after = d.Year() - tax_year;
  const bool grace = IsMonthStartGraceDay(d);
  for (const AgeChargeRow& row : kAgeChargeRows) {
    if (years_after < row.first_year_after_tax_year || years_after > row.last_year_after_tax_year) continue;
    if (d.Month() < row.first_month || d.Month() > row.last_month) continue;
    if (row.grace_day == OnGraceDay::kYes && !grace) continue;
    if (row.grace_day == OnGraceDay::kNo && grace) continue;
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

Decimal CitySchoolInterest(Decimal base, const Date& d, int64_t tax_year) {
  return RoundInterest(base * City_Sch_Pen(d, tax_year, CitySchoolRate::kInterest));
}

Decimal CitySchoolFurtherCharge(Decimal base, Decimal interest, const Date& d, int64_t tax_year) {
  const Decimal factor = City_Sch_Pen(d, tax_year, CitySchoolRate::kFurtherCharge);
  if (factor.IsZero()) return Decimal();
  return (factor * (base + interest)).RoundHalfUp(2);
}

Decimal Interest(const BillTerms& bill, const DescCodeRules& rules, const Date& pay_date, const Date& cutoff) {
  if (pay_date.IsEmpty()) return Decimal();
  const int64_t tax_year = bill.tax_year;
  const Date calc_date = CalculationDate(pay_date, cutoff, tax_year);
  const Decimal base = bill.amount - bill.credit;
  Decimal interest;
  switch (rules.interest) {
    case InterestRule::kNone: break;
    case InterestRule::kTownCounty:
      if (const int64_t months = TownCountyInterestMonths(calc_date, tax_year); months != 0) {
        // The penalty is looked up for the payment date; it applies its own cut-off.
        const Decimal penalty = Penalty(bill, rules, pay_date, cutoff);
        interest = (base + penalty) * Decimal::FromScaled(months * 15, 3);  // 1.5 % a month
      }
      break;
    case InterestRule::kCitySchool: return CitySchoolInterest(base, calc_date, tax_year);
    case InterestRule::kTownSchool: interest = base * Town_Sch_Int(calc_date, tax_year); break;
    case InterestRule::kHdc1School: interest = base * HDC1_Sch_Int(calc_date, tax_year); break;
    case InterestRule::kYatesCounty:
      if (calc_date.Year() >= tax_year) {
        const Decimal rate = YatesCoInt(calc_date, tax_year);
        const Decimal penalty = (YatesCoPen(calc_date, tax_year) * base).RoundHalfUp(2);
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
      .amount = nAmount, .credit = nCredit, .district = cSwis, .tax_year = TaxYearOf(cTaxYr), .desc_code = cDescCode};
  return InterestOn(bill, dPayDate, dCutoff);
}

Decimal CalcInt5(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view, std::string_view cTaxYr,
                 std::string_view cDescCode, Decimal nFixedCharge, const Date& dCutoff) {
  // An empty date matches no date row below; a fixed charge needs no date.
  const int64_t tax_year = TaxYearOf(cTaxYr);
  const Date calc_date = CalculationDate(dPayDate, dCutoff, tax_year);
  const Decimal base = nAmount - nCredit;
  if (cDescCode == "C3") {
    return CitySchoolFurtherCharge(base, CitySchoolInterest(base, calc_date, tax_year), calc_date, tax_year);
  }
  if (cDescCode == "Y1" && nFixedCharge > Decimal()) return nFixedCharge;
  if (cDescCode == "Y1" && base > Decimal()) return AgeCharge(calc_date, tax_year);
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
