#pragma once

#include "calc/decimal.h"
#include "posting/odbc_statement.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pavlon {

// A statement on the bill table failed; the text carries the database's own message.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// Text forms of the bill table: dates are text, never date columns, and the
// empty form of every date column is two blanks.
inline constexpr const char* kEmptyDateText = "  ";
// A due date the calendar cannot give is stored as eight blanks, the width of "mm/dd/yy".
inline constexpr const char* kNoDueDateText = "        ";

// What a web payment writes into its bill.
struct PaymentPosting {
  qint64 billNo = 0;
  Decimal billAmt;      // the bill's own BillAmt, written back unchanged
  Decimal credit;
  QString creditNo;     // two blanks after a web payment
  Decimal penalty;
  Decimal totalPaid;    // TotalTax and CashAmt
  QString paidDate;     // Paid_Date and Post_Date, "mm/dd/yyyy" as cut from the record
  QString paidFlag;     // "P" or one blank
};

// Which row of the bill table a recalculated schedule goes back to. Rows are
// told apart by the database's own row identity where it has one (SQLite's
// rowid, PostgreSQL's ctid packed as block * 65536 + item), so two rows with one
// bill number, or a row with no number, each get their own schedule; on other
// databases by the bill number.
using RowKey = std::int64_t;

// The columns the amount-due rules read from an unpaid bill.
struct UnpaidBill {
  RowKey row = 0;
  qint64 billNo = 0;  // 0 when NULL
  QString fileKey;
  QString taxYr;
  QString descCode;
  QString schoolCode;
  Decimal billAmt;
  Decimal credit;
  Decimal fees;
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

// How long the bill table's statements wait for a database that another program
// holds locked. The SQLite driver itself waits kLockNoticeAfter on each try (the
// connection sets its Timeout); then the user is told, and the statement is
// tried again until giveUpAfter has passed.
inline constexpr std::chrono::milliseconds kLockNoticeAfter{2000};
inline const QString kWaitingForLockText = QStringLiteral("waiting for the database (locked by another program)");
struct LockWait {
  std::chrono::milliseconds giveUpAfter{30000};
  std::function<void(const QString& notice)> notice;  // told once per wait
};

// The bill table ARLMYR. Every statement the program runs on it lives here;
// values are always bound parameters, so a quote in an SBL or a file can never
// change a statement. NULLs read as blanks (text) and zero (amounts); amounts
// are rounded to cents as soon as they are read.
class BillTable {
 public:
  explicit BillTable(QSqlDatabase db, LockWait lockWait = {}) : db_(std::move(db)), lockWait_(std::move(lockWait)) {}

  // An error text when the data source has no readable bill table, empty otherwise.
  static QString CheckTableExists(const QSqlDatabase& db);

  void Begin();
  void Commit();
  void Rollback();

  // The BillAmt of the bill a payment record belongs to: the bill with that
  // number, else (only when no bill has that number) the first bill with that
  // SBL; an empty SBL never matches.
  std::optional<Decimal> FindPaymentBillAmount(qint64 billNo, const QString& sbl);
  // Marks the bill paid; returns the number of rows changed.
  int PostPayment(const PaymentPosting& posting);

  // Every unpaid bill (Paid_Flag blank or NULL), in the table's own order, handed
  // to `visit` as it is read by one forward-only statement; the statement has
  // been read to its end and closed when this returns, so no lock is left behind.
  void ReadUnpaidBills(const std::function<void(const UnpaidBill&)>& visit);
  // Writes a fresh schedule into the row and marks it unpaid (blank flag and
  // teller), only if the row is still unpaid: a paid row is never touched.
  // Returns the rows changed; `billNo` names the bill in an error.
  int WriteSchedule(RowKey row, qint64 billNo, const PaymentSchedule& schedule);

  // The delete-payment search: bills whose number is `billNo` (when above 0) or whose SBL is `sbl`, by bill number.
  std::vector<BillRecord> SearchBills(qint64 billNo, const QString& sbl);
  // Every row with the bill number: one, none, or several where the number is not unique.
  std::vector<BillRecord> ReadBills(qint64 billNo);
  // The delete-payment list's opening select: the seven list columns of bill 999999. Its rows are never
  // shown (the list starts empty); it proves the bill table readable, else throws DatabaseError.
  void RunListPlaceholder();
  // Clears the payment columns of the bill as it was read and writes its fresh schedule. Only a row
  // that still has the bill's number, SBL and tax year and is still marked paid ("P") changes, so a
  // row changed since it was read is left alone. Returns the rows changed.
  int ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule);

 private:
  // A statement prepared on first use and kept: the passes run the same few
  // statements once per payment record or unpaid bill, straight through ODBC.
  OdbcStatement& Prepared(const QString& statement, std::vector<OdbcStatement::Parameter> parameters);
  // Runs a statement again while the database reports it locked, within the LockWait.
  void Patiently(const std::function<void()>& operation);
  enum class RowIdentity { kRowid, kCtid, kBillNo };
  RowIdentity Identity();

  std::optional<RowIdentity> identity_;

  QSqlDatabase db_;
  LockWait lockWait_;
  std::map<QString, std::unique_ptr<OdbcStatement>> prepared_;
};

}  // namespace pavlon
