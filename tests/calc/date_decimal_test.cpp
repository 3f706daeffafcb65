/*
 * Tests the value types the calculations are built on: Date, Decimal and LegacyNumber. Date reads
 * fixed-position MM/DD/YYYY text and turns any invalid input into one empty date. That empty date
 * compares lower than every real date and prints as "". Decimal holds exact fixed-point values,
 * rounds half away from zero and carries an overflow state through arithmetic. LegacyNumber reads
 * the leading digits of text into an integer.
 */
#include <gtest/gtest.h>

#include "calc/date.h"
#include "calc/decimal.h"
#include "calc/legacy_number.h"

namespace pavlon {
namespace {

using namespace decimal_literals;

// value() throws if the text does not parse, so a mistyped literal in a test stops that test at
// once instead of passing as zero.
Decimal Dec(std::string_view text) { return Decimal::Parse(text).value(); }

// ---- Date

TEST(DateTest, ReadsTextByPositionAndPrintsItBack) {
  // Fields are read by position: month, a slash, day, a slash and a four-digit year, with 2024 a
  // leap year.
  const Date d = Date::FromText("02/29/2024");
  ASSERT_FALSE(d.IsEmpty());
  EXPECT_EQ(d.Year(), 2024);
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.Day(), 29);
  // MMDD packs month and day as month * 100 + day, so Feb 29 becomes 229.
  EXPECT_EQ(d.MMDD(), 229);
  EXPECT_EQ(d.DaysInMonth(), 29);
  EXPECT_EQ(d.Text(), "02/29/2024");
  EXPECT_EQ(Date::FromYmd(2024, 2, 29), d);
}

TEST(DateTest, AnythingButAValidDateIsTheEmptyDate) {
  // The text must be exactly ten characters with digits in every number position, so short fields,
  // other separators, blanks, signs and year 0000 are all rejected.
  for (const char* text :
       {"02/29/2023", "13/01/2023", "00/10/2023", "01/00/2023", "04/31/2023", "01/01/0000", "1/2/2023", "01-02-2023",
        "01/02/2023 ", " 01/02/2023", "", "  ", "ab/cd/efgh", "+1/02/2023", "01/02/-023"}) {
    EXPECT_TRUE(Date::FromText(text).IsEmpty()) << '"' << text << '"';
  }
  EXPECT_TRUE(Date::FromYmd(2023, 2, 29).IsEmpty());
  // A year must fit in four digits, so 10000 is out of range even though the month and day are
  // valid.
  EXPECT_TRUE(Date::FromYmd(10000, 1, 1).IsEmpty());
  EXPECT_TRUE(Date::FromYmd(2023, 0, 1).IsEmpty());
}

TEST(DateTest, WeekdaysRunFromSundayOneToSaturdaySeven) {
  struct Case {
    const char* date;
    int weekday;
  };
  // Checked against a calendar.
  for (const Case& c : {Case{"02/15/2026", 1}, Case{"03/01/2021", 2}, Case{"06/01/2021", 3}, Case{"11/01/2023", 4},
                        Case{"02/28/2019", 5}, Case{"01/31/2020", 6}, Case{"01/31/2026", 7}, Case{"01/01/0001", 2},
                        Case{"12/31/9999", 6}}) {
    // The rows cover all seven weekday numbers and both ends of the date range, from 01/01/0001 to
    // 12/31/9999.
    EXPECT_EQ(Date::FromText(c.date).Weekday(), c.weekday) << c.date;
  }
}

TEST(DateTest, AddsDaysAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(Date::FromText("12/31/2023").AddDays(1).Text(), "01/01/2024");
  EXPECT_EQ(Date::FromText("02/28/2024").AddDays(1).Text(), "02/29/2024");
  EXPECT_EQ(Date::FromText("03/01/2023").AddDays(-1).Text(), "02/28/2023");
  EXPECT_EQ(Date::FromText("01/03/2023").AddDays(365).Text(), "01/03/2024");
  // Going past 12/31/9999 gives the empty date, and adding days to the empty date leaves it empty.
  EXPECT_TRUE(Date::FromText("12/31/9999").AddDays(1).IsEmpty());
  EXPECT_TRUE(Date().AddDays(1).IsEmpty());
}

TEST(DateTest, TheEmptyDateOrdersFirstAndPrintsAsNothing) {
  const Date empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Text(), "");
  // The empty date has weekday 0, which is outside the 1 to 7 range.
  EXPECT_EQ(empty.Weekday(), 0);
  EXPECT_EQ(empty, Date::FromText("junk"));
  // Ordering is by calendar position, with the empty date before 01/01/0001.
  EXPECT_LT(empty, Date::FromText("01/01/0001"));
  EXPECT_LT(Date::FromText("12/31/2023"), Date::FromText("01/01/2024"));
  EXPECT_LT(Date::FromText("01/31/2024"), Date::FromText("02/01/2024"));
  EXPECT_NE(Date::FromText("01/31/2024"), empty);
}

// ---- Decimal

TEST(DecimalTest, ParsesPlainDecimals) {
  struct Case {
    const char* text;
    const char* fixed2;
  };
  // A leading minus, a missing integer part or a missing fraction part and leading zeros are all
  // accepted. "-0" gives plain zero, and up to eight decimals are kept, so 0.00000001 parses but
  // prints as 0.00 at two places.
  for (const Case& c : {Case{"1234.56", "1234.56"}, Case{"-0.50", "-0.50"}, Case{"7", "7.00"}, Case{".5", "0.50"},
                        Case{"5.", "5.00"}, Case{"0", "0.00"}, Case{"-0", "0.00"}, Case{"00012.30", "12.30"},
                        Case{"0.00000001", "0.00"}, Case{"92000000000.12345678", "92000000000.12"}}) {
    const std::optional<Decimal> value = Decimal::Parse(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->ToFixed(2), c.fixed2) << c.text;
  }
}

TEST(DecimalTest, RejectsJunk) {
  for (const char* text : {"", "-", ".", "-.", "1e5", "1E5", "1,000.00", " 1", "1 ", "1.2.3", "abc", "--1", "0x10",
                           "0.000000001", "93000000000", "1.5%", "\t1", "inf", "nan"}) {
    EXPECT_FALSE(Decimal::Parse(text).has_value()) << '"' << text << '"';
  }
}

TEST(DecimalTest, RoundsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int places;
    const char* expected;
  };
  // The values are exact decimals, so 2.675 really is halfway between two cents and rounds to
  // 2.68, and -0.005 rounds away from zero to -0.01. The second check shows that RoundHalfUp gives
  // the same value that ToFixed prints.
  for (const Case& c :
       {Case{"14.99985", 2, "15.00"}, Case{"2.675", 2, "2.68"}, Case{"-2.675", 2, "-2.68"}, Case{"-0.005", 2, "-0.01"},
        Case{"0.004999", 2, "0.00"}, Case{"-0.004", 2, "0.00"}, Case{"10.33495", 4, "10.3350"},
        Case{"10.33494999", 4, "10.3349"}, Case{"0.5", 0, "1"}, Case{"-1.5", 0, "-2"}, Case{"1.25", 1, "1.3"}}) {
    EXPECT_EQ(Dec(c.value).ToFixed(c.places), c.expected) << c.value << " to " << c.places;
    EXPECT_EQ(Dec(c.value).RoundHalfUp(c.places).ToFixed(8), Dec(c.expected).ToFixed(8)) << c.value;
  }
  // Cents rounds half away from zero in the same way: 10.335 becomes 1034 and -10.335 becomes
  // -1034.
  EXPECT_EQ(Dec("10.335").Cents(), 1034);
  EXPECT_EQ(Dec("-10.335").Cents(), -1034);
  EXPECT_EQ(Dec("10.3349").Cents(), 1033);
}

TEST(DecimalTest, PlainTextDropsTrailingZeros) {
  EXPECT_EQ(Dec("0.0750").ToPlain(), "0.075");
  EXPECT_EQ(Dec("0.0055").ToPlain(), "0.0055");
  EXPECT_EQ(Dec("0.000").ToPlain(), "0");
  EXPECT_EQ(Dec("12.00").ToPlain(), "12");
  EXPECT_EQ(Dec("-1.50").ToPlain(), "-1.5");
  // ToPlain keeps every significant decimal, down to the eighth.
  EXPECT_EQ(Dec("0.00000001").ToPlain(), "0.00000001");
}

TEST(DecimalTest, ArithmeticIsExact) {
  EXPECT_EQ((Dec("333.33") * Dec("0.045")).ToPlain(), "14.99985");
  EXPECT_EQ(Dec("0.1") + Dec("0.2"), Dec("0.3"));
  EXPECT_EQ(Dec("0.1") * Dec("3"), Dec("0.3"));
  EXPECT_EQ((Dec("98.43") * Dec("0.105")).ToPlain(), "10.33515");
  EXPECT_EQ((Dec("123456789.99") * Dec("0.0055")).ToPlain(), "679012.344945");
  // Dividing 1.5 by 100 gives 0.015, which turns a percent into a rate.
  EXPECT_EQ(Dec("1.5").DividedBy(100), Dec("0.015"));
  EXPECT_EQ(-Dec("2.5"), Dec("-2.5"));
  EXPECT_LT(Dec("-0.01"), Decimal());
  EXPECT_TRUE((Dec("5") - Dec("5")).IsZero());
  EXPECT_EQ(Decimal::FromCents(-50), Dec("-0.50"));
  EXPECT_EQ(Decimal::FromInt(7), Dec("7"));
  // FromScaled(15, 3) means 15 over 10³, which is 0.015.
  EXPECT_EQ(Decimal::FromScaled(15, 3), Dec("0.015"));
  EXPECT_EQ(0.075_dec, Dec("0.075"));
  EXPECT_EQ(10.5_dec, Dec("10.5"));
}

TEST(DecimalTest, OverflowIsDetectedAndStaysOverflow) {
  const Decimal big = Dec("90000000000");
  EXPECT_TRUE((big * Dec("2")).IsOverflow());
  EXPECT_TRUE((big + big).IsOverflow());
  EXPECT_TRUE((-big - big).IsOverflow());
  const Decimal overflow = big * big;
  EXPECT_TRUE(overflow.IsOverflow());
  EXPECT_TRUE((overflow - big).IsOverflow());
  // Overflow is sticky: multiplying by zero, subtracting or rounding still gives overflow, and it
  // prints as "overflow".
  EXPECT_TRUE((overflow * Decimal()).IsOverflow());
  EXPECT_TRUE(overflow.RoundHalfUp(2).IsOverflow());
  EXPECT_EQ(overflow.ToFixed(2), "overflow");
  EXPECT_FALSE((big + Dec("1000000000")).IsOverflow());
}

// ---- Legacy number conversion

TEST(LegacyNumberTest, ReadsLeadingDigitsAfterBlanks) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  // Leading blanks are skipped and reading stops at the first non-digit, so "20 23" gives 20. A
  // sign or no digits gives 0, and values past eighteen nines are capped at 999999999999999999.
  for (const Case& c :
       {Case{"2023", 2023}, Case{"  2023", 2023}, Case{"2023abc", 2023}, Case{"20 23", 20}, Case{"0099", 99},
        Case{"abc", 0}, Case{"", 0}, Case{"   ", 0}, Case{"-5", 0}, Case{"+5", 0},
        Case{"999999999999999999", 999999999999999999}, Case{"12345678901234567890123", 999999999999999999}}) {
    EXPECT_EQ(LegacyNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace pavlon
