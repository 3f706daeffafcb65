/*
 * Checks the interest and fixed-charge functions for each tax code against tables of payment
 * dates. CalcInt takes an amount, a credit, the payment date, a town code, the tax year text, the
 * tax code and an optional cut-off date, and the test compares the result rounded to cents.
 * CalcInt5, CalcInt6 and CalcInt7 run through small adapter functions stored in each row, so one
 * test covers all three. A last table checks the raw rate functions by date and tax year.
 */
#include <gtest/gtest.h>

#include "calc/interest.h"

namespace pavlon {
namespace {

// Every call gets this same town code, so the tables vary only by tax code, date and tax year.
constexpr const char* kOtherTown = "010101";

// value() throws on bad text, so a typo in a row fails that row instead of being read as zero.
Decimal Dec(const char* text) { return Decimal::Parse(text).value(); }

// The rate applies to the amount minus the credit, as the last rounding row shows: an amount of 0
// with a credit of 689.00 gives a negative result. For CO, each month costs 1.6125 on a base of
// 100 (see the comment above the first table). May 15 is one month (1.61), January of the next
// year is nine months (14.5125, so 14.51), and a Monday Jan 1 counts as December, which is eight
// months (12.90).
struct InterestCase {
  const char* why;
  const char* amount;
  const char* credit;
  const char* payDate;
  const char* taxYear;
  const char* code;
  // An empty cut-off is the empty date. A cut-off inside the tax year replaces the payment date,
  // so 05/15/2023 gives one month instead of the three from May to July (4.84). A cut-off in an
  // earlier year is ignored.
  const char* cutoff;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const InterestCase& c) { return os << c.why; }

class CalcIntTest : public testing::TestWithParam<InterestCase> {};

// Only the rounded two-place text is compared, so the FinalRounding rows check the rounding path
// as well as the rate.
TEST_P(CalcIntTest, ChargesTheMonthsOwed) {
  const InterestCase& c = GetParam();
  // Dates are parsed here, so an empty or invalid payment date reaches CalcInt as the empty date,
  // and the "empty payment date" row expects 0.00.
  const Decimal interest = CalcInt(Dec(c.amount), Dec(c.credit), Date::FromText(c.payDate), kOtherTown, c.taxYear,
                                   c.code, Date::FromText(c.cutoff));
  EXPECT_EQ(interest.ToFixed(2), c.expected);
}

// Weekdays in the descriptions were checked against a calendar. With a base
// of 100.00 and a town-and-county penalty of 7.50, each month costs 1.6125.
// clang-format off
INSTANTIATE_TEST_SUITE_P(TownAndCounty, CalcIntTest, testing::Values(
    InterestCase{"CO through April: nothing", "100", "0", "04/28/2023", "2023", "CO", "", "0.00"},
    InterestCase{"CO May 15: one month on base plus penalty", "100", "0", "05/15/2023", "2023", "CO", "", "1.61"},
    InterestCase{"T1 Monday May 1 is a grace day: nothing", "100", "0", "05/01/2023", "2023", "T1", "", "0.00"},
    InterestCase{"T1 Tuesday Jun 1 after the holiday: one month", "100", "0", "06/01/2021", "2021", "T1", "", "1.61"},
    InterestCase{"T1 Jun 2: two months, 3.225", "100", "0", "06/02/2021", "2021", "T1", "", "3.23"},
    InterestCase{"T2 January of the next year: 9 months, no penalty", "100", "0", "01/15/2024", "2023", "T2", "",
                 "13.50"},
    InterestCase{"CO January of the next year: 9 months on 107.50", "100", "0", "01/15/2024", "2023", "CO", "",
                 "14.51"},
    InterestCase{"CO Monday Jan 1 of the next year counts as December", "100", "0", "01/01/2024", "2023", "CO", "",
                 "12.90"},
    InterestCase{"CO before the tax year: nothing", "100", "0", "12/15/2022", "2023", "CO", "", "0.00"},
    InterestCase{"an earlier cut-off in the tax year sets the date", "100", "0", "07/15/2023", "2023", "CO",
                 "05/15/2023", "1.61"},
    InterestCase{"a cut-off in an earlier year is ignored", "100", "0", "07/15/2023", "2023", "CO", "05/15/2022",
                 "4.84"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(SchoolAndCity, CalcIntTest, testing::Values(
    InterestCase{"SH Nov 1, Oct 31 a Sunday: nothing", "100", "0", "11/01/2021", "2021", "SH", "", "0.00"},
    InterestCase{"SH Nov 15: 1.5 %", "100", "0", "11/15/2021", "2021", "SH", "", "1.50"},
    InterestCase{"SH Dec 10: 3 %", "100", "0", "12/10/2021", "2021", "SH", "", "3.00"},
    InterestCase{"SH another year: nothing", "100", "0", "01/10/2022", "2021", "SH", "", "0.00"},
    InterestCase{"S4 any December date: 1 %", "100", "0", "12/10/2021", "2021", "S4", "", "1.00"},
    InterestCase{"S4 Dec 31: 1 %", "100", "0", "12/31/2021", "2021", "S4", "", "1.00"},
    InterestCase{"C3 Dec 2: 10.5 %", "100", "0", "12/02/2025", "2025", "C3", "", "10.50"},
    InterestCase{"S1 has no interest", "100", "0", "12/10/2021", "2021", "S1", "", "0.00"},
    InterestCase{"V1 has no interest", "100", "0", "12/10/2021", "2021", "V1", "", "0.00"},
    InterestCase{"FE has no interest", "100", "0", "12/10/2021", "2021", "FE", "", "0.00"},
    InterestCase{"codes match only exactly", "100", "0", "12/10/2021", "2021", "SH ", "", "0.00"},
    InterestCase{"empty payment date", "100", "0", "", "2021", "SH", "", "0.00"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(YatesCounty, CalcIntTest, testing::Values(
    InterestCase{"Y1 Jan 3 of the tax year: nothing", "100", "0", "01/03/2023", "2023", "Y1", "", "0.00"},
    InterestCase{"Y1 Mar 15: 2 % of the base, no penalty yet", "100", "0", "03/15/2023", "2023", "Y1", "", "2.00"},
    InterestCase{"Y2 May 15: 4 % of base plus 5 % penalty", "100", "0", "05/15/2023", "2023", "Y2", "", "4.20"},
    InterestCase{"N1 Monday Feb 1 counts as January: nothing", "100", "0", "02/01/2021", "2021", "N1", "", "0.00"},
    InterestCase{"Y1 before the tax year: nothing", "100", "0", "12/15/2022", "2023", "Y1", "", "0.00"}));
// clang-format on

// The rounding first writes four decimals, then adds a half cent when the
// third decimal is 5 or more, then rounds to cents.
// clang-format off
INSTANTIATE_TEST_SUITE_P(FinalRounding, CalcIntTest, testing::Values(
    InterestCase{"10.3350 gives 10.34 (1 % of 1033.50)", "1033.50", "0", "02/15/2023", "2023", "Y1", "", "10.34"},
    InterestCase{"10.3349 gives 10.33 (1 % of 1033.49)", "1033.49", "0", "02/15/2023", "2023", "Y1", "", "10.33"},
    InterestCase{"10.32495 is 10.3250 at four places, so 10.33", "688.33", "0", "11/15/2021", "2021", "SH", "",
                 "10.33"},
    InterestCase{"0.00495 is 0.0050 at four places, so 0.01", "0.33", "0", "11/15/2021", "2021", "SH", "", "0.01"},
    InterestCase{"a negative -10.3350 gains the half cent: -10.33", "0", "689.00", "11/15/2021", "2021", "SH", "",
                 "-10.33"}));
// clang-format on

struct ChargeCase {
  // Rows for the fixed-charge functions work like InterestCase, but with no credit or cut-off and
  // with a pointer to the adapter that runs the call.
  const char* why;
  // The adapter picks which of CalcInt5, CalcInt6 or CalcInt7 runs, and whether a fixed charge is
  // passed.
  Decimal (*charge)(const ChargeCase&);
  const char* amount;
  const char* payDate;
  const char* taxYear;
  const char* code;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const ChargeCase& c) { return os << c.why; }

Decimal Int5(const ChargeCase& c) {
  // The credit is always zero here, so the charge depends only on the amount, the date and the tax
  // year.
  return CalcInt5(Dec(c.amount), Decimal(), Date::FromText(c.payDate), kOtherTown, c.taxYear, c.code);
}
Decimal Int5Fixed(const ChargeCase& c) {
  // With a fixed charge of 7.25, the rows expect 7.25 back even with an empty payment date, while
  // the plain Int5 row with no date expects 0.00.
  return CalcInt5(Dec(c.amount), Decimal(), Date::FromText(c.payDate), kOtherTown, c.taxYear, c.code, Dec("7.25"));
}
Decimal Int6(const ChargeCase& c) {
  // On a base of 100, Y1 and Y2 expect 150.00 once April 1 of the next year has passed, with a
  // Monday Apr 1 still counted as grace. A zero base or the code N1 gives 0.00.
  return CalcInt6(Dec(c.amount), Decimal(), Date::FromText(c.payDate), kOtherTown, c.taxYear, c.code);
}
Decimal Int7(const ChargeCase& c) {
  // On a base of 100, the expected charge is 5.00 from November of the tax year. A weekend Nov 1
  // moves the first charged day, so Sunday Nov 1 and Monday Nov 2 2020 are still 0.00.
  return CalcInt7(Dec(c.amount), Decimal(), Date::FromText(c.payDate), kOtherTown, c.taxYear, c.code);
}

class FixedChargeTest : public testing::TestWithParam<ChargeCase> {};

// Each row calls its own adapter with itself, and the result is compared after rounding to two
// places.
TEST_P(FixedChargeTest, ChargesByTheBillsAge) {
  const ChargeCase& c = GetParam();
  EXPECT_EQ(c.charge(c).ToFixed(2), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CalcInt5, FixedChargeTest, testing::Values(
    ChargeCase{"Y1 Aug 15 of the tax year", Int5, "50", "08/15/2023", "2023", "Y1", "0.00"},
    ChargeCase{"Y1 Sunday Sep 1 is a grace day", Int5, "50", "09/01/2024", "2024", "Y1", "0.00"},
    ChargeCase{"Y1 Sep 10 of the tax year", Int5, "50", "09/10/2023", "2023", "Y1", "4.00"},
    ChargeCase{"Y1 Jun 15 of the next year", Int5, "50", "06/15/2024", "2023", "Y1", "4.00"},
    ChargeCase{"Y1 Oct 1 of the next year, a Monday grace day", Int5, "50", "10/01/2018", "2017", "Y1", "4.00"},
    ChargeCase{"Y1 Oct 20 of the next year", Int5, "50", "10/20/2024", "2023", "Y1", "15.00"},
    ChargeCase{"Y1 two years on", Int5, "50", "03/01/2026", "2023", "Y1", "15.00"},
    ChargeCase{"Y1 with no base", Int5, "0", "10/20/2024", "2023", "Y1", "0.00"},
    ChargeCase{"Y2 has no such charge", Int5, "50", "10/20/2024", "2023", "Y2", "0.00"},
    ChargeCase{"Y1 with a fixed charge", Int5Fixed, "50", "01/03/2023", "2023", "Y1", "7.25"},
    ChargeCase{"Y1 a fixed charge needs no date", Int5Fixed, "50", "", "2023", "Y1", "7.25"},
    ChargeCase{"Y1 no date, no age charge", Int5, "50", "", "2023", "Y1", "0.00"},
    ChargeCase{"C3 1995 December: 1 % of base plus interest", Int5, "100", "12/20/1995", "1995", "C3", "1.02"},
    ChargeCase{"C3 from 1998: no further charge", Int5, "100", "01/15/2026", "2025", "C3", "0.00"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(CalcInt6, FixedChargeTest, testing::Values(
    ChargeCase{"Y1 March of the next year", Int6, "100", "03/31/2024", "2023", "Y1", "0.00"},
    ChargeCase{"Y1 Monday Apr 1 of the next year is a grace day", Int6, "100", "04/01/2024", "2023", "Y1", "0.00"},
    ChargeCase{"Y1 Apr 2 of the next year", Int6, "100", "04/02/2024", "2023", "Y1", "150.00"},
    ChargeCase{"Y2 two years on", Int6, "100", "01/01/2025", "2023", "Y2", "150.00"},
    ChargeCase{"no base", Int6, "0", "04/02/2024", "2023", "Y1", "0.00"},
    ChargeCase{"other codes", Int6, "100", "04/02/2024", "2023", "N1", "0.00"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(CalcInt7, FixedChargeTest, testing::Values(
    ChargeCase{"Y1 Oct 31 of the tax year", Int7, "100", "10/31/2023", "2023", "Y1", "0.00"},
    ChargeCase{"Y1 Nov 1 of the tax year", Int7, "100", "11/01/2023", "2023", "Y1", "5.00"},
    ChargeCase{"Y1 Sunday Nov 1 is a grace day", Int7, "100", "11/01/2020", "2020", "Y1", "0.00"},
    ChargeCase{"Y2 Monday Nov 2 after Sunday Nov 1 is a grace day", Int7, "100", "11/02/2020", "2020", "Y2", "0.00"},
    ChargeCase{"Y2 Nov 3", Int7, "100", "11/03/2020", "2020", "Y2", "5.00"},
    ChargeCase{"a later year", Int7, "100", "02/03/2021", "2020", "Y1", "5.00"}));
// clang-format on

TEST(InterestRateTest, RatesFollowTheirTables) {
  // The rate functions all take the payment date and the tax year as text and return a plain rate.
  struct Case {
    Decimal (*rate)(std::string_view, std::string_view);
    const char* date;
    const char* taxYear;
    const char* expected;
  };
  // These lambdas capture nothing, so each one converts to the plain function pointer stored in
  // Case::rate.
  const auto townSchool = [](std::string_view d, std::string_view ty) { return Town_Sch_Int(d, ty); };
  const auto hdc1School = [](std::string_view d, std::string_view ty) { return HDC1_Sch_Int(d, ty); };
  const auto yatesCounty = [](std::string_view d, std::string_view ty) { return YatesCoInt(d, ty); };
  // For Town_Sch_Int, 1.5 % starts after Oct 31 and 3 % after Dec 1, with each date moved past a
  // weekend: in 2021 Oct 31 is a Sunday, so Nov 1 is still 0. YatesCoInt expects 0.12 for January
  // of the next year and 0.11 for a Monday Jan 1, which counts as December.
  for (const Case& c : {
           Case{townSchool, "10/31/2021", "2021", "0"},
           Case{townSchool, "11/01/2021", "2021", "0"},  // Oct 31 a Sunday
           Case{townSchool, "11/02/2021", "2021", "0.015"},
           Case{townSchool, "11/02/2020", "2020", "0"},  // Oct 31 a Saturday
           Case{townSchool, "11/03/2020", "2020", "0.015"},
           Case{townSchool, "12/01/2025", "2025", "0.015"},  // a Monday
           Case{townSchool, "12/02/2025", "2025", "0.03"},
           Case{townSchool, "12/02/2024", "2024", "0.015"},  // Dec 1 a Sunday
           Case{townSchool, "12/03/2024", "2024", "0.03"},
           Case{townSchool, "12/15/2024", "2025", "0"},  // before the tax year
           Case{hdc1School, "11/01/2021", "2021", "0"},
           Case{hdc1School, "11/02/2021", "2021", "0.01"},
           Case{hdc1School, "12/01/2024", "2024", "0.01"},
           Case{yatesCounty, "01/03/2023", "2023", "0"},
           Case{yatesCounty, "02/01/2021", "2021", "0"},  // Monday grace day
           Case{yatesCounty, "02/02/2021", "2021", "0.01"},
           Case{yatesCounty, "01/15/2024", "2023", "0.12"},
           Case{yatesCounty, "01/01/2024", "2023", "0.11"},  // Monday grace day: December
           Case{yatesCounty, "12/15/2022", "2023", "0"},
       }) {
    // ToPlain drops trailing zeros, so the expected rates are written as "0.015", not "0.0150".
    EXPECT_EQ(c.rate(c.date, c.taxYear).ToPlain(), c.expected) << c.date << " " << c.taxYear;
  }
}

}  // namespace
}  // namespace pavlon
