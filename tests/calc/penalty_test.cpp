/*
 * Tests CalcPen, which gives the penalty on a bill for a payment date, and IfFirstClass, which
 * answers "Y" or "N" for a municipality code. Each PenaltyCase parses amount and credit as
 * decimals and the payment and cut-off texts as dates, calls CalcPen, and compares the penalty
 * printed to two places. Most rows use a base of 100 so the rate can be read straight from the
 * result. First-class municipalities rise by 1.50 after each shifted deadline, other towns charge
 * 7.50 once past mid-March, and the other codes each apply their own rate.
 */
#include <gtest/gtest.h>

#include "calc/penalty.h"

namespace pavlon {
namespace {

// IfFirstClass answers "Y" for this code, since it begins with 1420, one of its listed prefixes
// (142099 is checked the same way below).
constexpr const char* kFirstClass = "142001";  // a first-class municipality
// IfFirstClass answers "N" for this code, so rows that use it follow the single-step town
// schedule.
constexpr const char* kOtherTown = "010101";

// Every field is text, so each row reads as written. Amounts and dates are parsed inside the test.
struct PenaltyCase {
  const char* why;
  const char* amount;
  // Subtracted from the amount to form the base. No floor is applied: 50 less 150 gives -7.50.
  const char* credit;
  const char* payDate;
  // Decides between the first-class and the other-town schedule, and also changes the V3 rate:
  // 264001 gives 5.50, other codes 6.00.
  const char* swis;
  const char* taxYear;
  const char* code;
  const char* school;
  // A cut-off earlier than the payment and within the tax year replaces the payment date. For
  // example, a payment on Mar 20 2026 with a Feb 20 cut-off pays the February 1.50 instead of
  // 4.50.
  const char* cutoff;
  const char* augustDue;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const PenaltyCase& c) { return os << c.why; }

// A base of 100.00 shows the rate in the penalty: 0.015 gives 1.50.
PenaltyCase Base100(const char* why, const char* payDate, const char* swis, const char* taxYear, const char* code,
                    const char* expected) {
  // Zero credit and empty school, cut-off and August flag mean only the payment date,
  // municipality, year and code decide the result.
  return {why, "100.00", "0", payDate, swis, taxYear, code, "", "", "", expected};
}

class CalcPenTest : public testing::TestWithParam<PenaltyCase> {};

TEST_P(CalcPenTest, ChargesTheRateOfTheCodesRule) {
  const PenaltyCase& c = GetParam();
  // Trace of the C3 row: the base 100 grows to 110.50 with its interest, and 0.05 × 110.50 =
  // 5.525, shown as 5.53.
  const Decimal penalty =
      CalcPen(Decimal::Parse(c.amount).value(), Decimal::Parse(c.credit).value(), Date::FromText(c.payDate), c.swis,
              c.taxYear, c.code, c.school, Decimal(), Date::FromText(c.cutoff), c.augustDue);
  // Two-place text also checks rounding: 333.33 × 0.045 = 14.99985 must print as 15.00.
  EXPECT_EQ(penalty.ToFixed(2), c.expected);
}

// Weekdays in the descriptions were checked against a calendar.
// clang-format off
INSTANTIATE_TEST_SUITE_P(FirstClassSchedule, CalcPenTest, testing::Values(
    Base100("2026 Feb 16, Feb 15 a Sunday", "02/16/2026", kFirstClass, "2026", "CO", "0.00"),
    Base100("2026 Feb 17, Feb 15 a Sunday", "02/17/2026", kFirstClass, "2026", "CO", "0.00"),
    Base100("2026 Feb 18", "02/18/2026", kFirstClass, "2026", "CO", "1.50"),
    Base100("2026 Mar 2, Mar 1 a Sunday", "03/02/2026", kFirstClass, "2026", "CO", "1.50"),
    Base100("2026 Mar 3", "03/03/2026", kFirstClass, "2026", "CO", "3.00"),
    Base100("2026 Mar 16, Mar 15 a Sunday", "03/16/2026", kFirstClass, "2026", "CO", "3.00"),
    Base100("2026 Mar 17", "03/17/2026", kFirstClass, "2026", "CO", "4.50"),
    Base100("2021 Mar 1 a Monday keeps the February rate", "03/01/2021", kFirstClass, "2021", "T1", "1.50"),
    Base100("2021 Mar 2", "03/02/2021", kFirstClass, "2021", "T1", "3.00"),
    Base100("2021 Feb 16, Feb 15 a Monday", "02/16/2021", kFirstClass, "2021", "T2", "0.00"),
    Base100("2021 Feb 17", "02/17/2021", kFirstClass, "2021", "T2", "1.50"),
    Base100("2025 Feb 16, Feb 15 a Saturday", "02/16/2025", kFirstClass, "2025", "CO", "0.00"),
    Base100("2025 Feb 18, Feb 15 a Saturday", "02/18/2025", kFirstClass, "2025", "CO", "0.00"),
    Base100("2025 Feb 19", "02/19/2025", kFirstClass, "2025", "CO", "1.50"),
    Base100("2018 Apr 2, Mar 31 a Saturday", "04/02/2018", kFirstClass, "2018", "CO", "4.50"),
    Base100("2018 Apr 3", "04/03/2018", kFirstClass, "2018", "CO", "6.00"),
    Base100("2018 Apr 16, Apr 15 a Sunday", "04/16/2018", kFirstClass, "2018", "CO", "6.00"),
    Base100("2018 Apr 17", "04/17/2018", kFirstClass, "2018", "CO", "7.50"),
    Base100("January", "01/15/2026", kFirstClass, "2026", "CO", "0.00"),
    Base100("December", "12/01/2026", kFirstClass, "2026", "CO", "0.00"),
    PenaltyCase{"333.33 at 0.045 is 14.99985, rounded up", "333.33", "0", "03/17/2026", kFirstClass, "2026", "CO",
                "", "", "", "15.00"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(OtherTownSchedule, CalcPenTest, testing::Values(
    Base100("2025 Mar 14", "03/14/2025", kOtherTown, "2025", "T1", "0.00"),
    Base100("2025 Mar 17, Mar 15 a Saturday", "03/17/2025", kOtherTown, "2025", "T1", "0.00"),
    Base100("2025 Mar 18", "03/18/2025", kOtherTown, "2025", "T1", "7.50"),
    Base100("2026 Mar 16, Mar 15 a Sunday", "03/16/2026", kOtherTown, "2026", "CO", "0.00"),
    Base100("2026 Mar 17", "03/17/2026", kOtherTown, "2026", "CO", "7.50"),
    Base100("2025 Dec 1", "12/01/2025", kOtherTown, "2025", "T1", "0.00"),
    Base100("T1 paid in a later year", "01/03/2026", kOtherTown, "2025", "T1", "0.00"),
    Base100("CO paid in a later year", "07/15/2027", kOtherTown, "2025", "CO", "7.50"),
    Base100("CO, a tax year that is no number: every year is later", "01/15/2025", kOtherTown, "abc", "CO", "7.50")));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(CodeDispatch, CalcPenTest, testing::Values(
    Base100("C1 City_1st_Pen", "09/01/2023", kOtherTown, "2023", "C1", "1.50"),
    Base100("C2 City_2nd_Pen in the next year", "02/01/2023", kOtherTown, "2022", "C2", "1.50"),
    Base100("C3 on the base with its interest: 0.05 x 110.50", "12/02/2025", kOtherTown, "2025", "C3", "5.53"),
    Base100("SH Town_Sch_Pen", "10/20/2023", kOtherTown, "2023", "SH", "7.50"),
    Base100("S5 Town_Sch_Pen", "10/20/2023", kOtherTown, "2023", "S5", "7.50"),
    PenaltyCase{"S1 YatesSchPen", "100", "0", "10/03/2023", kOtherTown, "2023", "S1", "570101", "", "", "2.00"},
    PenaltyCase{"S1 YatesSchPen, district 573001", "100", "0", "10/03/2023", kOtherTown, "2023", "S1", "573001", "",
                "", "0.00"},
    Base100("S2 GeneseeSchPen", "10/19/2021", kOtherTown, "2021", "S2", "2.00"),
    Base100("S3 NiagaraSchPen", "10/17/2023", kOtherTown, "2023", "S3", "2.00"),
    Base100("S4 HDC1SchPen", "10/16/2022", kOtherTown, "2022", "S4", "5.00"),
    Base100("V1 YatesVillage", "07/05/2023", kOtherTown, "2023", "V1", "5.00"),
    Base100("V2 ErieVillage", "08/02/2022", kOtherTown, "2022", "V2", "9.00"),
    Base100("V3 MonrowVillage, municipality 264001", "08/15/2023", "264001", "2023", "V3", "5.50"),
    Base100("V3 MonrowVillage, other municipality", "08/15/2023", kOtherTown, "2023", "V3", "6.00"),
    PenaltyCase{"V3 with the August flag", "100", "0", "08/01/2023", kOtherTown, "2023", "V3", "", "", "Y", "0.00"},
    Base100("Y1 YatesCoPen", "04/02/2024", kOtherTown, "2024", "Y1", "5.00"),
    Base100("N1 YatesCoPen", "04/02/2024", kOtherTown, "2024", "N1", "5.00"),
    Base100("Y2 in a later year", "01/15/2025", kOtherTown, "2024", "Y2", "5.00"),
    Base100("N1 in a later year", "01/15/2025", kOtherTown, "2024", "N1", "0.00"),
    Base100("SH in a later year", "01/15/2024", kOtherTown, "2023", "SH", "0.00"),
    Base100("unlisted code", "07/15/2023", kOtherTown, "2023", "FE", "0.00"),
    Base100("codes match only exactly", "07/15/2023", kOtherTown, "2023", "CO ", "0.00"),
    Base100("tax year after the payment: CO", "12/01/2025", kOtherTown, "2026", "CO", "0.00"),
    Base100("tax year after the payment: C1", "12/01/2025", kOtherTown, "2026", "C1", "0.00"),
    Base100("tax year after the payment: Y1", "12/01/2025", kOtherTown, "2026", "Y1", "0.00"),
    Base100("empty payment date", "", kOtherTown, "2025", "CO", "0.00")));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(BaseAndCutoff, CalcPenTest, testing::Values(
    PenaltyCase{"the base is amount less credit", "150.00", "50.00", "03/18/2025", kOtherTown, "2025", "CO", "", "", "",
                "7.50"},
    PenaltyCase{"a negative base is not clamped", "50.00", "150.00", "03/18/2025", kOtherTown, "2025", "CO", "", "",
                "", "-7.50"},
    PenaltyCase{"an earlier cut-off in the tax year sets the date", "100", "0", "03/20/2026", kFirstClass, "2026",
                "CO", "", "02/20/2026", "", "1.50"},
    PenaltyCase{"a cut-off in an earlier year is ignored", "100", "0", "03/20/2026", kFirstClass, "2026", "CO", "",
                "02/20/2025", "", "4.50"},
    PenaltyCase{"a later cut-off leaves the payment date", "100", "0", "03/20/2026", kFirstClass, "2026", "CO", "",
                "12/20/2026", "", "4.50"},
    PenaltyCase{"an earlier cut-off can make a later-year payment current", "100", "0", "01/20/2027", kFirstClass,
                "2026", "T1", "", "03/20/2026", "", "4.50"}));
// clang-format on

TEST(IfFirstClassTest, KnowsTheSixteenFirstClassMunicipalities) {
  // The sixteen four-character prefixes answer "Y", and so does the longer 142099, which begins
  // with 1420.
  for (const char* swis : {"1409", "1416", "1420", "1422", "1424", "1430", "1432", "1442", "1444", "1446", "1448",
                           "1452", "1460", "1464", "1468", "1470", "142099"}) {
    EXPECT_EQ(IfFirstClass(swis), "Y") << swis;
  }
  // Near misses. 1410 and 1408 are neighbours of listed prefixes, 142 is too short, a leading 0 or
  // an inner space shifts the prefix, 1471 is just past 1470, and 010101 is kOtherTown.
  for (const char* swis : {"1410", "1408", "142", "", "0142", "14 20", "1471", "010101"}) {
    // Streaming the code names which value failed, since the loop runs inside one test.
    EXPECT_EQ(IfFirstClass(swis), "N") << swis;
  }
}

}  // namespace
}  // namespace pavlon
