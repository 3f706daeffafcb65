#include "calc/city_rules.h"

#include <algorithm>

#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace calc_detail {

namespace {

// The month a city payment counts in: one month back on a city grace day,
// a January payment counting as December of the year before.
struct CityMonth {
  int64_t month;  // 1..12
  int64_t year;
};

CityMonth CityCountedMonth(const Date& d) {
  const GracedMonth counted = CountedMonth(d, IsCityGraceDay(d));
  return {counted.month == 0 ? 12 : counted.month, counted.year};
}

// Monthly rate in half percents: 1 % a month before 1996, 1.5 % from then on.
int64_t MonthlyHalfPercents(int64_t year) { return year < 1996 ? 2 : 3; }

// A percentage counted in half percents, as a fraction of 1 (never below 0).
Decimal FromHalfPercents(int64_t halfPercents) {
  return Decimal::FromScaled(std::max<int64_t>(halfPercents, 0) * 5, 3);
}

// Tax year 0 (a tax-year text that is no number) has no settled city result.
bool IsSettled(const Date& d, int64_t taxYear) { return !d.IsEmpty() && taxYear > 0; }

// City school rows: which year the payment must be in, and the percents
// (interest I, penalty P, further charge F) of the first row that holds.
enum class PaymentYear { kAtMostTaxYear, kTaxYear };

struct CitySchoolRow {
  PaymentYear year;
  DayTest any[2];
  Decimal interestPct;
  Decimal penaltyPct;
  Decimal furtherPct;
};

struct CitySchoolPercents {
  Decimal interestPct;
  Decimal penaltyPct;
  Decimal furtherPct;
};

// Tax years before 1998; a payment after the tax year is computed below.
// clang-format off
constexpr CitySchoolRow kCitySchoolRowsBefore1998[] = {
    {PaymentYear::kAtMostTaxYear, {Below(1016)}, 0_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1016, kOct15, kSunday), On(1017, kOct15, kSaturday)}, 0_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1016, 1115)}, 1_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1116, kNov15, kSunday), On(1117, kNov15, kSaturday)}, 1_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1116, 1215)}, 2_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1216, kDec15, kSunday), On(1217, kDec15, kSaturday)}, 2_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1216, 1231)}, 2_dec, 5_dec, 1_dec},
};
// clang-format on

// Tax years from 1998 on; a payment after the tax year is computed below.
// clang-format off
constexpr CitySchoolRow kCitySchoolRowsFrom1998[] = {
    {PaymentYear::kAtMostTaxYear, {Below(1016)}, 0_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1016, kOct15, kSunday), On(1017, kOct15, kSaturday)}, 0_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1016, 1099)}, 7.5_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1101, kNov1, kMonday), On(1102, kNov1, kSunday)}, 7.5_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1101, 1199)}, 9_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {On(1201, kDec1, kMonday), On(1202, kDec1, kSunday)}, 9_dec, 0_dec, 0_dec},
    {PaymentYear::kTaxYear, {Range(1201, 1231)}, 10.5_dec, 5_dec, 0_dec},
};
// clang-format on

// Months since the end of the tax year, by the payment's month.
int64_t MonthsAfterTaxYear(const Date& d, int64_t taxYear) { return (d.Year() - (taxYear + 1)) * 12 + d.Month(); }

// Paid after the tax year, tax years before 1998: the further charge is 1 %
// a month up to a limit, 1.5 % a month beyond it.
CitySchoolPercents LatePercentsBefore1998(const Date& d, int64_t taxYear) {
  const int64_t n = MonthsAfterTaxYear(d, taxYear) + (IsCityGraceDay(d) ? 0 : 1);
  const int64_t limit = taxYear > 1993 ? 25 : (1995 - taxYear) * 12 + 2;
  const Decimal months = Decimal::FromInt(n);
  Decimal further = months;
  if (n > limit) {
    further =
        taxYear > 1993 ? months * 1.5_dec - 12.5_dec : Decimal::FromInt(n - limit) * 1.5_dec + Decimal::FromInt(limit);
  }
  return {2_dec, 5_dec, further};
}

// Paid after the tax year, tax years from 1998 on: interest 10.5 % plus
// 1.5 % for each month of the later years.
CitySchoolPercents LatePercentsFrom1998(const Date& d, int64_t taxYear) {
  const int64_t n = MonthsAfterTaxYear(d, taxYear) - (IsCityGraceDay(d) ? 1 : 0);
  return {10.5_dec + 1.5_dec * Decimal::FromInt(n), 5_dec, 0_dec};
}

CitySchoolPercents CitySchoolPercentsOf(const Date& d, int64_t taxYear) {
  const bool before1998 = taxYear < 1998;
  if (d.Year() > taxYear) {
    return before1998 ? LatePercentsBefore1998(d, taxYear) : LatePercentsFrom1998(d, taxYear);
  }
  const std::span<const CitySchoolRow> rows = before1998 ? std::span<const CitySchoolRow>(kCitySchoolRowsBefore1998)
                                                         : std::span<const CitySchoolRow>(kCitySchoolRowsFrom1998);
  const bool inTaxYear = d.Year() == taxYear;
  for (const CitySchoolRow& row : rows) {
    if (row.year == PaymentYear::kTaxYear && !inTaxYear) continue;
    for (const DayTest& test : row.any) {
      if (test.Holds(d.MMDD(), d.Year())) return {row.interestPct, row.penaltyPct, row.furtherPct};
    }
  }
  return {};  // paid before the tax year, from October 16 on: no row
}

}  // namespace

Decimal City_1st_Pen(const Date& d, int64_t taxYear) {
  if (!IsSettled(d, taxYear)) return Decimal();
  const CityMonth counted = CityCountedMonth(d);
  const int64_t m = counted.month;
  const int64_t y = counted.year;
  int64_t t = taxYear;
  int64_t halfPercents = 0;
  if (y > t) {  // paid in a later year
    halfPercents += 4 * MonthlyHalfPercents(t);
    t += 1;
    const int64_t until = std::min<int64_t>(1996, y);
    if (t < until) {
      halfPercents += (until - t) * 24;
      t = until;
    }
    if (t == y && t < 1996) halfPercents += m * 2;
    if (y > 1995 && t > 1995) {
      halfPercents += m * 3 - (t == 1996 ? 1 : 0);
      halfPercents += (y - t) * 36;
    }
  } else if (y == t && m > 7) {
    halfPercents += MonthlyHalfPercents(t) * (m - 8);
  }
  return FromHalfPercents(halfPercents);
}

Decimal City_2nd_Pen(const Date& d, int64_t taxYear) {
  if (!IsSettled(d, taxYear)) return Decimal();
  const CityMonth counted = CityCountedMonth(d);
  const int64_t m = counted.month;
  const int64_t y = counted.year;
  int64_t t = taxYear + 1;
  int64_t halfPercents = 0;
  if (y < t) return Decimal();
  if (y > t) {
    halfPercents += 11 * MonthlyHalfPercents(t);
    t += 1;
    if (y >= t) halfPercents += MonthlyHalfPercents(t);
  } else if (t < 1996) {
    halfPercents -= 2;
  }
  const int64_t until = std::min<int64_t>(1996, y);
  if (t < until) {
    halfPercents += (until - t) * 24;
    t = until;
  }
  if (y >= 1996) {
    halfPercents += (m - 1) * 3 + (taxYear + 1 < 1996 ? 2 : 0);
  } else {
    halfPercents += m * 2;
    t += 1;
  }
  if (t < y) halfPercents += (y - t) * 36;
  return FromHalfPercents(halfPercents);
}

Decimal City_Sch_Pen(const Date& d, int64_t taxYear, CitySchoolRate which) {
  if (!IsSettled(d, taxYear)) return Decimal();
  const CitySchoolPercents percents = CitySchoolPercentsOf(d, taxYear);
  switch (which) {
    case CitySchoolRate::kInterest: return percents.interestPct.DividedBy(100);
    case CitySchoolRate::kPenalty: return percents.penaltyPct.DividedBy(100);
    case CitySchoolRate::kFurtherCharge: break;
  }
  return percents.furtherPct.DividedBy(100);
}

CitySchoolRate CitySchoolRateOf(std::string_view selector) {
  if (selector == "I") return CitySchoolRate::kInterest;
  if (selector == "P") return CitySchoolRate::kPenalty;
  return CitySchoolRate::kFurtherCharge;
}

}  // namespace calc_detail

Decimal City_1st_Pen(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::City_1st_Pen(Date::FromText(cDate), calc_detail::TaxYearOf(cTaxYr));
}

Decimal City_2nd_Pen(std::string_view cDate, std::string_view cTaxYr) {
  return calc_detail::City_2nd_Pen(Date::FromText(cDate), calc_detail::TaxYearOf(cTaxYr));
}

Decimal City_Sch_Pen(std::string_view cDate, std::string_view cTaxYr, std::string_view cSelector,
                     const Date& /*dUnread*/) {
  return calc_detail::City_Sch_Pen(Date::FromText(cDate), calc_detail::TaxYearOf(cTaxYr),
                                   calc_detail::CitySchoolRateOf(cSelector));
}

}  // namespace pavlon
