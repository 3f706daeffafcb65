/*
 * Turns month/day pairs into dates, scans first-match rate and calendar tables, tests the
 * month-start graces and picks the calculation date. The table scans depend on DayTest::Holds,
 * which reaches DateIn through WeekdayOf whenever a row names a boundary weekday, so an impossible
 * boundary date gives weekday 0 and its test fails.
 */
#include "calc/rule_support.h"

namespace pavlon::calc_detail {

Date DateIn(int64_t year, MonthDay md) {
  if (year < 1 || year > 9999) return Date();
  // A nonzero day is used as given. Day 0 builds the 1st only to ask the month's length, so {2, 0}
  // in 2024 gives 02/29/2024 and in 2023 gives 02/28/2023.
  if (md.day != 0) return Date::FromYmd(int(year), md.month, md.day);
  const Date first = Date::FromYmd(int(year), md.month, 1);
  return Date::FromYmd(int(year), md.month, first.DaysInMonth());
}

// Row order decides: the first row with any holding test wins, so earlier rows shadow later ones
// and a final Always() row acts as the default.
Decimal FirstMatchingRate(std::span<const RateRow> rows, int mmdd, int64_t boundaryYear) {
  for (const RateRow& row : rows) {
    for (const DayTest& test : row.any) {
      if (test.Holds(mmdd, boundaryYear)) return row.rate;
    }
  }
  return Decimal();
}

// The boundary year and the result year are separate, so a test can look at one year's weekdays
// while the period end lands in another.
Date FirstMatchingDate(std::span<const DateRow> rows, int mmdd, int64_t boundaryYear, int64_t resultYear) {
  for (const DateRow& row : rows) {
    for (const DayTest& test : row.any) {
      if (test.Holds(mmdd, boundaryYear)) return DateIn(resultYear, row.result);
    }
  }
  return Date();
}

bool IsMonthStartGraceDay(const Date& d) {
  const int wd = d.Weekday();
  return (d.Day() == 1 && (wd == kSunday || wd == kMonday)) || (d.Day() == 2 && wd == kMonday);
}

bool IsCityGraceDay(const Date& d) {
  const int wd = d.Weekday();
  return (d.Day() == 2 && wd == kMonday) || (d.Day() == 1 && wd == kMonday);
}

// Example: 01/01 on a grace day gives month 0 of the year before; 03/01 gives month 2 of the same
// year.
GracedMonth CountedMonth(const Date& d, bool grace) {
  const int month = d.Month() - (grace ? 1 : 0);
  return {month, month > 0 ? d.Year() : d.Year() - 1};
}

// Example: with tax year 2023, a cutoff of 12/31/2022 is ignored even when it comes before the
// payment, because its year is earlier than the tax year.
Date CalculationDate(const Date& payDate, const Date& cutoff, int64_t taxYear) {
  if (!cutoff.IsEmpty() && cutoff.Year() >= taxYear && cutoff < payDate) return cutoff;
  return payDate;
}

Decimal InTaxYear(const Date& d, int64_t taxYear, std::span<const RateRow> rows) {
  // Only dates inside the tax year reach the table, so the rows need to cover just one year's
  // month-day numbers.
  if (d.IsEmpty() || d.Year() != taxYear) return Decimal();
  return FirstMatchingRate(rows, d.MMDD(), taxYear);
}

}  // namespace pavlon::calc_detail
