// The roll: the bills a filter selects, by bill number, each with what it owes as of a date,
// and the summary of them; read through the engine and through pavlon-cli bills and summary.
#include "quote/bill_roll.h"
#include "bills/bill_table.h"
#include "db/database_connection.h"
#include "test_cli.h"
#include "test_extract.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pavlon {
namespace {

using Status = BillFilter::Status;

// Two parcels on Main Street (one owner with an apostrophe), a bill without an owner or a flag,
// a paid bill whose owner holds % and _, and a bill whose number starts with another's.
void InsertRoll(const test::TestDatabase& db) {
  // Bills 101, 102 and 104 share the SBL start 12.34 (104 through 12.340), so a prefix search
  // finds all three; 101 and 103 are both on a Main street, written in differing case.
  db.Insert({{"Bill_No", "101"},
             {"SblPrt", "12.34-1-5"},
             {"Own1", "O'Brien, Pat"},
             {"Addr_No", "12"},
             {"Addr_Name", "Main St"},
             {"DescCode", "CO"},
             {"SchoolCode", "S1"},
             {"BillAmt", "100.00"}});
  db.Insert({{"Bill_No", "102"},
             {"SblPrt", "12.34-1-6"},
             {"Own1", "Smith John"},
             {"Addr_No", "5"},
             {"Addr_Name", "Oak Ave"},
             {"DescCode", "CO"},
             {"SchoolCode", "S2"},
             {"BillAmt", "200.00"},
             {"Paid_Flag", "P"},
             {"Paid_Date", "01/15/2026"},
             {"TotalTax", "200.00"}});
  // NULL owner and NULL paid flag: the tests expect the flag to count as unpaid and the owner to
  // read as an empty string.
  db.Insert({{"Bill_No", "103"},
             {"SblPrt", "55.00-2-1"},
             {"Own1", std::nullopt},
             {"Addr_No", "7"},
             {"Addr_Name", "main street"},
             {"DescCode", "Y1"},
             {"SchoolCode", "S1"},
             {"BillAmt", "50.00"},
             {"Paid_Flag", std::nullopt}});
  // The owner holds % and _, so a search for either character must match only this bill rather
  // than act as a pattern wildcard.
  db.Insert({{"Bill_No", "104"},
             {"SblPrt", "12.340-9-9"},
             {"Own1", "100% Trust_Co"},
             {"Addr_No", "1"},
             {"Addr_Name", "Elm"},
             {"DescCode", "Y1"},
             {"SchoolCode", "S2"},
             {"BillAmt", "80.00"},
             {"Paid_Flag", "P"},
             {"Paid_Date", "02/20/2026"},
             {"TotalTax", "81.60"}});
  // Bill number 1012 begins with 101, so an exact bill-number search must leave it out; its NULL
  // school code sorts before S1 and S2, and its code SC belongs to no other bill.
  db.Insert({{"Bill_No", "1012"},
             {"SblPrt", "9.9-9-9"},
             {"Own1", "Jones"},
             {"Addr_No", "3"},
             {"Addr_Name", "Hill Rd"},
             {"DescCode", "SC"},
             {"SchoolCode", std::nullopt},
             {"BillAmt", "300.00"}});
}

// The as-of date for reads through the engine; the CLI tests pass their dates as text instead.
const Date kAsOf = Date::FromYmd(2026, 2, 10);

// Each test runs once per database named by the parameter (SQLite and PostgreSQL, instantiated
// below), so filters and orders must behave alike on both.
class BillRollTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The bills are inserted before the connection opens; an empty error message is how success is
  // detected, and the message is printed on failure.
  void SetUp() override {
    db = test::MakeTestDatabase(GetParam());
    InsertRoll(*db);
    const QString error = connection.Connect(db->ConnectionString()).Error().message;
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }

  // Gathers the lines ReadRoll hands to its callback, in the order it delivers them, so tests can
  // compare bill-number sequences.
  std::vector<RollLine> Roll(const BillFilter& filter, const Date& asOf = kAsOf) const {
    BillTable table(connection.Database());
    std::vector<RollLine> lines;
    ReadRoll(table, filter, asOf, [&](const RollLine& line) { lines.push_back(line); });
    return lines;
  }

  // Appends --home with this test's temporary folder and --connect with the same database, so the
  // CLI sees exactly the rows the engine reads.
  test::CliRun Cli(const QStringList& arguments) const {
    return test::RunProgram(PAVLON_CLI,
                            arguments + QStringList{"--home", home.path(), "--connect", db->ConnectionString()});
  }

  std::unique_ptr<test::TestDatabase> db;
  DatabaseConnection connection;
  QTemporaryDir home;
};

std::vector<qint64> BillNumbers(const std::vector<RollLine>& lines) {
  std::vector<qint64> numbers;
  for (const RollLine& line : lines) numbers.push_back(line.bill.billNo);
  return numbers;
}

// The tab-separated fields of each line after the header.
std::vector<QStringList> Rows(const std::string& out) {
  // Line one is the header and is dropped; SkipEmptyParts removes the empty piece after the final
  // newline, while splitting on tabs keeps empty fields, so column positions stay fixed when
  // paid_date or good_through is blank.
  QStringList lines = QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  std::vector<QStringList> rows;
  for (qsizetype i = 1; i < lines.size(); ++i) rows.push_back(lines[i].split(QLatin1Char('\t')));
  return rows;
}

struct FilterCase {
  const char* name;
  BillFilter filter;
  std::vector<qint64> listed;
};

// Filter fields run status, search text, tax kind, school district. The search is trimmed and
// matches a whole bill number (" 101 " finds 101, not 1012), an SBL prefix, or a street or owner
// anywhere in any case; fields combine, e.g. unpaid, "main", S1 keeps 101 and 103.
TEST_P(BillRollTest, EachFilterAndTheirCombinationsSelectTheirBillsByNumber) {
  // clang-format off
  const std::vector<FilterCase> cases = {
      {"everything", {}, {101, 102, 103, 104, 1012}},
      {"unpaid, a NULL flag among them", {Status::kUnpaid, "", "", ""}, {101, 103, 1012}},
      {"paid", {Status::kPaid, "", "", ""}, {102, 104}},
      {"a bill number exactly", {Status::kAll, " 101 ", "", ""}, {101}},
      {"an SBL from its start", {Status::kAll, "12.34", "", ""}, {101, 102, 104}},
      {"an SBL not from its start", {Status::kAll, "34-1", "", ""}, {}},
      {"a street anywhere, any case", {Status::kAll, "MAIN", "", ""}, {101, 103}},
      {"an owner with an apostrophe", {Status::kAll, "o'brien", "", ""}, {101}},
      {"a percent sign is itself", {Status::kAll, "%", "", ""}, {104}},
      {"an underscore is itself", {Status::kAll, "t_c", "", ""}, {104}},
      {"a tax kind", {Status::kAll, "", "Y1", ""}, {103, 104}},
      {"an unknown tax kind", {Status::kAll, "", "ZZ", ""}, {}},
      {"a school district", {Status::kAll, "", "", "S1"}, {101, 103}},
      {"an unknown school district", {Status::kAll, "", "", "S9"}, {}},
      {"unpaid of a tax kind", {Status::kUnpaid, "", "Y1", ""}, {103}},
      {"unpaid on a street in a district", {Status::kUnpaid, "main", "", "S1"}, {101, 103}},
      {"paid, by SBL, in a district, of a tax kind", {Status::kPaid, "12.34", "Y1", "S2"}, {104}},
  };
  // clang-format on
  for (const FilterCase& c : cases) EXPECT_EQ(BillNumbers(Roll(c.filter)), c.listed) << c.name;
}

// Every bill the filter selects, page by page in the order asked, as the Bills window reads them.
std::vector<BillRecord> Sorted(BillTable& table, const BillFilter& filter, const BillOrder& order) {
  // The page state starts at the first page and is advanced by each read until AtEnd; page holds
  // only the latest page's bills, which are appended to all.
  BillTable::FilteredBillPages pages;
  std::vector<BillRecord> all;
  std::vector<BillRecord> page;
  while (!pages.AtEnd()) {
    table.ReadFilteredPage(filter, pages, page, order);
    all.insert(all.end(), page.begin(), page.end());
  }
  return all;
}

std::vector<qint64> BillNumbers(const std::vector<BillRecord>& bills) {
  std::vector<qint64> numbers;
  for (const BillRecord& bill : bills) numbers.push_back(bill.billNo);
  return numbers;
}

struct OrderCase {
  const char* name;
  BillOrder order;
  BillFilter filter;
  std::vector<qint64> listed;
};

// Worked orders: owner ascending puts the NULL owner (103) first, then 100% Trust_Co, Jones,
// O'Brien, Smith; status ascending lists the unpaid 101, 103, 1012 before the paid 102 (01/15) and
// 104 (02/20); amount paid puts the unpaid zeros before 81.60 and 200.00. Equal keys here fall in
// ascending bill number.
TEST_P(BillRollTest, EachSortableColumnOrdersTheBillsInTheDatabase) {
  using Key = BillOrder::Key;
  // clang-format off
  const std::vector<OrderCase> cases = {
      {"bill number, descending", {Key::kBillNo, true}, {}, {1012, 104, 103, 102, 101}},
      {"owner, a NULL one first, any case", {Key::kOwner, false}, {}, {103, 104, 1012, 101, 102}},
      {"street, then the house number", {Key::kAddress, false}, {}, {104, 1012, 101, 103, 102}},
      {"tax kind, equal ones in a fixed order", {Key::kDescCode, false}, {}, {101, 102, 1012, 103, 104}},
      {"school district, a NULL one first", {Key::kSchool, false}, {}, {1012, 101, 103, 102, 104}},
      {"bill amount, descending", {Key::kBillAmt, true}, {}, {1012, 102, 101, 104, 103}},
      {"status: unpaid, then by the date paid", {Key::kStatus, false}, {}, {101, 103, 1012, 102, 104}},
      {"status, descending", {Key::kStatus, true}, {}, {104, 102, 1012, 103, 101}},
      {"amount paid", {Key::kAmountPaid, false}, {}, {101, 103, 1012, 104, 102}},
      {"owner, of the unpaid bills on Main", {Key::kOwner, true}, {Status::kUnpaid, "main", "", ""}, {101, 103}},
  };
  // clang-format on
  BillTable table(connection.Database());
  for (const OrderCase& c : cases) EXPECT_EQ(BillNumbers(Sorted(table, c.filter, c.order)), c.listed) << c.name;
}

TEST_P(BillRollTest, ASortedReadOfManyPagesReadsEveryBillOnceInOrder) {
  // Many equal amounts across the pages' ends: the row's place in the table orders the equal ones.
  const int more = BillTable::kFilteredBillsPerPage + 7;
  // Adds a page and seven more bills whose amounts cycle 0.00, 10.05, 20.10, so long runs of equal
  // amounts cross page boundaries; the blank paid flag leaves them unpaid.
  db->Exec(
      "INSERT INTO ARLMYR (SblPrt,Bill_No,Own1,BillAmt,TaxYr,DescCode,Paid_Flag) "
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(more - 1) + ") SELECT '1.00-1-1', 100000 + i, 'Owner', (i % 3) * 10.05, '2026', 'CO', ' ' FROM n");
  BillTable table(connection.Database());
  const std::vector<BillRecord> bills = Sorted(table, {}, {BillOrder::Key::kBillAmt, true});
  // The five bills from InsertRoll plus the added ones.
  ASSERT_EQ(bills.size(), static_cast<size_t>(more) + 5);
  std::vector<qint64> numbers = BillNumbers(bills);
  for (size_t i = 1; i < bills.size(); ++i) EXPECT_GE(bills[i - 1].billAmt, bills[i].billAmt) << "at " << i;
  std::sort(numbers.begin(), numbers.end());
  // After sorting, any adjacent equal pair means a bill was returned on two pages.
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a bill read twice";
}

TEST_P(BillRollTest, APaidBillOwesNothingAndANullOwnerReadsBlank) {
  const std::vector<RollLine> lines = Roll({});
  ASSERT_EQ(lines.size(), 5U);
  // The roll comes in bill-number order, so index 1 is bill 102 (paid, TotalTax 200.00) and index
  // 2 is bill 103 (NULL owner and flag).
  const RollLine& paid = lines[1];
  EXPECT_TRUE(paid.paid);
  EXPECT_EQ(paid.amountDue, Decimal());
  EXPECT_EQ(paid.amountPaid, Decimal::FromCents(20000));
  EXPECT_TRUE(paid.goodThrough.IsEmpty());
  const RollLine& withoutOwner = lines[2];
  EXPECT_FALSE(withoutOwner.paid);
  EXPECT_EQ(withoutOwner.bill.own1, QString());
  EXPECT_EQ(withoutOwner.amountPaid, Decimal());
}

TEST_P(BillRollTest, ThePagesOfALargeTableReadEveryBillOnceInOrder) {
  // More bills than a page holds, inserted out of order: none lost or repeated across the pages.
  const int more = BillTable::kFilteredBillsPerPage + 7;
  // Bill numbers are 100000 plus i times a multiplier modulo the count, which scatters the
  // insertion order; the assertions then require each number from 100000 to 100000 + more - 1 once
  // and in order.
  db->Exec(
      "INSERT INTO ARLMYR (SblPrt,Bill_No,Own1,BillAmt,TaxYr,DescCode,Paid_Flag) "
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(more - 1) + ") SELECT '1.00-1-1', 100000 + (i * 7919) % " + std::to_string(more) +
      ", 'Owner', 100.00, '2026', 'CO', ' ' FROM n");
  // Of the InsertRoll bills only 101 is unpaid with code CO, so it leads and the added bills
  // follow: more + 1 lines in all.
  const std::vector<qint64> numbers = BillNumbers(Roll({Status::kUnpaid, "", "CO", ""}));
  ASSERT_EQ(numbers.size(), static_cast<size_t>(more) + 1);
  EXPECT_EQ(numbers.front(), 101);
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], 100000 + static_cast<qint64>(i) - 1);
}

TEST_P(BillRollTest, EveryUnpaidBillsAmountDueIsWhatTheQuoteGives) {
  for (const char* asOf : {"01/20/2026", "02/10/2026", "03/03/2026", "07/01/2026"}) {
    const test::CliRun bills = Cli({"bills", "--status", "unpaid", "--as-of", asOf});
    ASSERT_EQ(bills.exitCode, 0) << bills.err;
    const std::vector<QStringList> rows = Rows(bills.out);
    // The unpaid bills are 101, 103 and 1012.
    ASSERT_EQ(rows.size(), 3U) << bills.out;
    for (const QStringList& row : rows) {
      const test::CliRun quote = Cli({"quote", row[0], "--date", asOf});
      ASSERT_EQ(quote.exitCode, 0) << quote.err;
      const QStringList quoted = Rows(quote.out).at(0);
      // Fields 12 and 13 of a bills row are amount_due and good_through (see the header below);
      // fields 9 and 10 of the quote's first data row must carry the same text.
      EXPECT_EQ(row[12], quoted[9]) << "bill " << row[0].toStdString() << " as of " << asOf;   // total due
      EXPECT_EQ(row[13], quoted[10]) << "bill " << row[0].toStdString() << " as of " << asOf;  // good through
    }
  }
}

TEST_P(BillRollTest, TheBillsCommandPrintsTheHeaderAndEveryColumn) {
  const test::CliRun run = Cli({"bills", "--as-of", "02/10/2026", "--search", "12.34"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The search 12.34 matches the SBL prefix of 101, 102 and 104; as of 02/10/2026 the unpaid 101
  // owes its 100.00 good through 03/16/2026, while paid bills show amount_due 0.00 and a blank
  // good_through.
  EXPECT_EQ(run.out,
            "bill_no\tsbl\towner\taddress\tdesc_code\ttax_year\tschool\tbill_amt\tcredit\tstatus\tpaid_date\t"
            "amount_paid\tamount_due\tgood_through\n"
            "101\t12.34-1-5\tO'Brien, Pat\t12 Main St\tCO\t2026\tS1\t100.00\t0.00\tunpaid\t\t0.00\t100.00\t03/16/2026\n"
            "102\t12.34-1-6\tSmith John\t5 Oak Ave\tCO\t2026\tS2\t200.00\t0.00\tpaid\t01/15/2026\t200.00\t0.00\t\n"
            "104\t12.340-9-9\t100% Trust_Co\t1 Elm\tY1\t2026\tS2\t80.00\t0.00\tpaid\t02/20/2026\t81.60\t0.00\t\n");
}

TEST_P(BillRollTest, TheSummarysSumsAreThoseOfTheRows) {
  for (const char* asOf : {"02/10/2026", "07/01/2026"}) {
    const test::CliRun bills = Cli({"bills", "--as-of", asOf});
    const test::CliRun summary = Cli({"summary", "--as-of", asOf});
    ASSERT_EQ(bills.exitCode, 0) << bills.err;
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    struct Sums {
      qint64 bills = 0, paid = 0, unpaid = 0;
      Decimal billed, paidBilled, paidAmount, unpaidTax, due;
    };
    std::map<QString, Sums> byCode;
    for (const QStringList& row : Rows(bills.out)) {
      // Every row adds to its own tax code's sums and to the ALL sums, so ALL must equal the whole
      // listing.
      for (Sums* sums : {&byCode[row[4]], &byCode[QStringLiteral("ALL")]}) {
        const Decimal billAmt = *Decimal::Parse(row[7].toStdString());
        ++sums->bills;
        sums->billed += billAmt;
        // Column 9 is status, 11 amount_paid and 12 amount_due: paid bills add what was paid,
        // unpaid ones add their bill amount as unpaid tax and their amount due.
        if (row[9] == QLatin1String("paid")) {
          ++sums->paid;
          sums->paidBilled += billAmt;
          sums->paidAmount += *Decimal::Parse(row[11].toStdString());
        } else {
          ++sums->unpaid;
          sums->unpaidTax += billAmt;
          sums->due += *Decimal::Parse(row[12].toStdString());
        }
      }
    }
    const std::vector<QStringList> lines = Rows(summary.out);
    // The map holds one entry per tax code plus ALL, so the summary must have exactly that many
    // lines, with ALL last.
    ASSERT_EQ(lines.size(), byCode.size()) << summary.out;
    EXPECT_EQ(lines.back()[0], QLatin1String("ALL"));
    for (const QStringList& line : lines) {
      const Sums& sums = byCode[line[0]];
      const std::string where = line.join(' ').toStdString() + " as of " + asOf;
      EXPECT_EQ(line[1].toLongLong(), sums.bills) << where;
      EXPECT_EQ(line[2].toLongLong(), sums.paid) << where;
      EXPECT_EQ(line[3].toStdString(), sums.paidAmount.ToFixed(2)) << where;
      EXPECT_EQ(line[4].toLongLong(), sums.unpaid) << where;
      EXPECT_EQ(line[5].toStdString(), sums.unpaidTax.ToFixed(2)) << where;
      EXPECT_EQ(line[6].toStdString(), sums.due.ToFixed(2)) << where;
    }
  }
  // Paid 280.00 of 730.00 billed; Y1 paid 80.00 of 130.00.
  const test::CliRun summary = Cli({"summary", "--as-of", "02/10/2026"});
  // percent_collected divides the bill amounts of paid bills by all bill amounts, not the amounts
  // paid: CO 200/300 = 66.67, Y1 80/130 = 61.54, ALL 280/730 = 38.36.
  EXPECT_EQ(summary.out,
            "desc_code\tbills\tpaid_bills\tpaid_amount\tunpaid_bills\tunpaid_tax\tamount_due\tpercent_collected\n"
            "CO\t2\t1\t200.00\t1\t100.00\t100.00\t66.67\n"
            "SC\t1\t0\t0.00\t1\t300.00\t300.00\t0.00\n"
            "Y1\t2\t1\t81.60\t1\t50.00\t50.50\t61.54\n"
            "ALL\t5\t2\t281.60\t3\t450.00\t450.50\t38.36\n");
}

// The name generator uses the parameter itself, so test names end in SQLite or PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Databases, BillRollTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

TEST(BillRollRowsWithoutNumber, ComeFirstAsBillZero) {
  test::TestExtract extract;
  // The table is recreated with its first " NOT NULL" erased (9 characters, that text's length) so
  // a row may have no bill number.
  extract.Exec("DROP TABLE ARLMYR");
  std::string definition = test::BillTableDefinition(false);
  definition.erase(definition.find(" NOT NULL"), 9);
  extract.Exec(definition);
  extract.Insert({{"Bill_No", "5"}});
  extract.Insert({{"Bill_No", std::nullopt}, {"Own1", "No Number"}});
  DatabaseConnection connection;
  ASSERT_TRUE(connection.Connect(extract.ConnectionString()).Error().message.isEmpty());
  BillTable table(connection.Database());
  std::vector<QString> owners;
  ReadRoll(table, {}, kAsOf, [&](const RollLine& line) { owners.push_back(line.bill.own1); });
  // The numberless row reads as bill zero and so comes before bill 5.
  EXPECT_EQ(owners, (std::vector<QString>{"No Number", "Owner"}));
}

TEST(BillRollCli, MalformedDatesAndOptionsAreUsageErrors) {
  test::TestExtract extract;
  struct Case {
    QStringList arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"bills", "--as-of", "02/30/2026"}, "pavlon-cli: \"02/30/2026\" is not a date mm/dd/yyyy\n"},
      {{"summary", "--as-of", "2026-02-01"}, "pavlon-cli: \"2026-02-01\" is not a date mm/dd/yyyy\n"},
      {{"bills", "--status", "owing"}, "pavlon-cli: --status takes all, unpaid or paid, not \"owing\"\n"},
      {{"bills", "--tax-kind", "CO"}, "pavlon-cli bills: Unknown option 'tax-kind'."},
      {{"summary", "--status", "paid"}, "pavlon-cli summary: Unknown option 'status'."},
      {{"bills", "extra"}, "pavlon-cli bills: unexpected argument \"extra\""},
  };
  for (const Case& c : cases) {
    const test::CliRun run = test::RunProgram(
        PAVLON_CLI, c.arguments + QStringList{"--home", extract.Home(), "--connect", extract.ConnectionString()});
    const std::string where = c.arguments.join(' ').toStdString();
    // A usage error exits with code 2 and writes nothing to standard output; only the start of
    // standard error is compared, so text printed after the message does not matter.
    EXPECT_EQ(run.exitCode, 2) << where;
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << where;
    EXPECT_EQ(run.out, "") << where;
  }
}

}  // namespace
}  // namespace pavlon
