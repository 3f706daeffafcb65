/*
 * Checks the school, county and village penalty rules, each against its own table of payment
 * dates, tax years and rates. Every rule is reached through a one-line adapter that takes from
 * RateCase only the fields that rule uses. One parameterized test compares the plain text of the
 * result, and each jurisdiction has its own instantiation. A last table passes invalid, empty and
 * blank date text to several rules and expects zero each time.
 */
#include <gtest/gtest.h>

#include "calc/jurisdiction_rules.h"

namespace pavlon {
namespace {

// One row: a description, the adapter to run, the payment date as MM/DD/YYYY text, the tax year
// text, two extra inputs that only some rules read, and the expected plain rate.
struct RateCase {
  const char* why;
  // The rule is a function pointer that gets the whole row, so rules with different argument lists
  // can share one table type.
  Decimal (*rule)(const RateCase&);
  const char* date;
  const char* taxYear;
  const char* extra;  // school code or municipality code
  const char* flag;   // August flag
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c) { return os << c.why; }

// The rows expect 2 % after Oct 17, 3 % after Nov 1 and 0 after Nov 15, with each date moved past
// a weekend: in 2020, Monday Nov 16 still gives 3 %. A payment in another year gives 0.
Decimal Genesee(const RateCase& c) { return GeneseeSchPen(c.date, c.taxYear, c.extra); }
// The rows expect 2 % from after Oct 15 through Nov 15, with both ends moved past a weekend: in
// 2025 Nov 15 is a Saturday, so Nov 17 still gives 2 %.
Decimal Niagara(const RateCase& c) { return NiagaraSchPen(c.date, c.taxYear, c.extra); }
// The rows expect 7.5 % from after Oct 15, moved past a weekend, through Dec 31, and 0 in the next
// year. In 2024 Oct 15 is a Tuesday, so Oct 16 already gives 7.5 %.
Decimal TownSchool(const RateCase& c) { return Town_Sch_Pen(c.date, c.taxYear); }
// The school code is passed, but every row leaves it empty. In 2023, Oct 15 and Sunday-shifted Oct
// 16 give 0, and Oct 17 gives 5 %.
Decimal Hdc1(const RateCase& c) { return HDC1SchPen(c.date, c.taxYear, c.extra); }
// For 570101 or an empty code, the rows expect 2 % after Oct 1, 3 % after Nov 1 and 0 after Dec 1,
// each moved past a weekend. The codes 573001 and 573401 have their own windows by year: 573001
// gives 2 % from Oct 3 to Nov 3 in 2003 and nothing in 2023.
Decimal YatesSchool(const RateCase& c) { return YatesSchPen(c.date, c.taxYear, c.extra); }
// The rows expect 5 % after Mar 31, moved past a weekend so that Monday Apr 1 2024 still gives 0,
// and 5 % on any date of a later year. A non-numeric tax year ("x") also gives 5 %.
Decimal YatesCounty(const RateCase& c) { return YatesCoPen(c.date, c.taxYear); }
// The rows expect 0 until the start day, which in 2023 falls after Monday Jul 3. After that the
// rate is 5 % in July, 6 % in August, 7 % in September and 8 % in October, then 0 from November,
// with each step moved past a weekend. A later year gives 0.
Decimal Yates(const RateCase& c) { return YatesVillage(c.date, c.taxYear); }
// Municipality 264001 expects lower rates than others: 5.5 % against 6 % in August and 6.5 %
// against 8 % in October. With flag "Y", charging starts only after Aug 1, moved past a weekend,
// so Aug 3 2020 is still 0.
Decimal Monrow(const RateCase& c) { return MonrowVillage(c.date, c.taxYear, c.extra, c.flag); }
// The tax year is not passed at all, so only the payment date counts. The rows expect 7.5 % after
// Jul 1, then 1.5 % more at each month end past a weekend, up to 12 % through Oct 31, and 0 after
// that.
Decimal Erie(const RateCase& c) { return ErieVillage(c.date, c.taxYear); }

class JurisdictionRuleTest : public testing::TestWithParam<RateCase> {};

// Each row runs its own adapter, and the result is compared as ToPlain text, so zero must be
// written "0".
TEST_P(JurisdictionRuleTest, GivesTheRateOfItsTable) {
  const RateCase& c = GetParam();
  EXPECT_EQ(c.rule(c).ToPlain(), c.expected);
}

// Weekdays in the descriptions were checked against a calendar.
// clang-format off
INSTANTIATE_TEST_SUITE_P(GeneseeSchool, JurisdictionRuleTest, testing::Values(
    RateCase{"2021 Oct 18, Oct 17 a Sunday", Genesee, "10/18/2021", "2021", "", "", "0"},
    RateCase{"2021 Oct 19", Genesee, "10/19/2021", "2021", "", "", "0.02"},
    RateCase{"2022 Oct 17 a Monday", Genesee, "10/17/2022", "2022", "", "", "0"},
    RateCase{"2022 Oct 18", Genesee, "10/18/2022", "2022", "", "", "0.02"},
    RateCase{"2021 Nov 2", Genesee, "11/02/2021", "2021", "", "", "0.03"},
    RateCase{"2020 Nov 2 a Monday", Genesee, "11/02/2020", "2020", "", "", "0.02"},
    RateCase{"2020 Nov 3", Genesee, "11/03/2020", "2020", "", "", "0.03"},
    RateCase{"2020 Nov 16 a Monday", Genesee, "11/16/2020", "2020", "", "", "0.03"},
    RateCase{"2020 Nov 17", Genesee, "11/17/2020", "2020", "", "", "0"},
    RateCase{"2021 Nov 16", Genesee, "11/16/2021", "2021", "", "", "0"},
    RateCase{"another year than the tax year", Genesee, "10/19/2022", "2021", "", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(NiagaraSchool, JurisdictionRuleTest, testing::Values(
    RateCase{"2023 Oct 16, Oct 15 a Sunday", Niagara, "10/16/2023", "2023", "", "", "0"},
    RateCase{"2023 Oct 17", Niagara, "10/17/2023", "2023", "", "", "0.02"},
    RateCase{"2022 Oct 17, Oct 15 a Saturday", Niagara, "10/17/2022", "2022", "", "", "0"},
    RateCase{"2022 Oct 18", Niagara, "10/18/2022", "2022", "", "", "0.02"},
    RateCase{"2023 Nov 15", Niagara, "11/15/2023", "2023", "", "", "0.02"},
    RateCase{"2023 Nov 16", Niagara, "11/16/2023", "2023", "", "", "0"},
    RateCase{"2020 Nov 16, Nov 15 a Sunday", Niagara, "11/16/2020", "2020", "", "", "0.02"},
    RateCase{"2020 Nov 17", Niagara, "11/17/2020", "2020", "", "", "0"},
    RateCase{"2025 Nov 17, Nov 15 a Saturday", Niagara, "11/17/2025", "2025", "", "", "0.02"},
    RateCase{"2025 Nov 18", Niagara, "11/18/2025", "2025", "", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(TownSchool, JurisdictionRuleTest, testing::Values(
    RateCase{"2022 Oct 17, Oct 15 a Saturday", TownSchool, "10/17/2022", "2022", "", "", "0"},
    RateCase{"2022 Oct 18", TownSchool, "10/18/2022", "2022", "", "", "0.075"},
    RateCase{"2023 Oct 16, Oct 15 a Sunday", TownSchool, "10/16/2023", "2023", "", "", "0"},
    RateCase{"2023 Oct 17", TownSchool, "10/17/2023", "2023", "", "", "0.075"},
    RateCase{"2024 Oct 15 a Tuesday", TownSchool, "10/15/2024", "2024", "", "", "0"},
    RateCase{"2024 Oct 16", TownSchool, "10/16/2024", "2024", "", "", "0.075"},
    RateCase{"2024 Dec 31", TownSchool, "12/31/2024", "2024", "", "", "0.075"},
    RateCase{"the next year", TownSchool, "01/02/2025", "2024", "", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hdc1School, JurisdictionRuleTest, testing::Values(
    RateCase{"2022 Oct 16, Oct 15 a Saturday", Hdc1, "10/16/2022", "2022", "", "", "0.05"},
    RateCase{"2022 Oct 17, Oct 15 a Saturday", Hdc1, "10/17/2022", "2022", "", "", "0"},
    RateCase{"2022 Oct 18", Hdc1, "10/18/2022", "2022", "", "", "0.05"},
    RateCase{"2023 Oct 16, Oct 15 a Sunday", Hdc1, "10/16/2023", "2023", "", "", "0"},
    RateCase{"2023 Oct 17", Hdc1, "10/17/2023", "2023", "", "", "0.05"},
    RateCase{"2023 Oct 15", Hdc1, "10/15/2023", "2023", "", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(YatesSchool, JurisdictionRuleTest, testing::Values(
    RateCase{"2023 Sep 30", YatesSchool, "09/30/2023", "2023", "570101", "", "0"},
    RateCase{"2023 Oct 2, Oct 1 a Sunday", YatesSchool, "10/02/2023", "2023", "570101", "", "0"},
    RateCase{"2023 Oct 3", YatesSchool, "10/03/2023", "2023", "570101", "", "0.02"},
    RateCase{"2023 Nov 1", YatesSchool, "11/01/2023", "2023", "570101", "", "0.03"},
    RateCase{"2023 Dec 1", YatesSchool, "12/01/2023", "2023", "570101", "", "0"},
    RateCase{"2021 Nov 1 a Monday", YatesSchool, "11/01/2021", "2021", "", "", "0.02"},
    RateCase{"2021 Nov 2", YatesSchool, "11/02/2021", "2021", "", "", "0.03"},
    RateCase{"2024 Dec 2, Dec 1 a Sunday", YatesSchool, "12/02/2024", "2024", "", "", "0.03"},
    RateCase{"2024 Dec 3", YatesSchool, "12/03/2024", "2024", "", "", "0"},
    RateCase{"573001 in 2023: nothing", YatesSchool, "10/15/2023", "2023", "573001", "", "0"},
    RateCase{"573001 in 2003, before its window", YatesSchool, "10/02/2003", "2003", "573001", "", "0"},
    RateCase{"573001 in 2003, window opens", YatesSchool, "10/03/2003", "2003", "573001", "", "0.02"},
    RateCase{"573001 in 2003, window's last day", YatesSchool, "11/03/2003", "2003", "573001", "", "0.02"},
    RateCase{"573001 in 2003, after the window", YatesSchool, "11/04/2003", "2003", "573001", "", "0"},
    RateCase{"573401 in 1999, window opens", YatesSchool, "10/01/1999", "1999", "573401", "", "0.02"},
    RateCase{"573401 in 1999, after the window", YatesSchool, "11/02/1999", "1999", "573401", "", "0"},
    RateCase{"another year than the tax year", YatesSchool, "10/03/2023", "2022", "570101", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(YatesCounty, JurisdictionRuleTest, testing::Values(
    RateCase{"2024 Mar 31", YatesCounty, "03/31/2024", "2024", "", "", "0"},
    RateCase{"2024 Monday Apr 1 counts as March", YatesCounty, "04/01/2024", "2024", "", "", "0"},
    RateCase{"2024 Apr 2", YatesCounty, "04/02/2024", "2024", "", "", "0.05"},
    RateCase{"any date of a later year", YatesCounty, "01/01/2025", "2024", "", "", "0.05"},
    RateCase{"Monday Jan 1 of a later year", YatesCounty, "01/01/2024", "2023", "", "", "0.05"},
    RateCase{"a year before the tax year", YatesCounty, "12/31/2023", "2024", "", "", "0"},
    RateCase{"a tax year that is no number", YatesCounty, "01/15/2024", "x", "", "", "0.05"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(YatesVillage, JurisdictionRuleTest, testing::Values(
    RateCase{"2023 Jun 30", Yates, "06/30/2023", "2023", "", "", "0"},
    RateCase{"2023 Jul 2, Jul 1 a Saturday", Yates, "07/02/2023", "2023", "", "", "0"},
    RateCase{"2023 Jul 3 a Monday", Yates, "07/03/2023", "2023", "", "", "0"},
    RateCase{"2023 Jul 4", Yates, "07/04/2023", "2023", "", "", "0.05"},
    RateCase{"2023 Jul 5", Yates, "07/05/2023", "2023", "", "", "0.05"},
    RateCase{"2023 Aug 1", Yates, "08/01/2023", "2023", "", "", "0.06"},
    RateCase{"2023 Sunday Oct 1 counts as September", Yates, "10/01/2023", "2023", "", "", "0.07"},
    RateCase{"2023 Oct 15", Yates, "10/15/2023", "2023", "", "", "0.08"},
    RateCase{"2023 Nov 1", Yates, "11/01/2023", "2023", "", "", "0"},
    RateCase{"2020 Monday Nov 2 counts as October", Yates, "11/02/2020", "2020", "", "", "0.08"},
    RateCase{"2020 Nov 3", Yates, "11/03/2020", "2020", "", "", "0"},
    RateCase{"a later year", Yates, "08/15/2024", "2023", "", "", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(MonrowVillage, JurisdictionRuleTest, testing::Values(
    RateCase{"2023 Aug 15, municipality 264001", Monrow, "08/15/2023", "2023", "264001", "N", "0.055"},
    RateCase{"2023 Aug 15, other municipality", Monrow, "08/15/2023", "2023", "010101", "N", "0.06"},
    RateCase{"2023 Oct 31, municipality 264001", Monrow, "10/31/2023", "2023", "264001", "N", "0.065"},
    RateCase{"2023 Oct 31, other municipality", Monrow, "10/31/2023", "2023", "010101", "N", "0.08"},
    RateCase{"2023 Jul 5, Jul 3 a Monday", Monrow, "07/05/2023", "2023", "010101", "N", "0"},
    RateCase{"2023 Jul 6", Monrow, "07/06/2023", "2023", "010101", "N", "0.05"},
    RateCase{"2023 Aug 1 with the August flag", Monrow, "08/01/2023", "2023", "010101", "Y", "0"},
    RateCase{"2023 Aug 2 with the August flag", Monrow, "08/02/2023", "2023", "010101", "Y", "0.06"},
    RateCase{"2020 Aug 3, Aug 1 a Saturday, August flag", Monrow, "08/03/2020", "2020", "010101", "Y", "0"},
    RateCase{"2020 Aug 4, August flag", Monrow, "08/04/2020", "2020", "010101", "Y", "0.06"},
    RateCase{"2023 Nov 15", Monrow, "11/15/2023", "2023", "010101", "N", "0"},
    RateCase{"a later year", Monrow, "08/15/2024", "2023", "010101", "N", "0"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(ErieVillage, JurisdictionRuleTest, testing::Values(
    RateCase{"2022 May 31", Erie, "05/31/2022", "2022", "", "", "0"},
    RateCase{"2022 Jul 1", Erie, "07/01/2022", "2022", "", "", "0"},
    RateCase{"2022 Jul 2", Erie, "07/02/2022", "2022", "", "", "0.075"},
    RateCase{"2023 Jul 3, Jul 1 a Saturday", Erie, "07/03/2023", "2023", "", "", "0"},
    RateCase{"2023 Jul 4", Erie, "07/04/2023", "2023", "", "", "0.075"},
    RateCase{"2022 Aug 1, Jul 31 a Sunday", Erie, "08/01/2022", "2022", "", "", "0.075"},
    RateCase{"2022 Aug 2", Erie, "08/02/2022", "2022", "", "", "0.09"},
    RateCase{"2022 Sep 15", Erie, "09/15/2022", "2022", "", "", "0.105"},
    RateCase{"2021 Nov 1, Oct 31 a Sunday", Erie, "11/01/2021", "2021", "", "", "0.12"},
    RateCase{"2021 Nov 2", Erie, "11/02/2021", "2021", "", "", "0"},
    RateCase{"the tax year is not read", Erie, "08/02/2022", "1999", "", "", "0.09"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(NoDate, JurisdictionRuleTest, testing::Values(
    RateCase{"invalid date text", YatesCounty, "02/30/2024", "2020", "", "", "0"},
    RateCase{"empty date text", Erie, "", "2022", "", "", "0"},
    RateCase{"the empty date's two blanks", Yates, "  ", "2023", "", "", "0"}));
// clang-format on

}  // namespace
}  // namespace pavlon
