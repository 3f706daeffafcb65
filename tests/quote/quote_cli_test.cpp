// pavlon-cli quote: the quote of a bill or a parcel on a day, as tab-separated lines.
#include "test_cli.h"
#include "test_extract.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavlon {
namespace {

using test::CliRun;

// The header that each successful quote prints first. Its twelve tab-separated columns set the
// order of every bill line, and the last column, paid_date, is left empty on an unpaid bill.
constexpr const char* kHeader =
    "bill_no\tsbl\ttax_year\tstatus\tas_of\tbill_amt\tcredit\tpenalty\tinterest\ttotal_due\tgood_through\t"
    "paid_date\n";

class QuoteCliTest : public ::testing::Test {
 protected:
  // Three bills share the SBL 12.34-1-5 and are inserted out of number order (7, 3, 9), so the
  // parcel test can show that lines come sorted by bill number. Bill 9 has the kind ZZ, and its
  // expected line has no interest and no good-through date. Bill 20 sits on another parcel.
  void SetUp() override {
    // A parcel with an unpaid Y1 bill, a paid one and a third bill; another parcel elsewhere.
    extract.Insert({{"Bill_No", "7"}, {"SblPrt", "12.34-1-5"}, {"DescCode", "Y1"}, {"BillAmt", "100.00"}});
    extract.Insert({{"Bill_No", "3"},
                    {"SblPrt", "12.34-1-5"},
                    {"DescCode", "Y1"},
                    {"BillAmt", "250.00"},
                    {"Credit", "10.00"},
                    {"Paid_Date", "01/15/2026"},
                    {"Paid_Flag", "P"}});
    extract.Insert({{"Bill_No", "9"}, {"SblPrt", "12.34-1-5"}, {"DescCode", "ZZ"}, {"BillAmt", "80.00"}});
    extract.Insert({{"Bill_No", "20"}, {"SblPrt", "7.00-2-1"}, {"DescCode", "Y1"}});
  }

  // The argument list is taken by value so it can be rebuilt. The subcommand goes first, and
  // --home and --connect go last, so every case runs against this fixture's extract.
  CliRun Quote(QStringList arguments) const {
    arguments = QStringList{"quote"} + arguments +
                QStringList{"--home", extract.Home(), "--connect", extract.ConnectionString()};
    return test::RunProgram(PAVLON_CLI, arguments);
  }

  test::TestExtract extract;
};

// Bill 7, with 100.00 unpaid and quoted on 02/10/2026, has interest 1.00, so the total due is
// 100.00 + 1.00 = 101.00, good through 03/02/2026. Its paid_date is empty.
TEST_F(QuoteCliTest, PrintsAHeaderAndOneLinePerBill) {
  const CliRun run = Quote({"7", "--date", "02/10/2026"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "7\t12.34-1-5\t2026\tunpaid\t02/10/2026\t100.00\t0.00\t0.00\t1.00\t101.00\t03/02/2026\t\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(QuoteCliTest, AParcelListsEachBillByNumberAndAPaidOneOwesNothing) {
  // The SBL is given with blanks around it and still matches, so the blanks are ignored. On 03/03
  // bill 7 owes 2.00 of interest instead of February's 1.00. Paid bill 3 owes 0.00, shows its
  // credit and paid date, and has no good-through date.
  const CliRun run = Quote({"--sbl", " 12.34-1-5 ", "--date", "03/03/2026"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "3\t12.34-1-5\t2026\tpaid\t03/03/2026\t250.00\t10.00\t0.00\t0.00\t0.00\t\t01/15/2026\n"
                         "7\t12.34-1-5\t2026\tunpaid\t03/03/2026\t100.00\t0.00\t0.00\t2.00\t102.00\t03/31/2026\t\n"
                         "9\t12.34-1-5\t2026\tunpaid\t03/03/2026\t80.00\t0.00\t0.00\t0.00\t80.00\t\t\n");
}

TEST_F(QuoteCliTest, TheExtractOfTheHomeFolderIsQuotedFromAnyWorkingFolder) {
  const QTemporaryDir elsewhere;
  // The program runs in an empty temporary folder and without --connect, so the extract can only
  // be found through --home.
  const CliRun run =
      test::RunProgram(PAVLON_CLI, {"quote", "7", "--date", "02/10/2026", "--home", extract.Home()}, elsewhere.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The leading newline in the search makes the match start a line after the header.
  EXPECT_NE(run.out.find("\n7\t12.34-1-5\t"), std::string::npos) << run.out;
}

TEST_F(QuoteCliTest, EveryRowWithTheNumberIsQuoted) {
  // The index is dropped before a second row numbered 7 is inserted. Both rows must then appear in
  // the quote, each with its own SBL and amount.
  extract.Exec("DROP INDEX ARLMYR_Bill_No");
  extract.Insert({{"Bill_No", "7"}, {"SblPrt", "99.00-1-1"}, {"DescCode", "FE"}, {"BillAmt", "5.00"}});
  const CliRun run = Quote({"7", "--date", "02/10/2026"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\n7\t12.34-1-5\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n7\t99.00-1-1\t2026\tunpaid\t02/10/2026\t5.00\t"), std::string::npos) << run.out;
}

TEST_F(QuoteCliTest, WithoutADateTheQuoteIsForToday) {
  const CliRun run = Quote({"20"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Today is formatted as MM/dd/yyyy, matching the as_of column. It is searched between the status
  // and the next tab.
  const std::string today = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toStdString();
  EXPECT_NE(run.out.find("\tunpaid\t" + today + "\t"), std::string::npos) << run.out;
}

TEST_F(QuoteCliTest, NoMatchingBillFailsAndMalformedInputIsAUsageError) {
  struct Case {
    QStringList arguments;
    int exitCode;
    std::string error;  // the whole message, or its start for a usage text
  };
  // clang-format off
  const std::vector<Case> cases = {
      {{"999"}, 1, "pavlon-cli: no bill has the number 999\n"},
      {{"--sbl", "0.00-0-0"}, 1, "pavlon-cli: no bill has the SBL \"0.00-0-0\"\n"},
      {{"12x"}, 2, "pavlon-cli: \"12x\" is not a bill number\n"},
      {{"0"}, 2, "pavlon-cli: \"0\" is not a bill number\n"},
      {{"7", "--date", "02/30/2026"}, 2, "pavlon-cli: \"02/30/2026\" is not a date mm/dd/yyyy\n"},
      {{"7", "--date", "2/3/2026"}, 2, "pavlon-cli: \"2/3/2026\" is not a date mm/dd/yyyy\n"},
      {{"7", "--date", "13/01/2026"}, 2, "pavlon-cli: \"13/01/2026\" is not a date mm/dd/yyyy\n"},
      {{"7", "--sbl", "12.34-1-5"}, 2, "pavlon-cli quote: give either BILL or --sbl\n"},
      {{}, 2, "pavlon-cli quote: give either BILL or --sbl\n"},
      {{"--sbl", " "}, 2, "pavlon-cli: --sbl needs an SBL\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Exit code 1 means a well-formed query that found nothing. Exit code 2 covers malformed
    // input: a number with non-digits, 0, an impossible or unpadded date, a month 13, both BILL
    // and --sbl, neither, or a blank SBL.
    const CliRun run = Quote(c.arguments);
    // Labels each failure with the arguments that caused it.
    const std::string where = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << where;
    // Only the expected prefix of stderr is compared, so a usage text after the message does not
    // fail the case.
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << where;
    // No case prints anything on stdout.
    EXPECT_EQ(run.out, "") << where;
  }
}

}  // namespace
}  // namespace pavlon
