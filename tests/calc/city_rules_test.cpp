/*
 * Checks the city rate rules against tables of payment dates and tax years, each row naming the
 * rule to run and the rate it should give. Evaluate sends "1st" and "2nd" to their own functions
 * and passes any other rule text to City_Sch_Pen as its selector. One parameterized test compares
 * the result's plain text with the row's expected text, and three instantiations cover the first
 * half, the second half and the city school rows.
 */
#include <gtest/gtest.h>

#include "calc/city_rules.h"

namespace pavlon {
namespace {

// One table row: a description, the rule to run, a payment date as MM/DD/YYYY, the tax year as
// text and the expected rate in the shortest plain form. For the first half, each month from
// September of the tax year adds 1.5 %: December 2023 is four months (0.06), and January 2025 on a
// 2023 bill is 17 months (0.255). For the second half, counting starts in February of the next
// year, so Dec 15 2023 on a 2022 bill is eleven months (0.165).
struct CityCase {
  const char* why;
  const char* rule;  // "1st", "2nd" or the City_Sch_Pen selector
  const char* date;
  // Rows with "" or "junk" here expect 0, the same as a tax year of 0.
  const char* taxYear;
  const char* expected;
};

// gtest prints a parameter with this operator, so a failing row is named by its description.
std::ostream& operator<<(std::ostream& os, const CityCase& c) { return os << c.why; }

// Both date and tax year stay as text, so each rule does its own parsing, and bad input such as
// 09/31/2023 must come back as 0.
Decimal Evaluate(const CityCase& c) {
  const std::string_view rule = c.rule;
  if (rule == "1st") return City_1st_Pen(c.date, c.taxYear);
  if (rule == "2nd") return City_2nd_Pen(c.date, c.taxYear);
  // Any rule text that is not "1st" or "2nd" ends up here: "I", "P" and "F" pick interest, penalty
  // and the further charge, and the "X" row shows that an unknown selector gives the further
  // charge.
  return City_Sch_Pen(c.date, c.taxYear, c.rule);
}

class CityRuleTest : public testing::TestWithParam<CityCase> {};

// The expected strings are in ToPlain form, so a rate of 0.0750 must be written "0.075" and zero
// must be written "0".
TEST_P(CityRuleTest, GivesTheRateForTheMonthsOwed) {
  const CityCase& c = GetParam();
  EXPECT_EQ(Evaluate(c).ToPlain(), c.expected);
}

// Weekdays in the descriptions were checked against a calendar.
// clang-format off
INSTANTIATE_TEST_SUITE_P(FirstHalf, CityRuleTest, testing::Values(
    CityCase{"2023 Aug 31", "1st", "08/31/2023", "2023", "0"},
    CityCase{"2023 Sep 1", "1st", "09/01/2023", "2023", "0.015"},
    CityCase{"2024 Monday Sep 2 after Sunday Sep 1 counts as August", "1st", "09/02/2024", "2024", "0"},
    CityCase{"2024 Sunday Sep 1 gets no grace", "1st", "09/01/2024", "2024", "0.015"},
    CityCase{"2023 December: four months", "1st", "12/15/2023", "2023", "0.06"},
    CityCase{"January of the next year: five months", "1st", "01/15/2024", "2023", "0.075"},
    CityCase{"a year and more later: 18 % a year", "1st", "01/15/2025", "2023", "0.255"},
    CityCase{"tax year 1994 paid in March 1996", "1st", "03/15/1996", "1994", "0.2"},
    CityCase{"the year before the tax year", "1st", "10/15/2022", "2023", "0"},
    CityCase{"tax year 0 is not settled", "1st", "09/01/2023", "", "0"},
    CityCase{"invalid date", "1st", "09/31/2023", "2023", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(SecondHalf, CityRuleTest, testing::Values(
    CityCase{"2022 bill, Jan 31 2023", "2nd", "01/31/2023", "2022", "0"},
    CityCase{"2022 bill, Feb 1 2023", "2nd", "02/01/2023", "2022", "0.015"},
    CityCase{"2022 bill, Dec 15 2023", "2nd", "12/15/2023", "2022", "0.165"},
    CityCase{"2022 bill, Jan 15 2024", "2nd", "01/15/2024", "2022", "0.18"},
    CityCase{"2020 bill, Monday Mar 1 2021 counts as February", "2nd", "03/01/2021", "2020", "0.015"},
    CityCase{"2020 bill, Mar 2 2021", "2nd", "03/02/2021", "2020", "0.03"},
    CityCase{"paid in the tax year", "2nd", "12/15/2022", "2022", "0"},
    CityCase{"tax year 0 is not settled", "2nd", "02/01/2023", "junk", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(CitySchool, CityRuleTest, testing::Values(
    CityCase{"2023 Oct 16, Oct 15 a Sunday: interest 0", "I", "10/16/2023", "2023", "0"},
    CityCase{"2023 Oct 17: interest 7.5 %", "I", "10/17/2023", "2023", "0.075"},
    CityCase{"2022 Sunday Oct 16, Oct 15 a Saturday: interest 7.5 %", "I", "10/16/2022", "2022", "0.075"},
    CityCase{"2022 Monday Oct 17, Oct 15 a Saturday: interest 0", "I", "10/17/2022", "2022", "0"},
    CityCase{"2025 Monday Dec 1: interest 9 %", "I", "12/01/2025", "2025", "0.09"},
    CityCase{"2025 Monday Dec 1: no penalty", "P", "12/01/2025", "2025", "0"},
    CityCase{"2025 Dec 2: interest 10.5 %", "I", "12/02/2025", "2025", "0.105"},
    CityCase{"2025 Dec 2: penalty 5 %", "P", "12/02/2025", "2025", "0.05"},
    CityCase{"January of the next year: interest 12 %", "I", "01/15/2026", "2025", "0.12"},
    CityCase{"January of the next year: penalty 5 %", "P", "01/15/2026", "2025", "0.05"},
    CityCase{"from 1998 there is no further charge", "F", "01/15/2026", "2025", "0"},
    CityCase{"before the tax year, from Oct 16 on: no row", "I", "11/15/2024", "2025", "0"},
    CityCase{"1995 bill, December: further charge 1 %", "F", "12/20/1995", "1995", "0.01"},
    CityCase{"1995 bill, December: penalty 5 %", "P", "12/20/1995", "1995", "0.05"},
    CityCase{"1995 bill, January 1996: further charge 2 %", "F", "01/15/1996", "1995", "0.02"},
    CityCase{"1995 bill, June 1998: 1.5 % a month after 25", "F", "06/15/1998", "1995", "0.34"},
    CityCase{"1990 bill, June 1997: 1.5 % a month after 62", "F", "06/15/1997", "1990", "0.875"},
    CityCase{"1995 bill, Nov 16, Nov 15 a Wednesday: interest 2 %", "I", "11/16/1995", "1995", "0.02"},
    CityCase{"any other selector gives the further charge", "X", "12/20/1995", "1995", "0.01"},
    CityCase{"tax year 0 is not settled", "I", "01/15/2026", "", "0"}));
// clang-format on

}  // namespace
}  // namespace pavlon
