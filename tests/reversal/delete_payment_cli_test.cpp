// pavlon-cli delete-payment: the deletion engine for one bill number, without windows.
#include "test_cli.h"
#include "test_extract.h"

#include <QFile>

#include <tuple>

#include <gtest/gtest.h>

namespace pavlon {
namespace {

using test::CliRun;

CliRun DeletePayment(const test::TestExtract& extract, const QString& bill) {
  // Runs the delete-payment subcommand on one bill text, against the extract's home folder and
  // connection.
  return test::RunProgram(PAVLON_CLI,
                          {"delete-payment", bill, "--home", extract.Home(), "--connect", extract.ConnectionString()});
}

TEST(DeletePaymentCliTest, PrintsTheCaptionAndTextOfTheDeletion) {
  test::TestExtract extract;
  // No BillAmt is given, yet after the deletion BalDue reads 100.00.
  extract.Insert({{"Bill_No", "1234"},
                  {"SblPrt", "12.34-1-5"},
                  {"DescCode", "Y1"},
                  {"TotalTax", "1523.40"},
                  {"Paid_Date", "01/15/2026"},
                  {"Paid_Flag", "P"},
                  {"Teller", "LC"}});
  const CliRun run = DeletePayment(extract, "1234");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Stdout holds the caption line and then the text line, each ending in a newline.
  EXPECT_EQ(run.out, "12.34-1-5 Bill # 1234\nPayment on 01/15/2026 for 1523.40 DELETED!\n");
  // A deleted payment leaves a single blank in Paid_Flag.
  EXPECT_EQ(extract.Text(1234, "Paid_Flag"), " ");
  EXPECT_EQ(extract.Text(1234, "BalDue"), "100.00");
}

TEST(DeletePaymentCliTest, ABillThatIsNotThereOrNotANumberIsAnError) {
  test::TestExtract extract;
  extract.Insert({{"Bill_No", "1234"}, {"Paid_Flag", "P"}});
  // A bill that is not there fails at run time (1); a text that is no bill number is a usage error (2).
  // clang-format off
  const std::vector<std::tuple<QString, std::string, int>> cases = {
      {"999", "pavlon-cli: Bill # 999: Payment NOT deleted: no bill has the number 999.\n", 1},
      {"12x", "pavlon-cli: \"12x\" is not a bill number\n", 2},
      {"0", "pavlon-cli: \"0\" is not a bill number\n", 2},
  };
  // clang-format on
  for (const auto& [bill, error, exitCode] : cases) {
    const CliRun run = DeletePayment(extract, bill);
    EXPECT_EQ(run.exitCode, exitCode) << bill.toStdString();
    // Stderr must match exactly, including the "pavlon-cli: " prefix.
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(run.out, "");
  }
  // Bill 1234 is still marked paid after every case, so no failure touched it.
  EXPECT_EQ(extract.Text(1234, "Paid_Flag"), "P");
}

TEST(DeletePaymentCliTest, ABillWithoutAPaymentIsRefused) {
  test::TestExtract extract;
  // A Paid_Flag of one blank means unpaid, so the deletion is refused with a nonzero exit.
  extract.Insert({{"Bill_No", "1234"}, {"SblPrt", "12.34-1-5"}, {"Paid_Flag", " "}});
  const CliRun run = DeletePayment(extract, "1234");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("bill 1234 has no payment to delete"), std::string::npos) << run.err;
  // The refusal writes nothing: BalDue stays null and no DeletedPayments.csv appears in the
  // program folder.
  EXPECT_TRUE(extract.IsNull(1234, "BalDue")) << "no schedule was written";
  EXPECT_FALSE(QFile::exists(extract.Folder().PavlonFile("DeletedPayments.csv")));
}

}  // namespace
}  // namespace pavlon
