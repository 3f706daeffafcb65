/*
 * Reads and writes the fixed-width records of the payment file. Each field is cut from a record by
 * its 1-based position and width, and a short record reads as blank past its end. Amounts are
 * digit strings with two implied decimals. Building a record works the other way: it fills a
 * record of blanks with zero-padded numbers and text, then ends it with a carriage return and a
 * line feed. IsEndOfFilePadding tells a trailing scrap of end-of-file bytes from a short record.
 */
#include "posting/payment_record.h"

#include "calc/legacy_number.h"

#include <algorithm>
#include <cstdio>

namespace pavlon {
namespace {

// 1-based positions and widths of the fields of a payment record.
struct Field {
  size_t position;
  size_t width;
};
constexpr Field kYear{1, 4};
constexpr Field kBillNo{13, 7};
constexpr Field kWebBillAmount{284, 11};
constexpr Field kPaidIndicator{295, 1};
constexpr Field kTaxPaid{308, 11};
constexpr Field kPenaltyPaid{352, 11};
constexpr Field kPaymentDate{363, 8};
constexpr Field kSbl{678, 25};

std::string_view Cut(std::string_view record, Field field) {
  // Positions are 1-based. A start past the end gives an empty view, and substr clips the width at
  // the end. On a 290-byte record, kWebBillAmount (284, 11) gives 7 bytes and kTaxPaid (308) gives
  // none.
  const size_t start = field.position - 1;
  if (start >= record.size()) return {};
  return record.substr(start, field.width);
}

std::string_view Cut(std::string_view record, size_t position, size_t width) {
  return Cut(record, Field{position, width});
}

// The number LegacyNumber reads is taken as a count of cents, so digits that read as 12345 give
// 123.45.
Decimal ImpliedCents(std::string_view digits) { return Decimal::FromCents(LegacyNumber(digits)); }

// A field's bytes as text. A NUL shows as a blank: bound to a statement it would
// end the text there, and a date or an SBL cut short is another value.
QString Latin1(std::string_view text) {
  QString latin1 = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return latin1.replace(QChar(u'\0'), QChar(u' '));
}

QString PaymentDateText(std::string_view record) {
  // An all-zero date stands for the first day of March of the record's year, cut from positions
  // 1-4.
  if (Cut(record, kPaymentDate) == "00000000") return QStringLiteral("01/03/") + Latin1(Cut(record, kYear));
  // Reorders yyyymmdd at 363-370 into mm/dd/yyyy. A record that ends before position 363 cuts
  // three empty pieces and gives "//".
  return Latin1(Cut(record, 367, 2)) + '/' + Latin1(Cut(record, 369, 2)) + '/' + Latin1(Cut(record, 363, 4));
}

void Put(std::string& record, Field field, std::string_view text) {
  // Replaces exactly as many bytes as it writes, so the record keeps its length. Shorter text
  // leaves the rest of the field blank, and longer text is clipped to the width.
  record.replace(field.position - 1, std::min(field.width, text.size()), text.substr(0, field.width));
}

std::string ZeroPadded(int64_t value, size_t width) {
  // Negative values are written as 0. Too many digits keep only the last `width` of them: 42 at
  // width 4 gives "0042", and 123456789 at width 7 gives "3456789".
  std::string digits = std::to_string(value < 0 ? 0 : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits.substr(digits.size() - width);
}

}  // namespace

PaymentRecord ParsePaymentRecord(std::string_view record) {
  PaymentRecord r;
  r.billNo = LegacyNumber(Cut(record, kBillNo));
  // Built from the parsed number, so the bill's leading zeros drop out.
  r.billText = QString::number(r.billNo);
  r.webBillAmount = ImpliedCents(Cut(record, kWebBillAmount));
  // Only an exact "Y" counts as paid. A blank, a lower-case y or a field past the record's end
  // does not.
  r.paid = Cut(record, kPaidIndicator) == "Y";
  r.taxPaid = ImpliedCents(Cut(record, kTaxPaid));
  r.penaltyPaid = ImpliedCents(Cut(record, kPenaltyPaid));
  r.paymentDate = PaymentDateText(record);
  // Trimmed after NULs become blanks, so NUL padding is trimmed with the spaces.
  r.sbl = Latin1(Cut(record, kSbl)).trimmed();
  return r;
}

std::string BuildPaymentRecord(const PaymentRecordContent& c) {
  // Starts as all blanks, so unwritten fields and the gaps between fields stay spaces.
  std::string record(kPaymentRecordSize, ' ');
  Put(record, kYear, ZeroPadded(c.year, kYear.width));
  Put(record, kBillNo, ZeroPadded(c.billNo, kBillNo.width));
  Put(record, kWebBillAmount, ZeroPadded(c.webBillAmount.Cents(), kWebBillAmount.width));
  Put(record, kPaidIndicator, std::string(1, c.paidIndicator));
  Put(record, kTaxPaid, ZeroPadded(c.taxPaid.Cents(), kTaxPaid.width));
  Put(record, kPenaltyPaid, ZeroPadded(c.penaltyPaid.Cents(), kPenaltyPaid.width));
  Put(record, kPaymentDate, c.paymentDate);
  Put(record, kSbl, c.sbl);
  // The last two bytes, positions 703-704, hold the line end whatever the fields held.
  record[kPaymentRecordSize - 2] = '\r';
  record[kPaymentRecordSize - 1] = '\n';
  return record;
}

bool IsEndOfFilePadding(std::string_view piece) {
  // An empty piece counts as padding, because all_of holds on an empty range.
  return std::all_of(piece.begin(), piece.end(),
                     [](char c) { return c == '\x1a' || c == '\r' || c == '\n' || c == ' ' || c == '\0'; });
}

}  // namespace pavlon
