#pragma once

#include "calc/decimal.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace pavlon {

// Text forms of the bill table: dates are text, never date columns, and the
// empty form of every date column is two blanks.
inline constexpr const char* kEmptyDateText = "  ";
// A due date the calendar cannot give is stored as eight blanks, the width of "mm/dd/yy".
inline constexpr const char* kNoDueDateText = "        ";

// What a web payment writes into its bill.
struct PaymentPosting {
  qint64 billNo = 0;
  Decimal billAmt;  // the bill's own BillAmt, written back unchanged
  Decimal credit;
  QString creditNo;  // two blanks after a web payment
  Decimal penalty;
  Decimal totalPaid;  // TotalTax and CashAmt
  QString paidDate;   // Paid_Date and Post_Date, "mm/dd/yyyy" as cut from the record
  QString paidFlag;   // "P" or one blank
};

// Which row of the bill table a recalculated schedule goes back to. Rows are
// told apart by the database's own row identity where it has one (SQLite's
// rowid, PostgreSQL's ctid packed as block * 65536 + item), so two rows with one
// bill number, or a row with no number, each get their own schedule; on other
// databases by the bill number.
using RowKey = std::int64_t;

// What the amount-due rules read from a bill. The texts are UTF-8 and short: the
// recalculation reads them for every unpaid bill into the same strings, page after
// page, without allocating.
struct ScheduleInputs {
  Decimal billAmt;
  Decimal credit;
  Decimal fees;  // no rule reads them; the recalculation and the quote leave them 0.00
  std::string fileKey;
  std::string taxYr;
  std::string descCode;
  std::string schoolCode;
};

// An unpaid bill as the recalculation reads it: the row its schedule goes back to, and what the rules read.
struct UnpaidBill {
  RowKey row = 0;
  qint64 billNo = 0;  // 0 when NULL
  ScheduleInputs terms;
};

// Amounts due by each of the three due dates of the tax year, with due dates as stored ("mm/dd/yy").
struct PaymentSchedule {
  Decimal balDue;
  QString dueDate;
  Decimal payDue1;
  QString dueDate1;
  Decimal payDue2;
  QString dueDate2;
};

// A fresh schedule for one row of the recalculation, as the row stores it: what the bill owes
// by the end of each of its three penalty periods, and the last day of each ("mm/dd/yy", or
// eight blanks), kept without a QString since the recalculation writes one for every unpaid
// bill. `billNo` names the bill in an error.
struct ScheduleWrite {
  RowKey row = 0;
  qint64 billNo = 0;
  std::array<Decimal, 3> amountDue;
  std::array<std::array<char, 8>, 3> dueDate;
};

// A bill as the delete-payment list and the payment deletion see it.
struct BillRecord {
  QString sblPrt;
  qint64 billNo = 0;
  QString addrNo;
  QString addrName;
  QString paidDate;
  Decimal totalTax;
  QString own1;
  Decimal billAmt;
  QString taxYr;
  QString descCode;
  QString schoolCode;
  Decimal credit;
  QString fileKey;
  Decimal penalty;
  QString paidFlag;
  QString postDate;
  QString teller;
  Decimal cashAmt;
  QString creditNo;
};

// Whether a bill is paid, decided here alone: a bill is unpaid while its Paid_Flag is blank
// or NULL (as the bill table's statements on unpaid bills ask), and any mark there means
// paid; the mark "P" is a posted payment, the only kind a deletion takes back.
[[nodiscard]] inline bool IsUnpaid(const BillRecord& bill) { return bill.paidFlag.trimmed().isEmpty(); }
[[nodiscard]] inline bool HasPayment(const BillRecord& bill) { return bill.paidFlag == QLatin1String("P"); }

// Which bills a list of the roll shows. A search matches a bill whose number is the
// text, whose SBL starts with it, or whose owner or street holds it anywhere, without
// regard to case; a tax kind or school district matches its code, and an empty one
// matches every bill.
struct BillFilter {
  enum class Status { kAll, kUnpaid, kPaid };
  Status status = Status::kAll;
  QString search;
  QString descCode;
  QString schoolCode;

  friend bool operator==(const BillFilter&, const BillFilter&) = default;
};

// The order of a list of the roll: a column the database sorts by, then the row's place in the
// table to keep equal values in a fixed order. Owner and address sort without regard to case,
// amounts by their cents, the status unpaid first and then by the date paid. What a bill owes
// as of a date is computed, not stored, so no database can sort by it.
struct BillOrder {
  enum class Key {
    kBillNo,
    kSbl,
    kOwner,
    kAddress,
    kDescCode,
    kTaxYear,
    kSchool,
    kBillAmt,
    kCredit,
    kStatus,
    kAmountPaid
  };
  Key key = Key::kBillNo;
  bool descending = false;
};

}  // namespace pavlon
