/*
 * Turns a payment date and a tax year into a penalty rate, as a fraction of 1, for several county,
 * school and village rules. The school rules are mostly tables of rate rows, with each
 * weekend-grace row listed ahead of the plain range it narrows. The village and county rules work
 * out a counted month instead. The calc_detail functions take a parsed Date and a numeric tax
 * year; the text wrappers at the end parse both and pass on the school code, municipality and
 * August flag where a rule reads them.
 */
#include "calc/jurisdiction_rules.h"

#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace calc_detail {

namespace {

// S2: due October 16; 2 % through November 1, 3 % through November 15.
// clang-format off
constexpr RateRow kGeneseeSchoolRows[] = {
    {{Below(1019, kOct17, kSunday)}, 0_dec},
    {{Below(1018, kOct17, kMonday)}, 0_dec},
    {{Below(1017)}, 0_dec},
    {{Below(1104, kNov2, kSunday)}, 0.02_dec},
    {{Below(1103, kNov2, kMonday)}, 0.02_dec},
    {{Range(1017, 1101)}, 0.02_dec},
    {{Below(1118, kNov16, kSunday)}, 0.03_dec},
    {{Below(1117, kNov16, kMonday)}, 0.03_dec},
    {{Range(1017, 1115)}, 0.03_dec},
};
// clang-format on

// S3: due October 15; 2 % through November 15.
// clang-format off
constexpr RateRow kNiagaraSchoolRows[] = {
    {{Below(1017, kOct15, kSunday)}, 0_dec},
    {{Below(1018, kOct15, kSaturday)}, 0_dec},
    {{Below(1016)}, 0_dec},
    {{Below(1118, kNov15, kSaturday)}, 0.02_dec},
    {{Below(1117, kNov15, kSunday)}, 0.02_dec},
    {{Range(1016, 1115)}, 0.02_dec},
    {{Range(1116, kYearEndMMDD)}, 0_dec},
};
// clang-format on

// SH, S5: due October 15; 7.5 % after.
// clang-format off
constexpr RateRow kTownSchoolRows[] = {
    {{Below(1016)}, 0_dec},
    {{Below(1018, kOct15, kSaturday)}, 0_dec},
    {{Below(1017, kOct15, kSunday)}, 0_dec},
    {{Range(1016, 1231)}, 0.075_dec},
};
// clang-format on

// S4: due October 15; 5 % after. Its Saturday grace covers October 17 only.
// clang-format off
constexpr RateRow kHdc1SchoolRows[] = {
    {{Below(1016)}, 0_dec},
    {{On(1016, kOct15, kSunday)}, 0_dec},
    {{On(1017, kOct15, kSaturday)}, 0_dec},
    {{Range(1016, 1231)}, 0.05_dec},
};
// clang-format on

// S1, two districts: fixed windows in three tax years, nothing in others.
struct DistrictWindow {
  // Compared as a prefix of the school code, so any code starting with these six characters
  // belongs to the district.
  std::string_view district;
  // A listed district paid in a tax year that has no row here gets 0, not the general S1 table.
  int taxYear;
  int freeBelow;  // rate 0 while nMMDD is below this
  int chargedTo;  // rate 0.02 from free_below through this, 0 after
};

// clang-format off
constexpr DistrictWindow kYatesDistrictWindows[] = {
    {"573001", 1999, 1007, 1105},
    {"573001", 2000, 1005, 1103},
    {"573001", 2003, 1003, 1103},
    {"573401", 1999, 1001, 1101},
    {"573401", 2000, 1002, 1103},
    {"573401", 2003, 1004, 1103},
};
// clang-format on

// S1, every other district: 2 % in October, 3 % in November.
// clang-format off
constexpr RateRow kYatesSchoolRows[] = {
    {{Below(1001)}, 0_dec},
    {{Below(1003, kOct1, kSunday)}, 0_dec},
    {{Below(1002, kOct1, kMonday)}, 0_dec},
    {{Range(1001, 1099)}, 0.02_dec},
    {{Below(1103, kNov1, kSunday)}, 0.02_dec},
    {{Below(1102, kNov1, kMonday)}, 0.02_dec},
    {{Below(1203, kDec1, kSunday)}, 0.03_dec},
    {{Below(1202, kDec1, kMonday)}, 0.03_dec},
    {{Below(1200)}, 0.03_dec},
};
// clang-format on

// V2: due July 1; 7.5 % in July and 1.5 % more for each month to October.
// clang-format off
constexpr RateRow kErieVillageRows[] = {
    {{Below(703, kJul1, kSunday)}, 0_dec},
    {{Below(704, kJul1, kSaturday)}, 0_dec},
    {{Below(702)}, 0_dec},
    {{Below(802, kJul31, kSunday)}, 0.075_dec},
    {{Below(803, kJul31, kSaturday)}, 0.075_dec},
    {{Below(800)}, 0.075_dec},
    {{Below(902, kAug31, kSunday)}, 0.09_dec},
    {{Below(903, kAug31, kSaturday)}, 0.09_dec},
    {{Below(900)}, 0.09_dec},
    {{Below(1002, kSep30, kSunday)}, 0.105_dec},
    {{Below(1003, kSep30, kSaturday)}, 0.105_dec},
    {{Below(1000)}, 0.105_dec},
    {{Below(1102, kOct31, kSunday)}, 0.12_dec},
    {{Below(1103, kOct31, kSaturday)}, 0.12_dec},
    {{Below(1100)}, 0.12_dec},
};
// clang-format on
constexpr DayTest kErieVillageSeason = Range(601, 1102);

// The school rules apply only to payments within the tax year.
// The month and year a village payment counts in (no raising to December).
GracedMonth VillageMonth(const Date& d) { return CountedMonth(d, IsMonthStartGraceDay(d)); }

// Rate in whole tenths of a percent, as a fraction of 1.
Decimal PercentTenths(int64_t tenths) { return Decimal::FromScaled(tenths, 3); }

}  // namespace

Decimal GeneseeSchPen(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kGeneseeSchoolRows); }

Decimal NiagaraSchPen(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kNiagaraSchoolRows); }

Decimal Town_Sch_Pen(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kTownSchoolRows); }

Decimal HDC1SchPen(const Date& d, int64_t taxYear) { return InTaxYear(d, taxYear, kHdc1SchoolRows); }

// Example: school code starting 573001, tax year 2000, paid 11/03/2000 gives mmdd 1103, inside
// 1005–1103, so 0.02; paid 11/04/2000 gives 0.
Decimal YatesSchPen(const Date& d, int64_t taxYear, std::string_view schoolCode) {
  // Only payments dated in the tax year itself can be charged.
  if (d.IsEmpty() || d.Year() != taxYear) return Decimal();
  bool specialDistrict = false;
  for (const DistrictWindow& window : kYatesDistrictWindows) {
    if (!schoolCode.starts_with(window.district)) continue;
    specialDistrict = true;
    // Keeps scanning, so a later row for the same district and this year can still match.
    if (window.taxYear != taxYear) continue;
    const int mmdd = d.MMDD();
    return mmdd >= window.freeBelow && mmdd <= window.chargedTo ? 0.02_dec : 0_dec;
  }
  if (specialDistrict) return Decimal();
  // Districts not listed use the general October and November rows for the tax year.
  return FirstMatchingRate(kYatesSchoolRows, d.MMDD(), taxYear);
}

Decimal YatesCoPen(const Date& d, int64_t taxYear) {
  if (d.IsEmpty()) return Decimal();
  // A month-start grace day counts in the previous month, so a January grace day gives month 0.
  int month = d.Month() - (IsMonthStartGraceDay(d) ? 1 : 0);
  if (month == 0 && d.Year() > taxYear) month = 12;
  // A month still 0 here lies in or before the tax year, so its year steps back one and it is
  // never charged.
  const int64_t year = month > 0 ? d.Year() : d.Year() - 1;
  // Example, tax year 2024: a counted month of March 2024 gives 0, April 2024 gives 0.05, and any
  // counted month in 2025 gives 0.05.
  const bool charged = year > taxYear || (year == taxYear && month > 3);
  return charged ? 0.05_dec : 0_dec;
}

Decimal YatesVillage(const Date& d, int64_t taxYear) {
  if (d.IsEmpty()) return Decimal();
  const GracedMonth counted = VillageMonth(d);
  const bool inTaxYear = counted.year == taxYear;
  // Payments counted before July of the tax year owe nothing.
  if (inTaxYear && counted.month < 7) return Decimal();
  const Date jul1 = DateIn(taxYear, kJul1);
  const Date jul2 = DateIn(taxYear, kJul2);
  const Date jul3 = DateIn(taxYear, kJul3);
  // Free through July 1 of the tax year; the next two lines stretch that to the Monday, July 3 or
  // July 2, when July 1 falls on a Saturday or Sunday.
  if (d <= jul1) return Decimal();
  if (d <= jul3 && jul3.Weekday() == kMonday) return Decimal();
  if (d <= jul2 && jul2.Weekday() == kMonday) return Decimal();
  // Payments counted after October, or in a later year, fall through to 0.
  if (inTaxYear && counted.month >= 7 && counted.month <= 10) {
    // July gives (7 − 2) × 10 = 50 tenths, 0.050; October gives 80 tenths, 0.080.
    return PercentTenths(int64_t{counted.month - 2} * 10);
  }
  return Decimal();
}

Decimal MonrowVillage(const Date& d, int64_t taxYear, std::string_view swis, bool augustDue) {
  if (d.IsEmpty()) return Decimal();
  const GracedMonth counted = VillageMonth(d);
  const bool inTaxYear = counted.year == taxYear;
  // Unlike YatesVillage, the due dates below are built in the payment date's own year, not the tax
  // year.
  const int year = d.Year();
  const auto onOrBefore = [&](MonthDay md) { return d <= DateIn(year, md); };
  const auto weekdayOf = [&](MonthDay md) { return WeekdayOf(year, md); };
  // With the August flag, a payment through August 1 of the tax year is free, or through August 3
  // or August 2 when August 1 is a Saturday or Sunday.
  if (augustDue && inTaxYear) {
    if (onOrBefore({8, 3}) && weekdayOf(kAug1) == kSaturday) return Decimal();
    if (onOrBefore({8, 2}) && weekdayOf(kAug1) == kSunday) return Decimal();
    if (onOrBefore(kAug1)) return Decimal();
  }
  // In the tax year, a payment counted before July, or made on or before July 1, owes nothing.
  if (inTaxYear && (counted.month < 7 || onOrBefore(kJul1))) return Decimal();
  // These two tests are not limited to the tax year: a date up to July 5 when July 3 is a Monday,
  // or up to July 2 when July 2 is a Monday, gives 0 in any year.
  if (onOrBefore({7, 5}) && weekdayOf(kJul3) == kMonday) return Decimal();
  if (onOrBefore(kJul2) && weekdayOf(kJul2) == kMonday) return Decimal();
  if (inTaxYear && counted.month >= 7 && counted.month <= 10) {
    // 5 % in July, then 1 % a month, or 0.5 % a month in municipality 264001.
    const int monthlyTenths = swis == "264001" ? 5 : 10;
    // Example: September gives 50 + 2 × 10 = 70 tenths, 0.07; for 264001 it gives 50 + 2 × 5 = 60
    // tenths, 0.06.
    return PercentTenths(50 + (counted.month - 7) * monthlyTenths);
  }
  return Decimal();
}

Decimal ErieVillage(const Date& d) {
  // The tax year is not read: rows are checked against the date's own year, and dates outside
  // kErieVillageSeason give 0 before any row is tried.
  if (d.IsEmpty() || !kErieVillageSeason.Holds(d.MMDD(), d.Year())) return Decimal();
  return FirstMatchingRate(kErieVillageRows, d.MMDD(), d.Year());
}

}  // namespace calc_detail

namespace {
using calc_detail::TaxYearOf;
// Each wrapper parses its date text through this call, and the rules that test IsEmpty return 0
// for an empty result.
Date DateOf(std::string_view text) { return Date::FromText(text); }
}  // namespace

// The tax-year text goes through TaxYearOf; the unnamed string_view parameters below are accepted
// and not read.
Decimal YatesCoPen(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::YatesCoPen(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal Town_Sch_Pen(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::Town_Sch_Pen(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal HDC1SchPen(std::string_view cDate, std::string_view cTaxYr, std::string_view) {
  return calc_detail::HDC1SchPen(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal NiagaraSchPen(std::string_view cDate, std::string_view cTaxYr, std::string_view) {
  return calc_detail::NiagaraSchPen(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal GeneseeSchPen(std::string_view cDate, std::string_view cTaxYr, std::string_view) {
  return calc_detail::GeneseeSchPen(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal YatesSchPen(std::string_view cDate, std::string_view cTaxYr, std::string_view cSchoolCode) {
  return calc_detail::YatesSchPen(DateOf(cDate), TaxYearOf(cTaxYr), cSchoolCode);
}
Decimal YatesVillage(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::YatesVillage(DateOf(cDate), TaxYearOf(cTaxYr));
}
Decimal ErieVillage(std::string_view cDate, std::string_view) { return calc_detail::ErieVillage(DateOf(cDate)); }
Decimal MonrowVillage(std::string_view cDate, std::string_view cTaxYr, std::string_view cSwis,
                      std::string_view cAugustDue) {
  // Only the exact text "Y" sets the August due date; any other text, lowercase included, leaves
  // July 1.
  return calc_detail::MonrowVillage(DateOf(cDate), TaxYearOf(cTaxYr), cSwis, cAugustDue == "Y");
}

}  // namespace pavlon
