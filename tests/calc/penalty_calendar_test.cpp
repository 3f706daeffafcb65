/*
 * Tests the three penalty-calendar functions: GetCurrPenDate, which gives the last day of the
 * penalty period that a payment date falls in; GetNextPenDate, which gives the end of the period
 * after that; and GetTaxDueDate, which gives the first deadline of a tax year. Each CalendarCase
 * row is turned into a call by parsing the payment date with Date::FromText and passing the other
 * texts unchanged. The result is compared through Text(). The rows are grouped by code family.
 * Throughout, a deadline that falls on a Saturday or Sunday moves to the Monday after it, and a
 * payment made on that Monday still belongs to the period that ends that day.
 */
#include <gtest/gtest.h>

#include "calc/penalty_calendar.h"

namespace pavlon {
namespace {

// Weekdays in the comments were checked against a calendar.
struct CalendarCase {
  // Printed by the operator<< below, so a failing row is named by this text and not by its raw
  // bytes.
  const char* why;
  // Read with Date::FromText in month/day/year form; the empty text gives the empty date, which
  // the NoRule rows expect to produce no period.
  const char* payDate;
  // Passed as text. When the payment is earlier, later or in the same year as this value, a
  // different rule is chosen. A value that is not a number still gives a date (02/15/2023 for T1
  // in the NoRule rows).
  const char* taxYear;
  // Matched exactly, so "C1 " with a trailing space falls to no rule and yields the empty date.
  const char* code;
  // Only S1 rows fill this. District 573001 gives Oct 6 in 1999 and nothing in 2005, and 573401
  // gives Nov 3 in 2003, while other districts follow the Sep/Oct/Nov month ends.
  const char* school;
  // In the T1 rows, "N" starts the schedule on Mar 15. "Y" and the empty flag give February
  // periods instead, such as Feb 20 2024 ending on Feb 29.
  const char* scheduleFlag;
  // Only V3 rows set this. With "Y" the first deadline is in early August (Aug 1 2020 a Saturday
  // gives Aug 3), and with "N" it is in early July.
  const char* augustDue;
  const char* expected;  // "" for the empty date
};

// Lets gtest show the why text when it prints a failing parameter.
std::ostream& operator<<(std::ostream& os, const CalendarCase& c) { return os << c.why; }

// Carries no state; each row is a separate test instance.
class GetCurrPenDateTest : public testing::TestWithParam<CalendarCase> {};

// Each row is checked independently; there is no order between rows.
TEST_P(GetCurrPenDateTest, EndsThePeriodOnTheExpectedDay) {
  const CalendarCase& c = GetParam();
  // Trace of "C1 Oct 1 2023": Sep 30 is a Saturday, so September's deadline moves to Monday Oct 2.
  // Oct 1 and Oct 2 therefore still get Oct 2, and from Oct 3 the period is October's, ending Oct
  // 31.
  EXPECT_EQ(GetCurrPenDate(Date::FromText(c.payDate), c.taxYear, c.code, c.school, c.scheduleFlag, c.augustDue).Text(),
            c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MonthEndCodes, GetCurrPenDateTest, testing::Values(
    CalendarCase{"C1 Jan 3, Jan 31 a Saturday: Monday Feb 2", "01/03/2026", "2026", "C1", "", "", "", "02/02/2026"},
    CalendarCase{"C1 in the year before: Jan 31 of the tax year", "12/15/2022", "2023", "C1", "", "", "", "01/31/2023"},
    CalendarCase{"C2 in the year before, Jan 31 a Sunday: Feb 1", "12/15/2020", "2021", "C2", "", "", "", "02/01/2021"},
    CalendarCase{"FE in the year before, Jan 31 a Saturday: Feb 2", "06/30/2025", "2026", "FE", "", "", "", "02/02/2026"},
    CalendarCase{"Y1 Monday May 1 after Sunday Apr 30: itself", "05/01/2023", "2023", "Y1", "", "", "", "05/01/2023"},
    CalendarCase{"C1 Sunday Oct 1 after Saturday Sep 30: Monday Oct 2", "10/01/2023", "2023", "C1", "", "", "", "10/02/2023"},
    CalendarCase{"C1 Monday Oct 2 after Saturday Sep 30: itself", "10/02/2023", "2023", "C1", "", "", "", "10/02/2023"},
    CalendarCase{"C1 Tuesday Oct 3: Oct 31", "10/03/2023", "2023", "C1", "", "", "", "10/31/2023"},
    CalendarCase{"N1 Sep 30 a Saturday: Monday Oct 2", "09/15/2023", "2023", "N1", "", "", "", "10/02/2023"},
    CalendarCase{"Y2 Apr 30 a Sunday: Monday May 1", "04/10/2023", "2023", "Y2", "", "", "", "05/01/2023"},
    CalendarCase{"C1 in a later year: that month's end", "03/10/2023", "2022", "C1", "", "", "", "03/31/2023"},
    CalendarCase{"C2 Dec 31 a Saturday: Monday Jan 2 of the next year", "12/20/2022", "2022", "C2", "", "", "", "01/02/2023"},
    CalendarCase{"C1 leap Feb 1 a Sunday: Monday Feb 2", "02/01/2032", "2032", "C1", "", "", "", "02/02/2032"},
    CalendarCase{"C1 leap Feb 2 a Monday after Sunday Feb 1: itself", "02/02/2032", "2032", "C1", "", "", "", "02/02/2032"},
    CalendarCase{"C1 leap Feb 3: Feb 29 a Sunday moves to Mar 1", "02/03/2032", "2032", "C1", "", "", "", "03/01/2032"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(VillageCodes, GetCurrPenDateTest, testing::Values(
    CalendarCase{"V1 Jul 2, Jul 1 a Sunday: Monday Jul 2", "07/02/2018", "2018", "V1", "", "", "", "07/02/2018"},
    CalendarCase{"V1 Jul 4: end of July (a Tuesday)", "07/04/2018", "2018", "V1", "", "", "", "07/31/2018"},
    CalendarCase{"V2 Jul 4: Jul 31 a Sunday moves to Monday Aug 1", "07/04/2022", "2022", "V2", "", "", "", "08/01/2022"},
    CalendarCase{"V1 before July, Jul 1 a Monday: Jul 1", "06/15/2024", "2024", "V1", "", "", "", "07/01/2024"},
    CalendarCase{"V2 Jul 3 a Monday: Jul 3", "07/03/2023", "2023", "V2", "", "", "", "07/03/2023"},
    CalendarCase{"V2 the day after: Jul 31 (a Monday)", "07/04/2023", "2023", "V2", "", "", "", "07/31/2023"},
    CalendarCase{"V1 Jul 1 a Friday: Jul 1", "07/01/2022", "2022", "V1", "", "", "", "07/01/2022"},
    CalendarCase{"V1 Jul 2 (Saturday): month end, Jul 31 a Sunday", "07/02/2022", "2022", "V1", "", "", "", "08/01/2022"},
    CalendarCase{"V1 in the year before, Jul 3 a Monday: Jul 3 of the tax year", "12/01/2022", "2023", "V1", "", "", "", "07/03/2023"},
    CalendarCase{"V3 flag N, Jul 4, Jul 3 a Monday: Jul 5", "07/04/2023", "2023", "V3", "", "", "N", "07/05/2023"},
    CalendarCase{"V3 flag N, Jul 6: end of July", "07/06/2023", "2023", "V3", "", "", "N", "07/31/2023"},
    CalendarCase{"V3 flag Y, Aug 1 a Saturday: Aug 3", "08/03/2020", "2020", "V3", "", "", "Y", "08/03/2020"},
    CalendarCase{"V3 flag Y, Aug 4: Aug 31 (a Monday)", "08/04/2020", "2020", "V3", "", "", "Y", "08/31/2020"},
    CalendarCase{"V3 flag Y, Aug 1 a Sunday: Aug 2", "08/02/2021", "2021", "V3", "", "", "Y", "08/02/2021"},
    CalendarCase{"V3 flag Y, July: Aug 3 (Aug 1 a Saturday)", "07/20/2020", "2020", "V3", "", "", "Y", "08/03/2020"},
    CalendarCase{"V3 flag N, July after Jul 2: Jul 31", "07/20/2020", "2020", "V3", "", "", "N", "07/31/2020"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(SchoolCodes, GetCurrPenDateTest, testing::Values(
    CalendarCase{"S1 district 573001 Oct 1 1999: Oct 6 1999", "10/01/1999", "1999", "S1", "573001", "", "", "10/06/1999"},
    CalendarCase{"S1 district 573001 in 2005: empty", "10/01/2005", "2005", "S1", "573001", "", "", ""},
    CalendarCase{"S1 district 573401 Oct 3 2003: Oct 3", "10/03/2003", "2003", "S1", "573401", "", "", "10/03/2003"},
    CalendarCase{"S1 district 573401 Oct 4 2003: Nov 3", "10/04/2003", "2003", "S1", "573401", "", "", "11/03/2003"},
    CalendarCase{"S1 district 573401 after Nov 3 2003: empty", "11/04/2003", "2003", "S1", "573401", "", "", ""},
    CalendarCase{"S1 September: Sep 30 even on a Saturday", "09/15/2023", "2023", "S1", "570101", "", "", "09/30/2023"},
    CalendarCase{"S1 Oct 2, Oct 1 a Sunday: Oct 2", "10/02/2023", "2023", "S1", "570101", "", "", "10/02/2023"},
    CalendarCase{"S1 Oct 3: Oct 31", "10/03/2023", "2023", "S1", "570101", "", "", "10/31/2023"},
    CalendarCase{"S1 November: Nov 30", "11/15/2023", "2023", "S1", "570101", "", "", "11/30/2023"},
    CalendarCase{"S1 December: empty", "12/05/2023", "2023", "S1", "570101", "", "", ""},
    CalendarCase{"S1 the year before the tax year: empty", "10/15/2023", "2024", "S1", "570101", "", "", ""},
    CalendarCase{"S2 Oct 16, Oct 15 a Sunday: Oct 16", "10/16/2023", "2023", "S2", "", "", "", "10/16/2023"},
    CalendarCase{"S5 Oct 17: Oct 31", "10/17/2023", "2023", "S5", "", "", "", "10/31/2023"},
    CalendarCase{"S2 Nov 1: Nov 15", "11/01/2023", "2023", "S2", "", "", "", "11/15/2023"},
    CalendarCase{"S2 Nov 16: empty", "11/16/2023", "2023", "S2", "", "", "", ""},
    CalendarCase{"S2 the year after the tax year: empty", "03/01/2024", "2023", "S2", "", "", "", ""},
    CalendarCase{"S2 Oct 31 a Saturday: Nov 2", "10/20/2020", "2020", "S2", "", "", "", "11/02/2020"},
    CalendarCase{"S3 Oct 17: Nov 15 (no Oct 31 deadline)", "10/17/2023", "2023", "S3", "", "", "", "11/15/2023"},
    CalendarCase{"S3 Nov 15 a Sunday: Nov 16", "11/16/2020", "2020", "S3", "", "", "", "11/16/2020"},
    CalendarCase{"C3 December of the tax year: Dec 31, a Sunday", "12/10/2023", "2023", "C3", "", "", "", "12/31/2023"},
    CalendarCase{"SH Oct 31 a Saturday: Nov 2", "10/20/2020", "2020", "SH", "", "", "", "11/02/2020"},
    CalendarCase{"S4 Nov 30 a Monday: Nov 30", "11/25/2020", "2020", "S4", "", "", "", "11/30/2020"},
    CalendarCase{"S4 Oct 16, Oct 15 a Sunday: Oct 16", "10/16/2023", "2023", "S4", "", "", "", "10/16/2023"},
    CalendarCase{"C3 outside the tax year: month end", "01/10/2023", "2022", "C3", "", "", "", "01/31/2023"},
    CalendarCase{"SH outside the tax year: empty", "01/10/2023", "2022", "SH", "", "", "", ""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(TownAndCountyCodes, GetCurrPenDateTest, testing::Values(
    CalendarCase{"T1 March start, Mar 15 a Sunday: Mar 16", "01/03/2026", "2026", "T1", "", "N", "", "03/16/2026"},
    CalendarCase{"T1 March start, Mar 15 a Saturday: Mar 17", "01/03/2025", "2025", "T1", "", "N", "", "03/17/2025"},
    CalendarCase{"T1 December: empty", "12/03/2025", "2025", "T1", "", "N", "", ""},
    CalendarCase{"T1 Feb 20 in a leap year: Feb 29", "02/20/2024", "2024", "T1", "", "Y", "", "02/29/2024"},
    CalendarCase{"T1 Feb 20 in a common year: Feb 28", "02/20/2023", "2023", "T1", "", "", "", "02/28/2023"},
    CalendarCase{"T1 Feb 29 a Saturday: Mar 2", "02/20/2020", "2020", "T1", "", "Y", "", "03/02/2020"},
    CalendarCase{"CO May 31 a Monday: Jun 1", "05/10/2021", "2021", "CO", "", "N", "", "06/01/2021"},
    CalendarCase{"CO Jun 1 a Monday: Jun 2", "05/10/2026", "2026", "CO", "", "N", "", "06/02/2026"},
    CalendarCase{"T2 Nov 2, Nov 1 a Sunday: Nov 2", "11/02/2020", "2020", "T2", "", "", "", "11/02/2020"},
    CalendarCase{"T2 Sep 1, Aug 31 a Sunday: Sep 1", "09/01/2025", "2025", "T2", "", "", "", "09/01/2025"},
    CalendarCase{"CO before the tax year, Feb 15 a Sunday: Feb 17", "12/01/2025", "2026", "CO", "", "N", "", "02/17/2026"},
    CalendarCase{"T1 before the tax year, Feb 16 a Sunday: Feb 18", "12/01/2024", "2025", "T1", "", "", "", "02/18/2025"},
    CalendarCase{"T2 before the tax year, a Wednesday: Feb 15", "12/01/2022", "2023", "T2", "", "", "", "02/15/2023"},
    CalendarCase{"T1 February start, Feb 15 a Monday: Feb 16", "02/10/2021", "2021", "T1", "", "Y", "", "02/16/2021"},
    CalendarCase{"T1 Feb 17: Feb 28 a Sunday moves to Mar 1", "02/17/2021", "2021", "T1", "", "Y", "", "03/01/2021"},
    CalendarCase{"CO in a later year: that year's schedule", "03/20/2024", "2023", "CO", "", "N", "", "04/30/2024"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(NoRule, GetCurrPenDateTest, testing::Values(
    CalendarCase{"unlisted code", "01/03/2023", "2023", "XX", "", "", "", ""},
    CalendarCase{"codes match only exactly", "01/03/2023", "2023", "C1 ", "", "", "", ""},
    CalendarCase{"the empty date", "", "2023", "C1", "", "", "", ""},
    CalendarCase{"a tax year that is no number, before it", "01/03/2023", "junk", "T1", "", "", "", "02/15/2023"}));
// clang-format on

TEST(GetNextPenDateTest, GivesTheEndOfTheFollowingPeriod) {
  // Has only three inputs because GetNextPenDate takes no school or flag arguments.
  struct Case {
    const char* payDate;
    const char* taxYear;
    const char* code;
    const char* expected;
  };
  // Trace of the first row: for T1 on Jan 3 2023, the current period ends Feb 15, so the following
  // period ends Feb 28. The last row's Dec 3 has no current period, so there is no next one
  // either.
  for (const Case& c : {Case{"01/03/2023", "2023", "T1", "02/28/2023"},  // after Feb 15
                        Case{"11/02/2020", "2020", "T2", "11/30/2020"},  // after the moved Oct 31
                        Case{"01/03/2026", "2026", "C1", "03/02/2026"},  // after Feb 2; Feb 28 a Saturday
                        Case{"12/03/2025", "2025", "T1", ""}}) {         // no current period
    // The code is streamed because these rows are looped inside one test, not instantiated, so a
    // failure would not otherwise say which row it was.
    EXPECT_EQ(GetNextPenDate(Date::FromText(c.payDate), c.taxYear, c.code).Text(), c.expected) << c.code;
  }
}

TEST(GetTaxDueDateTest, GivesTheFirstDeadlineOfTheTaxYear) {
  // Holds no date, because every row shares the same payment date.
  struct Case {
    const char* taxYear;
    const char* code;
    const char* expected;
  };
  // Lies years before every tax year in the rows, and the expected dates follow the tax year and
  // code alone. This shows the date argument does not decide them.
  const Date unread = Date::FromText("07/04/1999");
  // The code is read from characters 5-6 when it is longer. For example, "XXXXT1" is taken as T1
  // and gets a March 15 start shifted to Mar 16, while "ABC" has nothing there and gives the empty
  // date.
  for (const Case& c : {Case{"2026", "C1", "02/02/2026"},      // Jan 31 a Saturday
                        Case{"2026", "Y1", "02/02/2026"},      // as of Jan 3
                        Case{"2026", "T1", "02/17/2026"},      // February start; Feb 15 a Sunday
                        Case{"2026", "XXXXT1", "03/16/2026"},  // characters 5-6, March start
                        Case{"2023", "SH", "10/16/2023"},      // Oct 15 a Sunday
                        Case{"2023", "ABC", ""},               // nothing in characters 5-6
                        Case{"", "C1", ""}}) {                 // tax year 0 is no year
    // Code and year are both printed, since two rows share code C1 and two share year 2026.
    EXPECT_EQ(GetTaxDueDate(unread, c.taxYear, c.code).Text(), c.expected) << c.code << " " << c.taxYear;
  }
}

}  // namespace
}  // namespace pavlon
