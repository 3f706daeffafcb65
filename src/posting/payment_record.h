#pragma once

#include "calc/decimal.h"

#include <QString>

#include <string>
#include <string_view>

namespace pavlon {

// The web site's payment file TCWEBFMA: fixed records of 704 bytes, line end
// (if any) included. Numbers are digit strings; amounts carry two implied decimals.
inline constexpr int kPaymentRecordSize = 704;

// One payment record as the posting pass uses it.
struct PaymentRecord {
  qint64 billNo = 0;
  QString billText;       // the bill number without leading zeros or blanks
  Decimal webBillAmount;  // the bill amount as billed on the web
  bool paid = false;      // paid indicator "Y"
  Decimal taxPaid;
  Decimal penaltyPaid;
  QString paymentDate;  // "mm/dd/yyyy" as cut from the record, not validated
  QString sbl;          // trimmed

  [[nodiscard]] Decimal TotalPaid() const { return taxPaid + penaltyPaid; }
  [[nodiscard]] QString PaidFlag() const { return paid ? QStringLiteral("P") : QStringLiteral(" "); }
};

// Cuts the fields from a record; a short record reads as blank beyond its end.
[[nodiscard]] PaymentRecord ParsePaymentRecord(std::string_view record);

// What a record carries, for writing one (sample data and tests).
struct PaymentRecordContent {
  int year = 0;  // positions 1-4
  qint64 billNo = 0;
  Decimal webBillAmount;
  char paidIndicator = 'Y';
  Decimal taxPaid;
  Decimal penaltyPaid;
  std::string paymentDate = "00000000";  // yyyymmdd, or "00000000" for none
  std::string sbl;
};

// A complete 704-byte record, ending in carriage return and line feed.
[[nodiscard]] std::string BuildPaymentRecord(const PaymentRecordContent& content);

// True when a piece shorter than a record holds only end-of-file padding
// (0x1A, carriage returns, line feeds, blanks, NULs) and can be dropped silently.
[[nodiscard]] bool IsEndOfFilePadding(std::string_view piece);

}  // namespace pavlon
