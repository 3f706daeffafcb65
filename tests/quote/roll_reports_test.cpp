// The printed lists of the roll, page by page as they are built before any is painted: the
// unpaid bills with their totals per tax kind, and the summary, over a real SQLite extract.
#include "quote/roll_reports.h"
#include "db/database_connection.h"
#include "test_extract.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavlon {
namespace {

// Keeps every page it is handed.
class KeptPages : public ReportPageSink {
 public:
  // Pages are copied in the order the report writer hands them over.
  void AddPage(const ReportPage& page) override { pages.push_back(page); }
  std::vector<ReportPage> pages;
};

// The lines of a page in one style, each as its cells joined by " | ".
std::vector<QString> LinesOf(const ReportPage& page, ReportLineStyle style) {
  std::vector<QString> lines;
  // Lines of other styles are skipped, so a test can compare only the rows, totals or titles of a
  // page, still in page order.
  for (const ReportLine& line : page.lines)
    if (line.style == style) lines.push_back(QStringList(line.cells.begin(), line.cells.end()).join(" | "));
  return lines;
}

double HeightOf(const ReportPage& page) {
  // Adds up ReportLineHeight for each line's style. The long-list test compares this sum with the
  // space a page has above its footer.
  double height = 0;
  for (const ReportLine& line : page.lines) height += ReportLineHeight(line.style);
  return height;
}

// A fixed as-of date keeps penalties, interest and good-through dates in the expected lines
// independent of today.
const Date kAsOf = Date::FromYmd(2026, 2, 10);

class RollReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bill 7 is an unpaid Y1 bill with an owner and an address. Bill 8 is a paid Y1 bill of 40.00.
    // Bill 9 is an unpaid CO bill of 60.00 with a null owner, which appears as an empty owner
    // cell.
    extract.Insert(
        {{"Bill_No", "7"}, {"DescCode", "Y1"}, {"Own1", "O'Brien, Pat"}, {"Addr_No", "12"}, {"Addr_Name", "Main St"}});
    extract.Insert({{"Bill_No", "8"},
                    {"DescCode", "Y1"},
                    {"BillAmt", "40.00"},
                    {"TotalTax", "40.00"},
                    {"Paid_Date", "01/15/2026"},
                    {"Paid_Flag", "P"}});
    extract.Insert({{"Bill_No", "9"}, {"DescCode", "CO"}, {"BillAmt", "60.00"}, {"Own1", std::nullopt}});
    // A failed connection ends the test here, before any report is built.
    const QString error = connection.Connect(extract.ConnectionString()).Error().message;
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }

  std::vector<ReportPage> Unpaid(const BillFilter& filter = {}) {
    // Each call builds a fresh BillTable over the fixture's connection and returns every page the
    // report handed to the sink, with "Town of Vellmark" as the office line.
    BillTable table(connection.Database());
    KeptPages kept;
    WriteUnpaidBillsReport(table, filter, kAsOf, "Town of Vellmark", kept);
    return kept.pages;
  }

  test::TestExtract extract;
  DatabaseConnection connection;
};

TEST_F(RollReportsTest, TheUnpaidListHasOneLinePerUnpaidBillAndTotalsPerTaxKind) {
  // Bill 8 is paid and stays off the list even though the filter asks for paid bills.
  const std::vector<ReportPage> pages = Unpaid({BillFilter::Status::kPaid, "", "", ""});  // the status is not asked
  ASSERT_EQ(pages.size(), 1U);
  const ReportPage& page = pages.front();
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kOffice), std::vector<QString>{"Town of Vellmark"});
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kTitle),
            (std::vector<QString>{"Unpaid bills as of 02/10/2026", "Totals by tax kind"}));
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kHeading),
            (std::vector<QString>{"Bill # | Owner | Address | Tax kind | Amount due | Good through",
                                  "Tax kind | Bills | Tax | Amount due"}));
  // Bill 7 owes its penalty as of the date; bill 9 (CO) owes its amount until March 16.
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kRow),
            (std::vector<QString>{"7 | O'Brien, Pat | 12 Main St | Y1 | 101.00 | 03/02/2026",
                                  "9 |  | 12 Main St | CO | 60.00 | 03/16/2026", "CO | 1 | 60.00 | 60.00",
                                  "Y1 | 1 | 100.00 | 101.00"}));
  // The grand total adds the per-kind rows: 2 bills, tax 100.00 + 60.00 = 160.00, and amount due
  // 101.00 + 60.00 = 161.00. Per-kind rows share the kRow style with bill rows.
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kTotal), std::vector<QString>{"All | 2 | 160.00 | 161.00"});
  EXPECT_EQ(page.footer, "Page 1");
}

TEST_F(RollReportsTest, TheFilterNarrowsTheListAndIsNamedUnderTheTitle) {
  // The search "main" and the kind CO together leave only bill 9. Both conditions are echoed in
  // one text line under the title.
  const std::vector<ReportPage> pages = Unpaid({BillFilter::Status::kAll, "main", "CO", ""});
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(LinesOf(pages[0], ReportLineStyle::kText), std::vector<QString>{"Search \"main\"; Tax kind CO"});
  EXPECT_EQ(LinesOf(pages[0], ReportLineStyle::kTotal), std::vector<QString>{"All | 1 | 60.00 | 60.00"});
}

TEST_F(RollReportsTest, NoUnpaidBillsSaysSoAndTotalsZero) {
  // The kind ZZ matches no bill. The page still carries the filter line, a "No unpaid bills." line
  // and a total of zeros.
  const std::vector<ReportPage> pages = Unpaid({BillFilter::Status::kAll, "", "ZZ", ""});
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(LinesOf(pages[0], ReportLineStyle::kText), (std::vector<QString>{"Tax kind ZZ", "No unpaid bills."}));
  EXPECT_EQ(LinesOf(pages[0], ReportLineStyle::kTotal), std::vector<QString>{"All | 0 | 0.00 | 0.00"});
}

TEST_F(RollReportsTest, ALongListGoesOnFullPagesEachWithItsHeaderAndNumber) {
  // The recursive CTE counts i from 0 to 149, adding 150 unpaid CO bills numbered 1000 to 1149 at
  // 10.00 each.
  extract.Exec(
      "INSERT INTO ARLMYR (SblPrt,Bill_No,Own1,BillAmt,TaxYr,DescCode,SchoolCode,Paid_Flag) WITH RECURSIVE n(i) AS "
      "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149) SELECT '1.00-1-1', 1000 + i, 'Owner', 10.00, "
      "'2026', 'CO', '461801', ' ' FROM n");
  const std::vector<ReportPage> pages = Unpaid();
  // The 150 new bills plus bills 7 and 9 make 152 rows.
  ASSERT_EQ(pages.size(), 4U);  // 152 bills at 48 lines a page, then the totals
  std::vector<QString> billNumbers;
  for (size_t i = 0; i < pages.size(); ++i) {
    const ReportPage& page = pages[i];
    EXPECT_EQ(page.number, static_cast<int>(i) + 1);
    EXPECT_EQ(page.footer, QStringLiteral("Page %1").arg(i + 1));
    EXPECT_LE(HeightOf(page), 792 - 72 - 16) << "page " << i + 1 << " runs into its footer";
    ASSERT_GE(page.lines.size(), 4U);
    EXPECT_EQ(page.lines[0].cells, std::vector<QString>{"Town of Vellmark"});
    EXPECT_EQ(page.lines[1].cells, std::vector<QString>{"Unpaid bills as of 02/10/2026"});
    // Index 0 holds the office and index 1 the title. Index 3 must be the column headings on every
    // page, not only the first.
    EXPECT_EQ(page.lines[3].style, ReportLineStyle::kHeading) << "page " << i + 1 << " without its column headings";
    for (const ReportLine& line : page.lines)
      if (line.style == ReportLineStyle::kRow && line.cells.size() == 6) billNumbers.push_back(line.cells[0]);
  }
  ASSERT_EQ(billNumbers.size(), 152U);
  EXPECT_EQ(billNumbers.front(), "7");
  // Bills 7 and 9 sort before 1000, so 1000 is the third bill.
  EXPECT_EQ(billNumbers[2], "1000");
  EXPECT_EQ(billNumbers.back(), "1149");
  // The tax is 150 × 10.00 + 100.00 + 60.00 = 1660.00, and the amount due is one more (1661.00)
  // for bill 7's 1.00.
  EXPECT_EQ(LinesOf(pages.back(), ReportLineStyle::kTotal), std::vector<QString>{"All | 152 | 1660.00 | 1661.00"});
}

TEST_F(RollReportsTest, TheSummaryGivesEveryGroupWithItsPercentagesAndPageOfPages) {
  BillTable table(connection.Database());
  // The summary covers all three bills with an empty filter. The report gets "Tax kind Y1" only as
  // the text to print and an empty office name.
  const RollSummary summary = SummarizeRoll(table, {}, kAsOf);
  KeptPages kept;
  WriteRollSummaryReport(summary, kAsOf, "Tax kind Y1", "", kept);
  ASSERT_EQ(kept.pages.size(), 1U);
  const ReportPage& page = kept.pages.front();
  EXPECT_TRUE(LinesOf(page, ReportLineStyle::kOffice).empty());  // no office name set
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kTitle), std::vector<QString>{"Summary of the bills as of 02/10/2026"});
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kText), std::vector<QString>{"Tax kind Y1"});
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kTotal),
            std::vector<QString>{"All bills | 3 | 1 | 40.00 | 2 | 160.00 | 161.00 | 20.00% | 33.33%"});
  // Rows come by tax kind (Y1 gives 40 / 140 = 28.57% and 1 / 2 = 50.00%), then by school code.
  EXPECT_EQ(LinesOf(page, ReportLineStyle::kRow),
            (std::vector<QString>{"CO | 1 | 0 | 0.00 | 1 | 60.00 | 60.00 | 0.00% | 0.00%",
                                  "Y1 | 2 | 1 | 40.00 | 1 | 100.00 | 101.00 | 28.57% | 50.00%",
                                  "461801 | 3 | 1 | 40.00 | 2 | 160.00 | 161.00 | 20.00% | 33.33%"}));
  EXPECT_EQ(page.footer, "Page 1 of 1");
}

TEST_F(RollReportsTest, ASummaryOfManyGroupsNumbersItsPagesOfTheirCount) {
  RollSummary summary;
  // operator[] creates 120 empty groups named S000 to S119, padded to three digits, which are
  // enough to run past one page.
  for (int school = 0; school < 120; ++school) summary.bySchool[QStringLiteral("S%1").arg(school, 3, 10, QChar('0'))];
  KeptPages kept;
  WriteRollSummaryReport(summary, kAsOf, {}, "Town of Vellmark", kept);
  ASSERT_GT(kept.pages.size(), 1U);
  for (const ReportPage& page : kept.pages)
    EXPECT_EQ(page.footer, QStringLiteral("Page %1 of %2").arg(page.number).arg(kept.pages.size()));
}

}  // namespace
}  // namespace pavlon
