/*
 * Tests the line-by-line calculator command. Each input line holds a function name and
 * tab-separated arguments, and RunCalcCommand writes exactly one output line for it: a result, or
 * a line starting "error:". A parameterized test runs single lines and checks the printed line and
 * the status, 1 for an error line and 0 otherwise. Its Results, Errors and Overflow instances
 * cover the printing of amounts, rates and dates, argument counts and parsing, and amounts near
 * the edge of the decimal range. The remaining tests feed several lines in one run, carriage
 * returns, empty input and a long mixed stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/calc_command.h"

namespace pavlon {
namespace {

// The command's return status and everything it wrote to its output stream.
struct CalcRun {
  int status;
  std::string output;
};

// The input is handed over as a stream, so a single string can hold several lines, or none, for
// one run.
CalcRun RunCalc(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  const int status = RunCalcCommand(in, out);
  return {status, out.str()};
}

// One input line and the single line it must print, both without their line feed; why names the
// case in test output.
struct LineCase {
  const char* why;
  const char* line;
  const char* expected;  // the output line without its line feed
};

// Lets gtest label each parameter by its why text instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.why; }

class CalcCommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CalcCommandLineTest, PrintsOneLine) {
  const LineCase& c = GetParam();
  // The line feed is added here, which is why a case's line and expected text both omit it.
  const CalcRun run = RunCalc(std::string(c.line) + "\n");
  EXPECT_EQ(run.output, std::string(c.expected) + "\n");
  // A single-line run separates the two results: an expected "error:" line must give status 1, and
  // any other line, even an empty one, status 0.
  EXPECT_EQ(run.status, std::string_view(c.expected).starts_with("error:") ? 1 : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Results, CalcCommandLineTest, testing::Values(
    LineCase{"amount with two decimals", "CalcPen\t333.33\t0\t03/17/2026\t142001\t2026\tCO", "15.00"},
    LineCase{"all ten arguments", "CalcPen\t100\t0\t08/15/2023\t264001\t2023\tV3\t\t0\t\tN", "5.50"},
    LineCase{"a negative amount", "CalcPen\t50\t150.00\t03/18/2025\t010101\t2025\tCO", "-7.50"},
    LineCase{"an unread argument takes any text", "CalcPen\t100\t0\t03/17/2026\t142001\t2026\tCO\t\tfees", "4.50"},
    LineCase{"a cut-off date", "CalcInt\t100\t0\t07/15/2023\t010101\t2023\tCO\t05/15/2023\t0.00", "1.61"},
    LineCase{"interest rounding", "CalcInt\t1033.50\t0\t02/15/2023\t\t2023\tY1", "10.34"},
    LineCase{"further charge", "CalcInt5\t50\t0\t10/20/2024\t\t2023\tY1", "15.00"},
    LineCase{"CalcInt6", "CalcInt6\t100\t0\t04/02/2024\t\t2023\tY1", "150.00"},
    LineCase{"CalcInt7", "CalcInt7\t100\t0\t11/01/2023\t\t2023\tY1", "5.00"},
    LineCase{"rate without trailing zeros", "MonrowVillage\t08/15/2023\t2023\t264001\tN", "0.055"},
    LineCase{"a zero rate", "City_1st_Pen\t08/31/2023\t2023", "0"},
    LineCase{"City_Sch_Pen selector", "City_Sch_Pen\t12/02/2025\t2025\tI", "0.105"},
    LineCase{"City_2nd_Pen", "City_2nd_Pen\t12/15/2023\t2022", "0.165"},
    LineCase{"Town_Sch_Int", "Town_Sch_Int\t12/10/2021\t2021", "0.03"},
    LineCase{"HDC1_Sch_Int", "HDC1_Sch_Int\t12/10/2021\t2021\t", "0.01"},
    LineCase{"YatesCoInt", "YatesCoInt\t01/15/2024\t2023", "0.12"},
    LineCase{"YatesCoPen", "YatesCoPen\t04/02/2024\t2024", "0.05"},
    LineCase{"Town_Sch_Pen", "Town_Sch_Pen\t10/18/2022\t2022", "0.075"},
    LineCase{"HDC1SchPen", "HDC1SchPen\t10/16/2022\t2022\t123456", "0.05"},
    LineCase{"NiagaraSchPen", "NiagaraSchPen\t10/17/2023\t2023", "0.02"},
    LineCase{"GeneseeSchPen", "GeneseeSchPen\t10/19/2021\t2021", "0.02"},
    LineCase{"YatesSchPen", "YatesSchPen\t10/03/2003\t2003\t573001", "0.02"},
    LineCase{"YatesVillage", "YatesVillage\t10/15/2023\t2023", "0.08"},
    LineCase{"ErieVillage without its unread tax year", "ErieVillage\t08/02/2022", "0.09"},
    LineCase{"an empty date text gives 0", "ErieVillage\t", "0"},
    LineCase{"a date", "GetCurrPenDate\t01/03/2026\t2026\tC1", "02/02/2026"},
    LineCase{"an empty field is an absent argument", "GetCurrPenDate\t01/03/2026\t2026\tT1\t\tN", "03/16/2026"},
    LineCase{"the empty date is an empty line", "GetCurrPenDate\t01/03/2023\t2023\tXX", ""},
    LineCase{"an empty payment date", "GetCurrPenDate\t\t2023\tC1", ""},
    LineCase{"GetNextPenDate", "GetNextPenDate\t01/03/2023\t2023\tT1", "02/28/2023"},
    LineCase{"GetTaxDueDate ignores its first argument", "GetTaxDueDate\tanything\t2026\tC1", "02/02/2026"},
    LineCase{"IfFirstClass yes", "IfFirstClass\t142001", "Y"},
    LineCase{"IfFirstClass no", "IfFirstClass\t010101", "N"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Errors, CalcCommandLineTest, testing::Values(
    LineCase{"unknown function", "CalcPenalty\t1", "error: unknown function \"CalcPenalty\""},
    LineCase{"names are spelled exactly", "calcpen\t100\t0\t03/17/2026\t142001\t2026\tCO",
             "error: unknown function \"calcpen\""},
    LineCase{"an empty line", "", "error: no function name; expected a function name and tab-separated arguments"},
    LineCase{"blanks instead of tabs", "IfFirstClass 142001", "error: unknown function \"IfFirstClass 142001\""},
    LineCase{"too many arguments", "IfFirstClass\t142001\t", "error: IfFirstClass takes at most 1 arguments, got 2"},
    LineCase{"far too many arguments", "City_1st_Pen\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14",
             "error: City_1st_Pen takes at most 2 arguments, got 14"},
    LineCase{"a required argument left off", "CalcPen\t100\t0\t03/17/2026",
             "error: CalcPen needs at least 6 arguments, got 3"},
    LineCase{"an amount that does not parse", "CalcPen\t1,000.00\t0\t03/17/2026\t142001\t2026\tCO",
             "error: CalcPen argument 1 (nAmount): \"1,000.00\" is not an amount (a plain decimal such as 1234.56)"},
    LineCase{"an amount with an exponent", "CalcInt\t100\t1e2\t03/17/2026\t142001\t2026\tCO",
             "error: CalcInt argument 2 (nCredit): \"1e2\" is not an amount (a plain decimal such as 1234.56)"},
    LineCase{"a date that is no calendar date", "CalcPen\t100\t0\t02/30/2026\t142001\t2026\tCO",
             "error: CalcPen argument 3 (dPayDate): \"02/30/2026\" is not a date mm/dd/yyyy"},
    LineCase{"a date in another form", "GetCurrPenDate\t2026-01-03\t2026\tC1",
             "error: GetCurrPenDate argument 1 (dPayDate): \"2026-01-03\" is not a date mm/dd/yyyy"},
    LineCase{"a bad cut-off date", "CalcInt\t100\t0\t07/15/2023\t\t2023\tCO\t7/15/2023",
             "error: CalcInt argument 7 (dCutoff): \"7/15/2023\" is not a date mm/dd/yyyy"},
    LineCase{"a rate rule's date text", "YatesCoPen\t13/01/2024\t2024",
             "error: YatesCoPen argument 1 (cDate): \"13/01/2024\" is not a date mm/dd/yyyy"},
    LineCase{"a result beyond the decimal range", "CalcInt\t90000000000\t0\t01/15/9999\t\t1\tT2",
             "error: CalcInt: result out of range"}));
// clang-format on

// Amounts near the edge of the decimal range: every money rule answers with an
// error line, never with the word "overflow" or a made-up 0.00.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Overflow, CalcCommandLineTest, testing::Values(
    LineCase{"CalcPen: rate times base", "CalcPen\t90000000000\t0\t12/02/2025\t\t2025\tC3",
             "error: CalcPen: result out of range"},
    LineCase{"CalcPen: the base itself", "CalcPen\t90000000000\t-90000000000\t03/17/2026\t142001\t2026\tCO",
             "error: CalcPen: nAmount - nCredit is out of range"},
    LineCase{"CalcInt: the base itself", "CalcInt\t90000000000\t-90000000000\t07/15/2023\t010101\t2023\tCO",
             "error: CalcInt: nAmount - nCredit is out of range"},
    LineCase{"CalcInt5: a fixed charge that rounds up out of range",
             "CalcInt5\t1\t0\t10/20/2024\t\t2023\tY1\t92233720368.54775807", "error: CalcInt5: result out of range"},
    LineCase{"CalcInt5: C3 further charge", "CalcInt5\t90000000000\t0\t12/20/9999\t\t1990\tC3",
             "error: CalcInt5: result out of range"},
    LineCase{"CalcInt5: the base compared with zero", "CalcInt5\t90000000000\t-90000000000\t10/20/2024\t\t2023\tY1",
             "error: CalcInt5: nAmount - nCredit is out of range"},
    LineCase{"CalcInt6: the base compared with zero", "CalcInt6\t90000000000\t-90000000000\t04/02/2024\t\t2023\tY1",
             "error: CalcInt6: nAmount - nCredit is out of range"},
    LineCase{"CalcInt7: the base compared with zero", "CalcInt7\t90000000000\t-90000000000\t11/01/2023\t\t2023\tY1",
             "error: CalcInt7: nAmount - nCredit is out of range"},
    LineCase{"the largest amount that still prints", "CalcInt5\t1\t0\t10/20/2024\t\t2023\tY1\t92233720368.54",
             "92233720368.54"}));
// clang-format on

TEST(CalcCommandTest, EvaluationGoesOnAfterAnErrorAndTheStatusTellsOfIt) {
  // An unknown name in the middle gets its error line, and the line after it is still evaluated.
  // One error anywhere is enough to make the whole run's status 1.
  const CalcRun run = RunCalc("IfFirstClass\t142001\nNoSuchRule\nIfFirstClass\t010101\n");
  EXPECT_EQ(run.output, "Y\nerror: unknown function \"NoSuchRule\"\nN\n");
  EXPECT_EQ(run.status, 1);
}

TEST(CalcCommandTest, EveryLineEvaluatedGivesStatusZero) {
  // An empty date result prints an empty line and still counts as evaluated, not as an error, so
  // the status stays 0. IfFirstClass with "1" answers N rather than failing.
  const CalcRun run = RunCalc("IfFirstClass\t142001\nGetCurrPenDate\t01/03/2023\t2023\tXX\nIfFirstClass\t1\n");
  EXPECT_EQ(run.output, "Y\n\nN\n");
  EXPECT_EQ(run.status, 0);
}

TEST(CalcCommandTest, AcceptsCarriageReturnsAndAMissingLastLineFeed) {
  // The carriage return before the line feed does not join the last argument, and the last line is
  // read without a line feed. Both lines print with a plain line feed.
  const CalcRun run = RunCalc("IfFirstClass\t142001\r\nCity_1st_Pen\t09/01/2023\t2023");
  EXPECT_EQ(run.output, "Y\n0.015\n");
  EXPECT_EQ(run.status, 0);
}

TEST(CalcCommandTest, NoInputNoOutput) {
  // Empty input is zero lines: nothing is printed and the status is 0.
  const CalcRun run = RunCalc("");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
}

TEST(CalcCommandTest, KeepsOneOutputLinePerInputLineOverManyLines) {
  std::string input;
  std::string expected;
  // 20000 lines in a repeating pattern of three: a CalcPen call, an unknown name and an empty
  // line. Each kind recurs throughout, so any dropped or doubled output line would shift
  // everything after it.
  for (int i = 0; i < 20000; ++i) {
    input += i % 3 == 0 ? "CalcPen\t100\t0\t03/17/2026\t142001\t2026\tCO\n" : i % 3 == 1 ? "junk\n" : "\n";
    // An empty input line gets the no-function-name error line, never an empty output line, which
    // keeps the count of lines equal.
    expected += i % 3 == 0   ? "4.50\n"
                : i % 3 == 1 ? "error: unknown function \"junk\"\n"
                             : "error: no function name; expected a function name and tab-separated arguments\n";
  }
  const CalcRun run = RunCalc(input);
  EXPECT_EQ(run.output, expected);
  // Every third line is an error, so the run's status is 1.
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace pavlon
