#pragma once

#include <chrono>
#include <compare>
#include <string>
#include <string_view>

namespace pavlon {

// A calendar date with an explicit empty value ("no date").
//
// Valid dates are those of the proleptic Gregorian calendar in the years 1 to
// 9999, the years that the four-digit text form "mm/dd/yyyy" can carry (year
// 0000 is no date). The empty date orders before every date and prints as "".
class Date {
 public:
  Date() = default;  // the empty date

  // Empty when year/month/day is not a valid calendar date in years 1..9999.
  [[nodiscard]] static Date FromYmd(int year, int month, int day);
  // Reads "mm/dd/yyyy" by position: month in characters 1-2, day in 4-5, year
  // in 7-10. Anything that is not exactly that form of a valid date gives the
  // empty date.
  [[nodiscard]] static Date FromText(std::string_view mmddyyyy);
  [[nodiscard]] static Date FromChrono(std::chrono::year_month_day ymd);

  [[nodiscard]] bool IsEmpty() const { return !ymd_.ok(); }
  [[nodiscard]] int Year() const;                                   // 0 for the empty date
  [[nodiscard]] int Month() const;                                  // 0 for the empty date
  [[nodiscard]] int Day() const;                                    // 0 for the empty date
  [[nodiscard]] int Weekday() const;                                // 1 = Sunday ... 7 = Saturday; 0 for the empty date
  [[nodiscard]] int MMDD() const { return Month() * 100 + Day(); }  // March 15 gives 315
  [[nodiscard]] int DaysInMonth() const;                            // 0 for the empty date
  // n days later (earlier when negative); empty when empty or out of range.
  [[nodiscard]] Date AddDays(int n) const;
  [[nodiscard]] std::string Text() const;  // "mm/dd/yyyy"; "" for the empty date

  [[nodiscard]] std::chrono::year_month_day Chrono() const { return ymd_; }

  friend bool operator==(const Date& a, const Date& b);
  friend std::strong_ordering operator<=>(const Date& a, const Date& b);

 private:
  explicit Date(std::chrono::year_month_day ymd) : ymd_(ymd) {}
  // Month 0 is never ok(), so this default is the empty date.
  std::chrono::year_month_day ymd_{std::chrono::year{0}, std::chrono::month{0}, std::chrono::day{0}};
};

}  // namespace pavlon
