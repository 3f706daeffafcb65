#pragma once

// Building blocks shared by the penalty, interest and calendar rules: the
// tax-year reading, weekday tests on boundary dates, the month-start graces
// and first-match rate tables. Internal to src/calc.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"
#include "calc/legacy_number.h"

namespace pavlon::calc_detail {

using namespace pavlon::decimal_literals;

enum Weekday : int {
  kAnyWeekday = 0,
  kSunday = 1,
  kMonday = 2,
  kTuesday = 3,
  kWednesday = 4,
  kThursday = 5,
  kFriday = 6,
  kSaturday = 7,
};

// Description codes and district codes match only exactly ("C1 " is no "C1").
[[nodiscard]] inline bool IsOneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
  for (std::string_view listed : codes) {
    if (code == listed) return true;
  }
  return false;
}

// The tax year is read like every legacy numeric text: junk counts as 0.
[[nodiscard]] inline int64_t TaxYearOf(std::string_view cTaxYr) { return LegacyNumber(cTaxYr); }

// A month and day without a year; day 0 means "the last day of the month".
struct MonthDay {
  int month = 0;
  int day = 0;
  [[nodiscard]] constexpr bool IsSet() const { return month != 0; }
};

inline constexpr MonthDay kFeb15{2, 15}, kFeb16{2, 16}, kMar1{3, 1}, kMar15{3, 15}, kMar31{3, 31}, kApr15{4, 15},
    kJul1{7, 1}, kJul2{7, 2}, kJul3{7, 3}, kJul31{7, 31}, kAug1{8, 1}, kAug31{8, 31}, kSep30{9, 30}, kOct1{10, 1},
    kOct15{10, 15}, kOct17{10, 17}, kOct31{10, 31}, kNov1{11, 1}, kNov2{11, 2}, kNov15{11, 15}, kNov16{11, 16},
    kNov30{11, 30}, kDec1{12, 1}, kDec15{12, 15};

// The date month/day in `year`; empty when that is no date (a tax year
// outside 1..9999, February 29 of a common year).
[[nodiscard]] Date DateIn(int64_t year, MonthDay md);

// Weekday (1 = Sunday) of month/day in `year`; 0 when that is no date.
[[nodiscard]] inline int WeekdayOf(int64_t year, MonthDay md) { return DateIn(year, md).Weekday(); }

// One test of a rule row: "nMMDD from `from` to `to`", and, when a boundary is
// given, "the boundary date falls on `weekday`". A row whose range is empty
// (from > to) never holds, which marks an unused alternative.
struct DayTest {
  int from = 1;
  int to = 0;
  MonthDay boundary{};
  int weekday = kAnyWeekday;

  // The boundary date is taken in `boundaryYear`.
  [[nodiscard]] bool Holds(int mmdd, int64_t boundaryYear) const {
    if (mmdd < from || mmdd > to) return false;
    return !boundary.IsSet() || WeekdayOf(boundaryYear, boundary) == weekday;
  }
};

inline constexpr int kYearEndMMDD = 9999;  // above every month-day number

[[nodiscard]] constexpr DayTest Below(int limit) { return {0, limit - 1}; }
[[nodiscard]] constexpr DayTest Below(int limit, MonthDay boundary, int weekday) {
  return {0, limit - 1, boundary, weekday};
}
[[nodiscard]] constexpr DayTest Range(int from, int to) { return {from, to}; }
[[nodiscard]] constexpr DayTest Range(int from, int to, MonthDay boundary, int weekday) {
  return {from, to, boundary, weekday};
}
[[nodiscard]] constexpr DayTest On(int mmdd, MonthDay boundary, int weekday) { return {mmdd, mmdd, boundary, weekday}; }
[[nodiscard]] constexpr DayTest UpTo(int last) { return {0, last}; }
[[nodiscard]] constexpr DayTest UpTo(int last, MonthDay boundary, int weekday) { return {0, last, boundary, weekday}; }
[[nodiscard]] constexpr DayTest Always() { return {0, kYearEndMMDD}; }

// A rate-table row: its rate applies when any of its tests holds.
struct RateRow {
  DayTest any[3];
  Decimal rate;
};

// The rate of the first row that holds, or 0 when none does.
[[nodiscard]] Decimal FirstMatchingRate(std::span<const RateRow> rows, int mmdd, int64_t boundary_year);

// The rate of the first matching row for a date in the tax year itself; 0 for a date in any other year.
[[nodiscard]] Decimal InTaxYear(const Date& d, int64_t tax_year, std::span<const RateRow> rows);

// A calendar row: the period ends on `result` when any of its tests holds.
struct DateRow {
  DayTest any[2];
  MonthDay result;
};

// The result of the first row that holds, in `result_year`; empty when none.
[[nodiscard]] Date FirstMatchingDate(std::span<const DateRow> rows, int mmdd, int64_t boundary_year,
                                     int64_t result_year);

// Month-start graces: a payment early in a month still counts in the month
// before, because that month's end fell on a weekend.
// - The usual grace day: the 1st or the 2nd of a month whose 1st is a Sunday,
//   or the 1st of a month whose 1st is a Monday (the calendar, the interest,
//   the county and village rules).
[[nodiscard]] bool IsMonthStartGraceDay(const Date& d);
// - The city rules give no grace on a Sunday the 1st: only the 2nd of a month
//   whose 1st is a Sunday, or the 1st of a month whose 1st is a Monday.
[[nodiscard]] bool IsCityGraceDay(const Date& d);

// The month a payment counts in and that month's year: one month back on a
// grace day, January counting as month 0 of the year before.
struct GracedMonth {
  int month;     // 0..12; 0 when a January payment counts in December
  int64_t year;  // the payment year, or the year before when month is 0
};
[[nodiscard]] GracedMonth CountedMonth(const Date& d, bool grace);

// The calculation date of penalty and interest: the cut-off date replaces a
// later payment date when it is given and its year is not before the tax year.
[[nodiscard]] Date CalculationDate(const Date& pay_date, const Date& cutoff, int64_t tax_year);

}  // namespace pavlon::calc_detail
