// The import's floor: the same lookups, postings and amount-due updates issued
// straight through the SQLite C API in one transaction, with the same rules.
// Usage: import_baseline EXTRACT PAYMENT_FILE
#include "bills/amount_due.h"
#include "posting/payment_record.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace pavlon;

// SQLITE_TRANSIENT makes SQLite copy the text, which the two overloads below need: the std::string
// they pass is a temporary that is gone once the bind returns.
void Bind(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.c_str(), -1, SQLITE_TRANSIENT);
}
void Bind(sqlite3_stmt* s, int i, const QString& text) { Bind(s, i, text.toStdString()); }
void Bind(sqlite3_stmt* s, int i, Decimal amount) { Bind(s, i, amount.ToFixed(2)); }

// A NULL column gives an empty string instead of a null pointer.
std::string Column(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Reads the column as a double, prints it to six places, parses that text and rounds half up to
// cents; for example, 1234.5 becomes "1234.500000" and then 1234.50. NULL, or text that will not
// parse, gives zero.
Decimal Amount(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", sqlite3_column_double(s, i));
  return Decimal::Parse(text).value_or(Decimal()).RoundHalfUp(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXTRACT PAYMENT_FILE\n", argv[0]);
    return 2;
  }
  // The clock starts before the database is opened, so the time printed covers the whole run.
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  std::ifstream in(argv[2], std::ios::binary);
  // The whole payment file is held in memory; a file that cannot be opened yields no bytes and so
  // no records.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  sqlite3_stmt *lookup, *post, *unpaid, *schedule;
  // A single statement matches on either the bill number or the SBL; only the first row it returns
  // is used.
  sqlite3_prepare_v2(db, "Select BillAmt,Bill_No from ArlmYr where Bill_No = ? OR SblPrt = ?", -1, &lookup, nullptr);
  sqlite3_prepare_v2(db,
                     "UPDATE ARLMYR Set BillAmt = ?,Credit = ?,CreditNo = '  ',Penalty = ?,TotalTax = ?,Paid_Date = ?,"
                     "Paid_Flag = ?,Post_Date = ?,Teller = 'LC',CashAmt = ?,BalDue = null,DueDate = '  ',"
                     "PayDue1 = null,DueDate1 = '  ',PayDue2 = null,DueDate2 = '  ' WHERE Bill_no = ?",
                     -1, &post, nullptr);
  sqlite3_prepare_v2(db,
                     "Select Bill_No,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode from ArlmYr "
                     "where Paid_Flag = ' ' OR Paid_Flag is null",
                     -1, &unpaid, nullptr);
  sqlite3_prepare_v2(db,
                     "UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = ?,DueDate = ?,PayDue1 = ?,DueDate1 = ?,"
                     "PayDue2 = ?,DueDate2 = ? WHERE Bill_No = ?",
                     -1, &schedule, nullptr);
  // Everything up to the COMMIT below runs in one transaction.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  long records = 0;
  // Records have a fixed size, and trailing bytes too short for a whole record are ignored;
  // records counts every whole record, including those skipped below.
  for (size_t at = 0; at + kPaymentRecordSize <= bytes.size(); at += kPaymentRecordSize, ++records) {
    const PaymentRecord r = ParsePaymentRecord(std::string_view(bytes).substr(at, kPaymentRecordSize));
    sqlite3_reset(lookup);
    sqlite3_bind_int64(lookup, 1, r.billNo);
    Bind(lookup, 2, r.sbl);
    // The lookup runs even for unpaid records; a record with no matching bill, or one not marked
    // paid, is skipped without any posting.
    if (sqlite3_step(lookup) != SQLITE_ROW || !r.paid) continue;
    const Decimal billAmt = Amount(lookup, 0);
    sqlite3_reset(post);
    Bind(post, 1, billAmt);
    // The credit is the billed amount minus the web bill amount when the web amount is lower, and
    // zero otherwise; for example, 100.00 against 80.00 gives 20.00.
    Bind(post, 2, r.webBillAmount < billAmt ? billAmt - r.webBillAmount : Decimal());
    Bind(post, 3, r.penaltyPaid);
    Bind(post, 4, r.TotalPaid());
    Bind(post, 5, r.paymentDate);
    Bind(post, 6, r.PaidFlag());
    Bind(post, 7, r.paymentDate);
    Bind(post, 8, r.TotalPaid());
    // The UPDATE matches on the record's bill number, so a bill the lookup found only through its
    // SBL has no row changed.
    sqlite3_bind_int64(post, 9, r.billNo);
    sqlite3_step(post);
  }
  long bills = 0;
  // The read of unpaid bills follows the postings inside the same transaction, so it sees the
  // flags the postings just wrote.
  while (sqlite3_step(unpaid) == SQLITE_ROW) {
    // The column indexes follow the SELECT: 4 is BillAmt, 5 Credit, 6 Fees, 1 FileKey, 2 TaxYr, 3
    // DescCode and 7 SchoolCode, in the order ScheduleInputs takes them.
    const ScheduleInputs inputs{Amount(unpaid, 4),
                                Amount(unpaid, 5),
                                Amount(unpaid, 6),
                                QString::fromStdString(Column(unpaid, 1)),
                                QString::fromStdString(Column(unpaid, 2)),
                                QString::fromStdString(Column(unpaid, 3)),
                                QString::fromStdString(Column(unpaid, 7))};
    const PaymentSchedule s = ComputePaymentSchedule(inputs);
    sqlite3_reset(schedule);
    Bind(schedule, 1, s.balDue);
    Bind(schedule, 2, s.dueDate);
    Bind(schedule, 3, s.payDue1);
    Bind(schedule, 4, s.dueDate1);
    Bind(schedule, 5, s.payDue2);
    Bind(schedule, 6, s.dueDate2);
    // The schedule is written back by the Bill_No from column 0 of the row it was computed from.
    sqlite3_bind_int64(schedule, 7, sqlite3_column_int64(unpaid, 0));
    sqlite3_step(schedule);
    ++bills;
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Every statement is finalized before the connection is closed.
  for (sqlite3_stmt* s : {lookup, post, unpaid, schedule}) sqlite3_finalize(s);
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("baseline: %ld payment records, %ld unpaid bills recalculated in %.2f s\n", records, bills, seconds);
  return 0;
}
