// The import's floor on an SQLite extract: only the database work of an import,
// through the SQLite C library, in one transaction, with the import's page cache:
// one prepared lookup per payment record (a second, by SBL, where no bill has its
// number), one prepared UPDATE per posted bill, one read of the unpaid bills in the
// table's order and one prepared UPDATE per unpaid bill. Values are bound as numbers
// and static texts, never through strings made for the purpose.
//
// The amounts due the floor writes are the rules' own, so that its end state is the
// import's; they are computed before the clock starts, from a read on a connection of
// their own that is closed again, so that the rules' time and that read's cached pages
// are no part of the floor. Prints "floor seconds: S" for the timed work alone.
// Usage: import_floor_sqlite EXTRACT PAYMENT_FILE
#include "bills/amount_due.h"
#include "posting/payment_record.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace pavlon;

// The import's SQLite page cache (DatabaseConnection), in KiB.
constexpr int kPageCacheKiB = 32 * 1024;

[[noreturn]] void Die(sqlite3* db, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) Die(db, sql);
  return statement;
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(db, sql);
}

// An amount as the import writes it: cents, stored as the REAL (or, when whole, INTEGER)
// that the column's NUMERIC affinity makes of the text "1234.50".
void BindCents(sqlite3_stmt* s, int i, long long cents) { sqlite3_bind_double(s, i, static_cast<double>(cents) / 100); }

struct Payment {
  long long billNo;
  std::string sbl;
  bool paid;
  long long webBillCents;
  long long penaltyCents;
  long long totalCents;
  std::string paymentDate;
};

struct Schedule {
  sqlite3_int64 row;
  std::array<long long, 3> cents;
  std::array<std::string, 3> dueDate;
};

std::vector<Payment> ReadPayments(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Payment> payments;
  for (size_t at = 0; at + kPaymentRecordSize <= bytes.size(); at += kPaymentRecordSize) {
    const PaymentRecord r = ParsePaymentRecord(std::string_view(bytes).substr(at, kPaymentRecordSize));
    payments.push_back({r.billNo, r.sbl.toStdString(), r.paid, r.webBillAmount.Cents(), r.penaltyPaid.Cents(),
                        r.TotalPaid().Cents(), r.paymentDate.toStdString()});
  }
  return payments;
}

std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

Decimal ColumnAmount(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return {};
  return Decimal::Parse(ColumnText(s, i)).value_or(Decimal()).RoundHalfUp(2);
}

// The schedule of every bill unpaid now, in rowid order. The bills the payment file posts
// are among them, and get no schedule then; the others read the same terms after the posting.
std::vector<Schedule> PrecomputeSchedules(const char* extract) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(extract, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Die(db, extract);
  sqlite3_stmt* read = Prepare(db,
                               "Select rowid,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode from ArlmYr "
                               "where (Paid_Flag = ' ' OR Paid_Flag is null) ORDER BY rowid");
  std::vector<Schedule> schedules;
  while (sqlite3_step(read) == SQLITE_ROW) {
    const ScheduleInputs inputs{ColumnAmount(read, 4), ColumnAmount(read, 5), ColumnAmount(read, 6),
                                ColumnText(read, 1),   ColumnText(read, 2),   ColumnText(read, 3),
                                ColumnText(read, 7)};
    const PaymentSchedule s = ComputePaymentSchedule(inputs);
    schedules.push_back({sqlite3_column_int64(read, 0),
                         {s.balDue.Cents(), s.payDue1.Cents(), s.payDue2.Cents()},
                         {s.dueDate.toStdString(), s.dueDate1.toStdString(), s.dueDate2.toStdString()}});
  }
  sqlite3_finalize(read);
  sqlite3_close(db);
  return schedules;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXTRACT PAYMENT_FILE\n", argv[0]);
    return 2;
  }
  const std::vector<Payment> payments = ReadPayments(argv[2]);
  const std::vector<Schedule> schedules = PrecomputeSchedules(argv[1]);

  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) Die(db, argv[1]);
  Exec(db, ("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB)).c_str());
  sqlite3_stmt* byNumber = Prepare(db, "Select BillAmt from ArlmYr where Bill_No = ?");
  sqlite3_stmt* bySbl = Prepare(db, "Select BillAmt from ArlmYr where SblPrt = ?");
  sqlite3_stmt* post = Prepare(db,
                               "UPDATE ARLMYR Set BillAmt = ?,Credit = ?,CreditNo = '  ',Penalty = ?,TotalTax = ?,"
                               "Paid_Date = ?,Paid_Flag = 'P',Post_Date = ?,Teller = 'LC',CashAmt = ?,BalDue = null,"
                               "DueDate = '  ',PayDue1 = null,DueDate1 = '  ',PayDue2 = null,DueDate2 = '  ' "
                               "WHERE Bill_No = ?");
  sqlite3_stmt* unpaid = Prepare(db,
                                 "Select rowid,Bill_No,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode "
                                 "from ArlmYr where (Paid_Flag = ' ' OR Paid_Flag is null)");
  sqlite3_stmt* write = Prepare(db,
                                "UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = ?,DueDate = ?,PayDue1 = ?,"
                                "DueDate1 = ?,PayDue2 = ?,DueDate2 = ? WHERE rowid = ? "
                                "AND (Paid_Flag = ' ' OR Paid_Flag is null)");
  Exec(db, "BEGIN IMMEDIATE");
  long posted = 0;
  for (const Payment& p : payments) {
    sqlite3_reset(byNumber);
    sqlite3_bind_int64(byNumber, 1, p.billNo);
    if (sqlite3_step(byNumber) != SQLITE_ROW) {
      if (!p.sbl.empty()) {
        sqlite3_reset(bySbl);
        sqlite3_bind_text(bySbl, 1, p.sbl.data(), static_cast<int>(p.sbl.size()), SQLITE_STATIC);
        (void)sqlite3_step(bySbl);  // found by SBL alone: reported, never posted
      }
      continue;
    }
    const long long billCents = std::llround(sqlite3_column_double(byNumber, 0) * 100);
    if (!p.paid) continue;
    sqlite3_reset(post);
    BindCents(post, 1, billCents);
    BindCents(post, 2, p.webBillCents < billCents ? billCents - p.webBillCents : 0);
    BindCents(post, 3, p.penaltyCents);
    BindCents(post, 4, p.totalCents);
    sqlite3_bind_text(post, 5, p.paymentDate.data(), static_cast<int>(p.paymentDate.size()), SQLITE_STATIC);
    sqlite3_bind_text(post, 6, p.paymentDate.data(), static_cast<int>(p.paymentDate.size()), SQLITE_STATIC);
    BindCents(post, 7, p.totalCents);
    sqlite3_bind_int64(post, 8, p.billNo);
    if (sqlite3_step(post) != SQLITE_DONE) Die(db, "posting");
    ++posted;
  }
  long rewritten = 0;
  auto schedule = schedules.begin();
  while (sqlite3_step(unpaid) == SQLITE_ROW) {
    const sqlite3_int64 row = sqlite3_column_int64(unpaid, 0);
    // The rules' inputs are read as the import reads them, though their schedule is at hand.
    for (int column = 1; column <= 8; ++column) (void)sqlite3_column_text(unpaid, column);
    while (schedule != schedules.end() && schedule->row < row) ++schedule;
    if (schedule == schedules.end() || schedule->row != row) {
      std::fprintf(stderr, "row %lld was not unpaid before the posting\n", static_cast<long long>(row));
      return 1;
    }
    sqlite3_reset(write);
    for (int stage = 0; stage < 3; ++stage) {
      BindCents(write, 1 + 2 * stage, schedule->cents[stage]);
      const std::string& date = schedule->dueDate[stage];
      sqlite3_bind_text(write, 2 + 2 * stage, date.data(), static_cast<int>(date.size()), SQLITE_STATIC);
    }
    sqlite3_bind_int64(write, 7, row);
    if (sqlite3_step(write) != SQLITE_DONE) Die(db, "writing an amount due");
    ++rewritten;
  }
  Exec(db, "COMMIT");
  for (sqlite3_stmt* s : {byNumber, bySbl, post, unpaid, write}) sqlite3_finalize(s);
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu payment records, %ld posted, %ld unpaid bills rewritten\nfloor seconds: %.3f\n", payments.size(),
              posted, rewritten, seconds);
  return 0;
}
