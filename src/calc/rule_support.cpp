#include "calc/rule_support.h"

namespace pavlon::calc_detail {

Date DateIn(int64_t year, MonthDay md) {
  if (year < 1 || year > 9999) return Date();
  if (md.day != 0) return Date::FromYmd(int(year), md.month, md.day);
  const Date first = Date::FromYmd(int(year), md.month, 1);
  return Date::FromYmd(int(year), md.month, first.DaysInMonth());
}

Decimal FirstMatchingRate(std::span<const RateRow> rows, int mmdd, int64_t boundary_year) {
  for (const RateRow& row : rows) {
    for (const DayTest& test : row.any) {
      if (test.Holds(mmdd, boundary_year)) return row.rate;
    }
  }
  return Decimal();
}

Date FirstMatchingDate(std::span<const DateRow> rows, int mmdd, int64_t boundary_year, int64_t result_year) {
  for (const DateRow& row : rows) {
    for (const DayTest& test : row.any) {
      if (test.Holds(mmdd, boundary_year)) return DateIn(result_year, row.result);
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

GracedMonth CountedMonth(const Date& d, bool grace) {
  const int month = d.Month() - (grace ? 1 : 0);
  return {month, month > 0 ? d.Year() : d.Year() - 1};
}

Date CalculationDate(const Date& pay_date, const Date& cutoff, int64_t tax_year) {
  if (!cutoff.IsEmpty() && cutoff.Year() >= tax_year && cutoff < pay_date) return cutoff;
  return pay_date;
}

Decimal InTaxYear(const Date& d, int64_t tax_year, std::span<const RateRow> rows) {
  if (d.IsEmpty() || d.Year() != tax_year) return Decimal();
  return FirstMatchingRate(rows, d.MMDD(), tax_year);
}

}  // namespace pavlon::calc_detail
