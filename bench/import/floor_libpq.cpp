// The import's floor on a PostgreSQL server: the same lookups, postings and
// amount-due updates, with the same rules, issued through libpq as prepared
// statements in pipeline mode, 1,000 to a pipeline, in one transaction; each amount due
// goes back to the row it was read from (its ctid), as the import writes it.
// Usage: import_floor_libpq CONNINFO PAYMENT_FILE
#include "bills/amount_due.h"
#include "posting/payment_record.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace pavlon;

// The most statements sent in one pipeline, used to batch both the payment records and the unpaid
// bills.
constexpr size_t kPipelineDepth = 1000;

// Prints the connection's last error and exits with status 1 without a COMMIT, so the server does
// not commit the open transaction.
[[noreturn]] void Die(PGconn* db, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(db));
  std::exit(1);
}

// With no parameter types given, the server infers each parameter's type from the SQL.
void Prepare(PGconn* db, const char* name, const char* sql) {
  PGresult* result = PQprepare(db, name, sql, 0, nullptr);
  if (PQresultStatus(result) != PGRES_COMMAND_OK) Die(db, name);
  PQclear(result);
}

// A statement counts as a success whether it returns rows or only a command status.
void Run(PGconn* db, const char* sql) {
  PGresult* result = PQexec(db, sql);
  if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) Die(db, sql);
  PQclear(result);
}

// One statement's parameters as texts.
struct Call {
  // Texts bound in order as $1, $2 and so on of the prepared statement.
  std::vector<std::string> values;
};

// Sends the calls of one prepared statement in one pipeline; hands each result to `take`.
template <typename Take>
void Pipeline(PGconn* db, const char* name, const std::vector<Call>& calls, Take take) {
  // An empty batch, such as one with no SBL lookups, returns before pipeline mode is entered.
  if (calls.empty()) return;
  if (PQenterPipelineMode(db) != 1) Die(db, "pipeline mode");
  for (const Call& call : calls) {
    std::vector<const char*> values;
    for (const std::string& v : call.values) values.push_back(v.c_str());
    // Every query is sent before any result is read; null lengths and formats make all parameters
    // text, and the final 0 asks for text results.
    if (PQsendQueryPrepared(db, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) != 1)
      Die(db, name);
  }
  // The sync closes the pipeline and makes the server send its results back.
  if (PQpipelineSync(db) != 1) Die(db, "sync");
  // Results arrive in the order the queries were sent, so result i belongs to calls[i].
  for (size_t i = 0; i < calls.size(); ++i) {
    PGresult* result = PQgetResult(db);
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) Die(db, name);
    take(i, result);
    PQclear(result);
    // Each query's results end with a null result, which has to be consumed before PQgetResult
    // will return the next query's result.
    PQclear(PQgetResult(db));  // the end of this query's results
  }
  // Once every query's results have been read, the sync result must come next; leaving pipeline
  // mode needs no results still pending.
  PGresult* sync = PQgetResult(db);
  if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Die(db, "sync result");
  PQclear(sync);
  if (PQexitPipelineMode(db) != 1) Die(db, "leaving pipeline mode");
}

// Parses the server's text form; NULL, or text that will not parse, gives zero, and the result is
// rounded half up to cents.
Decimal Amount(const PGresult* r, int row, int column) {
  if (PQgetisnull(r, row, column)) return {};
  return Decimal::Parse(PQgetvalue(r, row, column)).value_or(Decimal()).RoundHalfUp(2);
}

// libpq returns an empty string for a NULL value, so a NULL reads as "".
std::string Text(const PGresult* r, int row, int column) { return PQgetvalue(r, row, column); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CONNINFO PAYMENT_FILE\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  PGconn* db = PQconnectdb(argv[1]);
  if (PQstatus(db) != CONNECTION_OK) Die(db, "connect");
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // The bill number and the SBL are looked up by separate statements; the SBL lookup is sent only
  // for records that the number lookup did not find.
  Prepare(db, "lookup", "Select BillAmt from ArlmYr where Bill_No = $1");
  Prepare(db, "lookup by SBL", "Select BillAmt from ArlmYr where SblPrt = $1");
  Prepare(db, "post",
          "UPDATE ARLMYR Set BillAmt = $1,Credit = $2,CreditNo = '  ',Penalty = $3,TotalTax = $4,Paid_Date = $5,"
          "Paid_Flag = $6,Post_Date = $5,Teller = 'LC',CashAmt = $4,BalDue = null,DueDate = '  ',"
          "PayDue1 = null,DueDate1 = '  ',PayDue2 = null,DueDate2 = '  ' WHERE Bill_no = $7");
  // Keyed by the ctid that the unpaid read returned for the row, not by bill number.
  Prepare(db, "schedule",
          "UPDATE ARLMYR Set Paid_Flag = ' ',Teller = ' ',BalDue = $1,DueDate = $2,PayDue1 = $3,DueDate1 = $4,"
          "PayDue2 = $5,DueDate2 = $6 WHERE ctid = $7");
  Run(db, "BEGIN");
  std::vector<PaymentRecord> records;
  for (size_t at = 0; at + kPaymentRecordSize <= bytes.size(); at += kPaymentRecordSize)
    records.push_back(ParsePaymentRecord(std::string_view(bytes).substr(at, kPaymentRecordSize)));
  // Records are handled in batches of up to kPipelineDepth; for example, 2500 records make batches
  // 0–999, 1000–1999 and 2000–2499.
  for (size_t first = 0; first < records.size(); first += kPipelineDepth) {
    const size_t end = std::min(records.size(), first + kPipelineDepth);
    std::vector<Call> lookups;
    for (size_t i = first; i < end; ++i) lookups.push_back({{std::to_string(records[i].billNo)}});
    std::vector<Call> posts;
    std::vector<Call> bySbl;  // a bill found by its SBL alone is reported, never posted
    // The callback only gathers the SBL lookups and the postings; they are sent in pipelines of
    // their own once this pipeline's results are all read.
    Pipeline(db, "lookup", lookups, [&](size_t i, const PGresult* found) {
      const PaymentRecord& r = records[first + i];
      if (PQntuples(found) == 0 && !r.sbl.isEmpty()) bySbl.push_back({{r.sbl.toStdString()}});
      // When several bills match, only the first row returned supplies BillAmt.
      if (PQntuples(found) == 0 || !r.paid) return;
      const Decimal billAmt = Amount(found, 0, 0);
      const Decimal credit = r.webBillAmount < billAmt ? billAmt - r.webBillAmount : Decimal();
      // Parameters $1–$7 in order; the SQL uses $5 again for Post_Date and $4 again for CashAmt.
      posts.push_back({{billAmt.ToFixed(2), credit.ToFixed(2), r.penaltyPaid.ToFixed(2), r.TotalPaid().ToFixed(2),
                        r.paymentDate.toStdString(), r.PaidFlag().toStdString(), std::to_string(r.billNo)}});
    });
    Pipeline(db, "lookup by SBL", bySbl, [](size_t, const PGresult*) {});
    Pipeline(db, "post", posts, [](size_t, const PGresult*) {});
  }
  // The unpaid bills come back as one result held in memory, read after every posting in the same
  // transaction.
  PGresult* unpaid = PQexec(db,
                            "Select ctid,FileKey,TaxYr,DescCode,BillAmt,Credit,Fees,SchoolCode from ArlmYr "
                            "where Paid_Flag = ' ' OR Paid_Flag is null");
  if (PQresultStatus(unpaid) != PGRES_TUPLES_OK) Die(db, "unpaid bills");
  const int bills = PQntuples(unpaid);
  for (int first = 0; first < bills; first += static_cast<int>(kPipelineDepth)) {
    const int end = std::min(bills, first + static_cast<int>(kPipelineDepth));
    std::vector<Call> writes;
    for (int row = first; row < end; ++row) {
      const ScheduleInputs inputs{Amount(unpaid, row, 4), Amount(unpaid, row, 5), Amount(unpaid, row, 6),
                                  Text(unpaid, row, 1),   Text(unpaid, row, 2),   Text(unpaid, row, 3),
                                  Text(unpaid, row, 7)};
      const PaymentSchedule s = ComputePaymentSchedule(inputs);
      // Column 0 is the row's ctid, sent back as text for the WHERE ctid = $7 of "schedule".
      writes.push_back({{s.balDue.ToFixed(2), s.dueDate.toStdString(), s.payDue1.ToFixed(2), s.dueDate1.toStdString(),
                         s.payDue2.ToFixed(2), s.dueDate2.toStdString(), Text(unpaid, row, 0)}});
    }
    Pipeline(db, "schedule", writes, [](size_t, const PGresult*) {});
  }
  PQclear(unpaid);
  Run(db, "COMMIT");
  PQfinish(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("libpq floor: %zu payment records, %d unpaid bills recalculated in %.2f s\n", records.size(), bills,
              seconds);
  return 0;
}
