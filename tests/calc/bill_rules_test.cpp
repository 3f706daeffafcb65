/*
 * Tests the typed bill rules: reading a four-digit tax year, the amount due on a date with its
 * penalty date, the penalty period end chosen by boolean schedule flags, and the table of
 * description codes. The central case runs AmountDueOn over every listed code and a grid of
 * districts, school codes, years and months. It compares each answer with what the text rules
 * CalcPen, CalcInt and GetCurrPenDate return when called with "N" flags, so the typed entry must
 * agree with them exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/bill_rules.h"
#include "calc/desc_code_rules.h"
#include "calc/rules.h"

namespace pavlon {
namespace {

using namespace decimal_literals;

// Only exactly four ASCII digits give a year. Everything else gives 0: an empty text, three or
// five digits, a leading or trailing blank, a sign, or a letter O in place of a zero.
TEST(FourDigitTaxYearTest, ReadsExactlyFourDigitsAndNothingElse) {
  const struct {
    const char* text;
    int64_t year;
  } cases[] = {
      {"2024", 2024}, {"0001", 1},  {"9999", 9999}, {"0000", 0}, {"", 0},     {"202", 0},
      {"20245", 0},   {" 2024", 0}, {"2024 ", 0},   {"+024", 0}, {"2O24", 0}, {"abcd", 0},
  };
  // The streamed text names the failing input in quotes, so a blank at either edge is visible.
  for (const auto& c : cases) EXPECT_EQ(FourDigitTaxYear(c.text), c.year) << '"' << c.text << '"';
}

TEST(AmountDueOnTest, WithoutATaxYearTheBillOwesItsAmountAndHasNoDueDate) {
  const BillTerms bill{
      .amount = 500_dec, .credit = 20_dec, .district = "142001", .taxYear = FourDigitTaxYear("25"), .descCode = "CO"};
  // "25" has only two digits, so taxYear is 0 and the as-of date falls in year 0. The bill still
  // owes its full 500 despite the credit of 20.
  const AmountDue due = AmountDueOn(bill, Date::FromYmd(int(bill.taxYear), 3, 3));
  EXPECT_EQ(due.amount, 500_dec);
  EXPECT_TRUE(due.dueDate.IsEmpty());
}

// A first-class municipality charges 3 % on March 3. The rules are handed
// amount − credit beside the credit, so the base is 1000 − 2 × 100 = 800.
TEST(AmountDueOnTest, ChargesThePenaltyOnTheAmountLessTwiceTheCredit) {
  const BillTerms bill{.amount = 1000_dec, .credit = 100_dec, .district = "142001", .taxYear = 2025, .descCode = "CO"};
  // On March 3, 3 % of the 800 base is 24, so 1000 + 24 = 1024. On January 3 nothing is charged
  // yet and the amount stays 1000.
  EXPECT_EQ(AmountDueOn(bill, Date::FromYmd(2025, 3, 3)).amount, 1024_dec);
  EXPECT_EQ(AmountDueOn(bill, Date::FromYmd(2025, 1, 3)).amount, 1000_dec);
}

// Every code, stage and kind of municipality: the typed entry gives what the
// recalculation got from the text rules with the "N" flags.
TEST(AmountDueOnTest, AgreesWithTheTextRulesCalledAsTheRecalculationCalledThem) {
  // Texts that are not table codes are tried beside every row: a trailing blank, lower case,
  // empty, and a longer text ending in a listed code.
  std::vector<std::string> codes = {"C1 ", "", "c1", "ABCDCO"};
  for (const calc_detail::DescCodeRules& row : calc_detail::desc_code_table::kRows) codes.emplace_back(row.code);
  const Decimal amount = 1234.56_dec, credit = 34.50_dec, fees = 5_dec;
  for (const std::string& code : codes) {
    for (const std::string district : {"142001", "264001", "010101"}) {
      for (const std::string school : {"573001", "570101"}) {
        for (const std::string taxYear : {"2023", "2024", "2026"}) {
          for (const std::string month : {"01", "02", "03"}) {
            const Date asOf = Date::FromText(month + "/03/" + taxYear);
            const Decimal net = amount - credit;
            // The expected amount is the text rules' penalty plus interest on amount − credit,
            // added to the amount, with empty dates and a zero decimal in their trailing
            // arguments.
            const Decimal expected = amount +
                                     CalcPen(net, credit, asOf, district, taxYear, code, school, fees, Date(), "N") +
                                     CalcInt(net, credit, asOf, district, taxYear, code, Date(), Decimal());
            // The expected due date comes from the text rule with both flags "N", which the bill's
            // unset boolean flags must reproduce.
            const Date expectedDate = GetCurrPenDate(asOf, taxYear, code, school, "N", "N");
            const BillTerms bill{.amount = amount,
                                 .credit = credit,
                                 .fees = fees,
                                 .district = district,
                                 .taxYear = FourDigitTaxYear(taxYear),
                                 .descCode = code,
                                 .schoolCode = school};
            const AmountDue due = AmountDueOn(bill, asOf);
            // Names the code, district, school and date of the combination, so a failure can be
            // found in the grid.
            const std::string where = code + " " + district + " " + school + " " + asOf.Text();
            EXPECT_EQ(due.amount, expected) << where;
            EXPECT_EQ(due.dueDate, expectedDate) << where;
          }
        }
      }
    }
  }
}

// The flags are booleans now; each one still picks its calendar.
TEST(PenaltyPeriodEndTest, TheFlagsChooseTheScheduleAndTheAugustDueDate) {
  BillTerms town{.taxYear = 2025, .descCode = "CO"};
  const Date january3 = Date::FromYmd(2025, 1, 3);
  EXPECT_EQ(PenaltyPeriodEnd(town, january3), Date::FromYmd(2025, 3, 17));  // March 15 is a Saturday
  // Same bill, same date: only the flag differs, so the changed end comes from the schedule alone.
  town.februaryStartSchedule = true;
  EXPECT_EQ(PenaltyPeriodEnd(town, january3), Date::FromYmd(2025, 2, 18));  // after the Monday holiday

  BillTerms village{.taxYear = 2025, .descCode = "V3"};
  const Date june3 = Date::FromYmd(2025, 6, 3);
  EXPECT_EQ(PenaltyPeriodEnd(village, june3), Date::FromYmd(2025, 7, 1));
  // Same village bill and date, so the move to August 1 comes from augustDue alone.
  village.augustDue = true;
  EXPECT_EQ(PenaltyPeriodEnd(village, june3), Date::FromYmd(2025, 8, 1));
}

TEST(DescCodeRulesTest, EachCodeHasOneRowAndOnlyAnExactCodeFindsIt) {
  const auto& rows = calc_detail::desc_code_table::kRows;
  // Each pair of rows is compared once, and every row must also be found by its own code at its
  // own address.
  for (size_t i = 0; i < std::size(rows); ++i) {
    for (size_t j = i + 1; j < std::size(rows); ++j) EXPECT_NE(rows[i].code, rows[j].code);
    EXPECT_EQ(&calc_detail::RulesOf(rows[i].code), &rows[i]);
  }
  // Unlisted, padded, lower-case or partial codes all get the shared kNoRules row by address,
  // never a near match.
  for (const char* unlisted : {"", "C1 ", "c1", "C", "ZZ"}) {
    EXPECT_EQ(&calc_detail::RulesOf(unlisted), &calc_detail::desc_code_table::kNoRules) << unlisted;
  }
}

}  // namespace
}  // namespace pavlon
