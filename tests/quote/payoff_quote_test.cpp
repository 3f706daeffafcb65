// The payoff quote's arithmetic: the amount-due rules of the recalculation with any day in place
// of its three dates, over a real SQLite extract.
#include "quote/payoff_quote.h"
#include "bills/amount_due.h"
#include "calc/rules.h"
#include "db/database_connection.h"
#include "posting/payment_import.h"
#include "reversal/payment_reversal.h"
#include "test_extract.h"
#include "test_platform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavlon {
namespace {

struct BillCase {
  const char* billNo;
  const char* descCode;
  const char* fileKey;
  const char* credit;
  const char* taxYr;
  const char* schoolCode;
};

// A bill of every rule group, first-class and other municipalities, a credit, an earlier tax
// year, a code no rule knows and a tax year that is no year.
// clang-format off
const std::vector<BillCase> kBills = {
    {"1",  "CO", "142001-7", "0.00",   "2026", "573001"}, {"2",  "CO", "461800-1", "0.00",   "2026", "461801"},
    {"3",  "T1", "142001-7", "0.00",   "2026", "573001"}, {"4",  "T2", "264001-2", "0.00",   "2026", "573001"},
    {"5",  "C1", "010101-3", "0.00",   "2026", "573001"}, {"6",  "C2", "010101-3", "0.00",   "2026", "573001"},
    {"7",  "C3", "010101-3", "0.00",   "2026", "570101"}, {"8",  "SH", "461800-1", "0.00",   "2026", "461801"},
    {"9",  "S1", "573001-1", "0.00",   "2026", "573001"}, {"10", "S2", "461800-1", "0.00",   "2026", "461801"},
    {"11", "S3", "461800-1", "0.00",   "2026", "461801"}, {"12", "S4", "461800-1", "0.00",   "2026", "461801"},
    {"13", "S5", "461800-1", "0.00",   "2026", "461801"}, {"14", "V1", "461800-1", "0.00",   "2026", "461801"},
    {"15", "V2", "461800-1", "0.00",   "2026", "461801"}, {"16", "V3", "461800-1", "0.00",   "2026", "461801"},
    {"17", "Y1", "573001-1", "0.00",   "2026", "573001"}, {"18", "N1", "573001-1", "0.00",   "2026", "573001"},
    {"19", "FE", "461800-1", "0.00",   "2026", "461801"}, {"20", "CO", "142001-7", "100.00", "2026", "573001"},
    {"21", "Y1", "573001-1", "25.00",  "2025", "573001"}, {"22", "ZZ", "461800-1", "0.00",   "2026", "461801"},
    {"23", "CO", "142001-7", "0.00",   "26",   "573001"},
};
// clang-format on
constexpr const char* kBillAmt = "1234.56";

class PayoffQuoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const BillCase& b : kBills) {
      extract.Insert({{"Bill_No", b.billNo},
                      {"SblPrt", std::string("1.00-1-") + b.billNo},
                      {"DescCode", b.descCode},
                      {"FileKey", b.fileKey},
                      {"Credit", b.credit},
                      {"TaxYr", b.taxYr},
                      {"SchoolCode", b.schoolCode},
                      {"BillAmt", kBillAmt}});
    }
    ASSERT_TRUE(connection.Connect(extract.ConnectionString()).Error().message.isEmpty());
  }

  PayoffQuote QuoteOf(qint64 billNo, const Date& asOf) {
    BillTable table(connection.Database());
    const std::vector<PayoffQuote> quotes = QuoteBills(table, {billNo, {}}, asOf);
    EXPECT_EQ(quotes.size(), 1u) << billNo;
    return quotes.empty() ? PayoffQuote{} : quotes.front();
  }

  // The stored schedule against quotes at January 3, February 3 and March 3 of the tax year.
  void ExpectScheduleEqualsQuotes(qint64 billNo, const std::string& taxYr, int* charged) {
    const std::vector<std::pair<const char*, const char*>> stages = {
        {"BalDue", "DueDate"}, {"PayDue1", "DueDate1"}, {"PayDue2", "DueDate2"}};
    for (int month = 1; month <= 3; ++month) {
      // A tax year that is no year has no such day: the empty date, as the recalculation has it.
      const PayoffQuote quote = QuoteOf(billNo, Date::FromYmd(static_cast<int>(FourDigitTaxYear(taxYr)), month, 3));
      const auto& [amountColumn, dateColumn] = stages[static_cast<size_t>(month - 1)];
      EXPECT_EQ(quote.totalDue.ToFixed(2), extract.Text(billNo, amountColumn)) << billNo << " " << amountColumn;
      EXPECT_EQ(DueDateText(quote.goodThrough).toStdString(), extract.Text(billNo, dateColumn))
          << billNo << " " << dateColumn;
      if (quote.penalty + quote.interest != Decimal()) ++*charged;
    }
  }

  test::TestExtract extract;
  DatabaseConnection connection;
  test::TestPlatform platform;
};

TEST_F(PayoffQuoteTest, AQuoteOnTheScheduleDatesIsTheStoredScheduleToTheCent) {
  ASSERT_EQ(PaymentImport(connection.Database(), platform).RecalculateUnpaidBills(),
            static_cast<qint64>(kBills.size()));
  int charged = 0;
  for (const BillCase& b : kBills) ExpectScheduleEqualsQuotes(std::stoll(b.billNo), b.taxYr, &charged);
  // The town, county, city and Yates rules charge from February on; the school and village rules not before July.
  EXPECT_GE(charged, 9) << "the table must reach penalty and interest, not only the bare amounts";
}

TEST_F(PayoffQuoteTest, APaidBillOwesNothingAndTheDeletionOfItsPaymentStoresTheQuotedSchedule) {
  extract.Insert({{"Bill_No", "40"},
                  {"DescCode", "Y1"},
                  {"FileKey", "573001-1"},
                  {"BillAmt", "100.00"},
                  {"TotalTax", "100.00"},
                  {"Paid_Date", "01/15/2026"},
                  {"Paid_Flag", "P"},
                  {"Teller", "LC"}});
  const PayoffQuote paid = QuoteOf(40, Date::FromYmd(2026, 3, 3));
  EXPECT_TRUE(paid.paid);
  EXPECT_EQ(paid.totalDue, Decimal());
  EXPECT_EQ(paid.penalty + paid.interest, Decimal());
  EXPECT_TRUE(paid.goodThrough.IsEmpty());
  EXPECT_EQ(PaidDateOf(paid.bill), "01/15/2026");

  QTemporaryDir home;
  const DeletionOutcome deleted = PaymentReversal(connection.Database(), ProgramFolder(home.path()))
                                      .DeletePayment(40, QDateTime::currentDateTime());
  ASSERT_TRUE(deleted.deleted) << deleted.text.toStdString();
  int charged = 0;
  ExpectScheduleEqualsQuotes(40, "2026", &charged);
  EXPECT_EQ(charged, 2) << "February and March carry interest";
}

// A deletion computes the schedule from the bill as it was read, with its credit, and then clears
// the credit; the schedule is still what the quote's function gives for the bill as read.
TEST_F(PayoffQuoteTest, TheDeletionOfAPaymentWithACreditStoresTheScheduleOfTheBillAsRead) {
  extract.Insert({{"Bill_No", "41"},
                  {"DescCode", "Y1"},
                  {"FileKey", "573001-1"},
                  {"BillAmt", "100.00"},
                  {"Credit", "10.00"},
                  {"TotalTax", "90.00"},
                  {"Paid_Date", "01/15/2026"},
                  {"Paid_Flag", "P"}});
  const BillRecord asRead = QuoteOf(41, Date()).bill;
  QTemporaryDir home;
  ASSERT_TRUE(PaymentReversal(connection.Database(), ProgramFolder(home.path()))
                  .DeletePayment(41, QDateTime::currentDateTime())
                  .deleted);
  for (const auto& [month, column] : {std::pair{1, "BalDue"}, std::pair{2, "PayDue1"}, std::pair{3, "PayDue2"}})
    EXPECT_EQ(AmountDueOn(ScheduleInputsOf(asRead), Date::FromYmd(2026, month, 3)).amount.ToFixed(2),
              extract.Text(41, column))
        << column;
  EXPECT_EQ(extract.Text(41, "PayDue2"), "101.60") << "the rules' base is 100.00 less twice the credit";
}

TEST_F(PayoffQuoteTest, ABillWithoutAFourDigitTaxYearOwesItsAmountOnEveryDay) {
  for (const Date& day : {Date::FromYmd(2026, 3, 16), Date::FromYmd(2027, 6, 15)}) {
    const PayoffQuote quote = QuoteOf(23, day);
    EXPECT_EQ(quote.totalDue.ToFixed(2), kBillAmt) << day.Text();
    EXPECT_EQ(quote.penalty + quote.interest, Decimal()) << day.Text();
    EXPECT_TRUE(quote.goodThrough.IsEmpty()) << day.Text();
  }
}

// The definition a quote answers to: the text rules called with the bill's columns and the day.
TEST_F(PayoffQuoteTest, EveryLineOfTheBreakdownIsTheRulesCalledWithTheDay) {
  const std::vector<std::string> days = {"01/03/2026", "01/31/2026", "02/02/2026", "02/03/2026",
                                         "03/16/2026", "03/31/2026", "07/02/2026", "08/03/2026",
                                         "10/16/2026", "11/16/2026", "01/04/2027", "06/15/2027"};
  const Decimal billAmt = *Decimal::Parse(kBillAmt);
  for (const BillCase& b : kBills) {
    // The text rules read a tax year such as "26" as the year 26; the quote does not (see below).
    if (FourDigitTaxYear(b.taxYr) == 0) continue;
    const Decimal credit = *Decimal::Parse(b.credit);
    const std::string district = std::string(b.fileKey).substr(0, 6);
    for (const std::string& day : days) {
      const Date asOf = Date::FromText(day);
      const PayoffQuote quote = QuoteOf(std::stoll(b.billNo), asOf);
      const Decimal penalty =
          CalcPen(billAmt - credit, credit, asOf, district, b.taxYr, b.descCode, b.schoolCode, Decimal(), Date(), "N");
      const Decimal interest =
          CalcInt(billAmt - credit, credit, asOf, district, b.taxYr, b.descCode, Date(), Decimal());
      const std::string where = std::string(b.billNo) + " " + b.descCode + " " + day;
      EXPECT_FALSE(quote.paid) << where;
      EXPECT_EQ(quote.asOf, asOf) << where;
      EXPECT_EQ(quote.penalty, penalty) << where;
      EXPECT_EQ(quote.interest, interest) << where;
      EXPECT_EQ(quote.totalDue, billAmt + penalty + interest) << where;
      EXPECT_EQ(quote.goodThrough, GetCurrPenDate(asOf, b.taxYr, b.descCode, b.schoolCode, "N", "N")) << where;
    }
  }
}

// A month's deadline that falls on a Saturday (January 31, 2026) holds to the Monday after; the
// day after a deadline is in the next period.
TEST_F(PayoffQuoteTest, AWeekendDeadlineHoldsToTheMondayAndTheDayAfterOwesMore) {
  extract.Insert({{"Bill_No", "50"}, {"DescCode", "Y1"}, {"FileKey", "573001-1"}, {"BillAmt", "100.00"}});
  const struct {
    const char* day;
    const char* interest;
    const char* total;
    const char* goodThrough;
  } cases[] = {
      {"01/30/2026", "0.00", "100.00", "02/02/2026"},  // Friday
      {"01/31/2026", "0.00", "100.00", "02/02/2026"},  // Saturday, the month's deadline
      {"02/02/2026", "0.00", "100.00", "02/02/2026"},  // the Monday it moved to
      {"02/03/2026", "1.00", "101.00", "03/02/2026"},  // the day after
      {"03/03/2026", "2.00", "102.00", "03/31/2026"},  // the day after the next (moved) deadline
  };
  for (const auto& c : cases) {
    const PayoffQuote quote = QuoteOf(50, Date::FromText(c.day));
    EXPECT_EQ(quote.penalty.ToFixed(2), "0.00") << c.day;
    EXPECT_EQ(quote.interest.ToFixed(2), c.interest) << c.day;
    EXPECT_EQ(quote.totalDue.ToFixed(2), c.total) << c.day;
    EXPECT_EQ(quote.goodThrough.Text(), c.goodThrough) << c.day;
  }
}

TEST_F(PayoffQuoteTest, APaidFlagOtherThanBlankIsPaidAndANullFlagIsUnpaid) {
  extract.Insert({{"Bill_No", "60"}, {"Paid_Flag", std::nullopt}});
  extract.Insert({{"Bill_No", "61"}, {"Paid_Flag", "X"}});
  EXPECT_FALSE(QuoteOf(60, Date::FromYmd(2026, 5, 1)).paid);
  EXPECT_TRUE(QuoteOf(61, Date::FromYmd(2026, 5, 1)).paid);
}

}  // namespace
}  // namespace pavlon
