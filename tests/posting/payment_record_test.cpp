/*
 * Tests the fixed-width reading of one payment record and the text of the load totals.
 * HandMadeRecord builds a blank 704-character record and writes each field at its 1-based column
 * with At. The tests read it with ParsePaymentRecord and check every field, then overwrite one
 * field at a time to check the older forms a field can take. A round trip through
 * BuildPaymentRecord checks that the builder puts the date where the reader looks for it.
 */
#include "posting/payment_record.h"
#include "posting/payment_import.h"

#include <gtest/gtest.h>

namespace pavlon {
namespace {

// Places text at a 1-based position, as the web site's record layout counts.
void At(std::string& record, size_t position, const std::string& text) {
  // position - 1 turns the layout's 1-based column into a string index, and replace with a length
  // of text.size() overwrites exactly that many characters, so the record keeps its 704 length.
  record.replace(position - 1, text.size(), text);
}

std::string HandMadeRecord() {
  // Fields that are never set read as blanks.
  std::string record(704, ' ');
  At(record, 1, "2024");
  At(record, 13, "0001234");
  // Amounts are 11 digits with two implied decimals, so "00000010050" reads as 100.50.
  At(record, 284, "00000010050");
  At(record, 295, "Y");
  At(record, 308, "00000010000");
  At(record, 352, "00000000150");
  At(record, 363, "20240315");
  // The SBL field carries leading blanks, which the reader drops.
  At(record, 678, "  12.34-1-5");
  return record;
}

TEST(PaymentRecordTest, CutsEveryFieldFromItsPosition) {
  const PaymentRecord r = ParsePaymentRecord(HandMadeRecord());
  EXPECT_EQ(r.billNo, 1234);
  EXPECT_EQ(r.billText, "1234");
  EXPECT_EQ(r.webBillAmount.ToFixed(2), "100.50");
  EXPECT_TRUE(r.paid);
  EXPECT_EQ(r.PaidFlag(), "P");
  EXPECT_EQ(r.taxPaid.ToFixed(2), "100.00");
  EXPECT_EQ(r.penaltyPaid.ToFixed(2), "1.50");
  // Tax plus penalty: 100.00 + 1.50 = 101.50; the web bill amount of 100.50 plays no part.
  EXPECT_EQ(r.TotalPaid().ToFixed(2), "101.50");
  // The field holds YYYYMMDD and is given out as MM/DD/YYYY.
  EXPECT_EQ(r.paymentDate, "03/15/2024");
  EXPECT_EQ(r.sbl, "12.34-1-5");
  EXPECT_EQ(
      ParsePaymentRecord(BuildPaymentRecord({2024, 1234, Decimal::FromCents(10050), 'Y', Decimal::FromCents(10000),
                                             Decimal::FromCents(150), "20240315", "  12.34-1-5"}))
          .paymentDate,
      r.paymentDate);
}

// Each case overwrites a single field of the hand-made record; every other field keeps its
// hand-made value. A date that is not valid is only rearranged, not checked, so "2024AB99" becomes
// "AB/99/2024".
TEST(PaymentRecordTest, LegacyFieldForms) {
  struct Case {
    const char* name;
    size_t position;
    std::string text;
    std::function<void(const PaymentRecord&)> check;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"no payment date gives January 3 of the record's year", 363, "00000000",
       [](const PaymentRecord& r) { EXPECT_EQ(r.paymentDate, "01/03/2024"); }},
      {"a date that is no date is posted as cut", 363, "2024AB99",
       [](const PaymentRecord& r) { EXPECT_EQ(r.paymentDate, "AB/99/2024"); }},
      {"blank bill number reads 0", 13, "       ", [](const PaymentRecord& r) { EXPECT_EQ(r.billText, "0"); }},
      {"leading blanks are skipped", 13, "   0042", [](const PaymentRecord& r) { EXPECT_EQ(r.billNo, 42); }},
      {"digits stop at the first non-digit", 13, "12A4567", [](const PaymentRecord& r) { EXPECT_EQ(r.billNo, 12); }},
      {"indicator other than Y is not paid", 295, "N", [](const PaymentRecord& r) { EXPECT_EQ(r.PaidFlag(), " "); }},
      {"lower-case y is not paid", 295, "y", [](const PaymentRecord& r) { EXPECT_FALSE(r.paid); }},
      {"all-blank SBL is empty", 678, std::string(25, ' '), [](const PaymentRecord& r) { EXPECT_EQ(r.sbl, ""); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    // All cases run in one test, so the trace puts the case's name into any failure message.
    SCOPED_TRACE(c.name);
    std::string record = HandMadeRecord();
    At(record, c.position, c.text);
    c.check(ParsePaymentRecord(record));
  }
}

// A one-byte piece still reads without failing: bill 0 and an empty SBL. Padding is 0x1A followed
// by only CR, LF or blanks, and any digits after it make it not padding.
TEST(PaymentRecordTest, AShortPieceReadsBlankBeyondItsEnd) {
  const PaymentRecord r = ParsePaymentRecord("\x1a");
  EXPECT_EQ(r.billNo, 0);
  EXPECT_EQ(r.sbl, "");
  EXPECT_TRUE(IsEndOfFilePadding("\x1a\r\n  "));
  EXPECT_FALSE(
      IsEndOfFilePadding("\x1a"
                         "2024"));
}

// PictureAmount right-aligns to a fixed width with thousands separators; 999,999,999.99 fills the
// whole width. Each line ends in "\n\r", and the credit and changed-tax lines appear only once
// those amounts are set.
TEST(LoadTotalsTest, PictureAndOptionalLines) {
  EXPECT_EQ(PictureAmount(Decimal::FromCents(123450)), "      1,234.50");
  EXPECT_EQ(PictureAmount(Decimal()), "          0.00");
  EXPECT_EQ(PictureAmount(Decimal::FromCents(99999999999)), "999,999,999.99");
  LoadTotals totals;
  totals.tax = Decimal::FromCents(123450);
  totals.penalty = Decimal::FromCents(5);
  EXPECT_EQ(LoadTotalsText(totals), "Tax Bill Amt      1,234.50\n\rPenalty Amt          0.05\n\r");
  totals.credit = Decimal::FromCents(50);
  totals.taxChanged = Decimal::FromCents(100);
  EXPECT_EQ(LoadTotalsText(totals),
            "Tax Bill Amt      1,234.50\n\rPenalty Amt          0.05\n\rCredit Amt           0.50\n\r"
            "Tax Amt Changed          1.00\n\r");
  // In the totals box the labels are padded, so that every amount ends in the same column.
  for (const QString& line : LoadTotalsText(totals, kTotalsLabelWidth).split("\n\r", Qt::SkipEmptyParts))
    EXPECT_EQ(line.size(), kTotalsLabelWidth + kPictureWidth) << line.toStdString();
}

}  // namespace
}  // namespace pavlon
