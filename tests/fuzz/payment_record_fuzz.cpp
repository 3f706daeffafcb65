// The payment file as the import cuts it: pieces of 704 bytes, a shorter last
// piece dropped when it is only end-of-file padding, each piece parsed.
#include "fuzz_support.h"
#include "posting/payment_record.h"

#include <cstdint>

using namespace pavlon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file = fuzz::AsText(data, size);
  for (size_t offset = 0; offset < file.size(); offset += kPaymentRecordSize) {
    const std::string_view piece = file.substr(offset, kPaymentRecordSize);
    if (piece.size() < kPaymentRecordSize && IsEndOfFilePadding(piece)) break;
    const PaymentRecord record = ParsePaymentRecord(piece);
    fuzz::Require(record.billNo >= 0 && record.billNo <= 9'999'999, "the bill number has at most seven digits");
    fuzz::Require(record.billText == QString::number(record.billNo), "the bill text is the bill number");
    for (const Decimal amount : {record.webBillAmount, record.taxPaid, record.penaltyPaid, record.TotalPaid()})
      fuzz::Require(!amount.IsOverflow() && amount >= Decimal(),
                    "an amount of eleven digits is in range and not negative");
    fuzz::Require(record.paymentDate.size() <= 10, "the payment date text has at most ten characters");
    fuzz::Require(record.sbl.size() <= 25, "the SBL has at most 25 characters");
  }
  return 0;
}
