/*
 * Builds every date through FromChrono, which keeps only chrono dates that are ok() and fall in
 * years 1..9999 and gives the empty date for anything else. FromText checks the slash positions
 * and digit runs, and FromYmd range-checks the numbers before building the chrono value. Each
 * accessor returns 0 (or "" for Text) for the empty date. Comparisons treat the empty date as
 * equal only to itself and below every real date.
 */
#include "calc/date.h"

namespace pavlon {

namespace {

using namespace std::chrono;

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

bool InTextRange(const year_month_day& ymd) {
  return ymd.ok() && int(ymd.year()) >= kFirstYear && int(ymd.year()) <= kLastYear;
}

// Value of text[pos, pos+len) when it is all digits, else -1.
int DigitsAt(std::string_view text, size_t pos, size_t len) {
  int value = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

void AppendDigits(std::string& out, int value, int width) {
  // Four characters suffice because Year() is at most 9999.
  char buf[4];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = char('0' + value % 10);
    value /= 10;
  }
  out.append(buf, width);
}

}  // namespace

Date Date::FromYmd(int y, int m, int d) {
  // These bounds only screen the fields; a day past the month's end, such as 02/30/2024, passes
  // here and is turned into the empty date by ok() in FromChrono.
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < kFirstYear || y > kLastYear) return Date();
  return FromChrono(year{y} / month{unsigned(m)} / day{unsigned(d)});
}

Date Date::FromChrono(year_month_day ymd) { return InTextRange(ymd) ? Date(ymd) : Date(); }

Date Date::FromText(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return Date();
  const int m = DigitsAt(text, 0, 2);
  const int d = DigitsAt(text, 3, 2);
  const int y = DigitsAt(text, 6, 4);
  if (m < 0 || d < 0 || y < 0) return Date();
  return FromYmd(y, m, d);
}

int Date::Year() const { return IsEmpty() ? 0 : int(ymd_.year()); }
int Date::Month() const { return IsEmpty() ? 0 : int(unsigned(ymd_.month())); }
int Date::Day() const { return IsEmpty() ? 0 : int(unsigned(ymd_.day())); }

int Date::Weekday() const {
  if (IsEmpty()) return 0;
  // c_encoding counts Sunday as 0, so adding 1 gives 1..7.
  return int(weekday(sys_days(ymd_)).c_encoding()) + 1;  // c_encoding: Sunday = 0
}

int Date::DaysInMonth() const {
  if (IsEmpty()) return 0;
  return int(unsigned((ymd_.year() / ymd_.month() / last).day()));
}

Date Date::AddDays(int n) const {
  if (IsEmpty()) return Date();
  // A result outside years 1..9999 becomes empty through FromChrono.
  return FromChrono(year_month_day(sys_days(ymd_) + days(n)));
}

std::string Date::Text() const {
  std::string out;
  if (IsEmpty()) return out;
  out.reserve(10);
  AppendDigits(out, Month(), 2);
  out += '/';
  AppendDigits(out, Day(), 2);
  out += '/';
  AppendDigits(out, Year(), 4);
  return out;
}

bool operator==(const Date& a, const Date& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
  return a.ymd_ == b.ymd_;
}

std::strong_ordering operator<=>(const Date& a, const Date& b) {
  // Compares "is non-empty" flags, 0 or 1: an empty date against a real date gives 0 <=> 1, which
  // is less, and two empty dates are equal.
  if (a.IsEmpty() || b.IsEmpty()) return !a.IsEmpty() <=> !b.IsEmpty();
  return a.ymd_ <=> b.ymd_;
}

}  // namespace pavlon
