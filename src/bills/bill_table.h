#pragma once

#include "base/result.h"
#include "bills/bill.h"
#include "calc/decimal.h"
#include "db/database_error.h"
#include "db/lock_wait.h"
#include "db/odbc_statement.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pavlon {

class SlowStatementNotice;

// The bill table ARLMYR. Every statement the program runs on it lives here;
// values are always bound parameters, so a quote in an SBL or a file can never
// change a statement. NULLs read as blanks (text) and zero (amounts); amounts
// are rounded to cents as soon as they are read. Every statement runs straight
// through ODBC, prepared once per table object, and waits out a locked database
// within the LockWait.
class BillTable {
 public:
  explicit BillTable(const QSqlDatabase& db, LockWait lockWait = {});
  ~BillTable();
  BillTable(BillTable&&) noexcept;
  BillTable& operator=(BillTable&&) noexcept;
  BillTable(const BillTable&) = delete;
  BillTable& operator=(const BillTable&) = delete;

  // Who writes in a transaction. On a database server an import's transactions
  // take turns with other imports' (one import transaction at a time), so that two
  // clerks' imports, each locking many rows, never deadlock; a deletion locks a
  // single row and needs no turn.
  enum class Writer { kAnyone, kImport };

  // A transaction on the bill table for as long as the object lives: begun when
  // it is made, rolled back when it goes out of scope uncommitted, so that an
  // error or an early return never leaves half a change behind.
  class Transaction {
   public:
    explicit Transaction(BillTable& table, Writer writer = Writer::kAnyone);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

   private:
    BillTable& table_;
    bool committed_ = false;
  };

  // An error text when the data source has no readable bill table, empty otherwise. A database
  // that another program holds locked is waited for within the LockWait, and then named locked:
  // the table is there, so the text never says it is missing.
  static Done CheckTableExists(const QSqlDatabase& db, LockWait lockWait = {});

  // The BillAmt of the bill a payment record belongs to: the bill with that
  // number, else (only when no bill has that number) the first bill with that
  // SBL; an empty SBL never matches.
  [[nodiscard]] std::optional<Decimal> FindPaymentBillAmount(qint64 billNo, const QString& sbl);
  // The BillAmt of the first row with each of the numbers that some bill has, by one
  // statement for up to kBillsPerStatement numbers; a number no bill has is left out.
  [[nodiscard]] std::unordered_map<qint64, Decimal> FindBillAmountsByNumber(std::span<const qint64> billNos);
  // Marks the bills paid, in the order given: a bill paid twice ends as the later
  // posting left it, as if each had been written in turn. Returns the rows changed.
  int PostPayments(std::span<const PaymentPosting> postings);

  // How many rows one statement of a batched lookup or write covers at most.
  static constexpr int kBillsPerStatement = 500;

  // How many bills are unpaid (Paid_Flag blank or NULL) now: what a recalculation has before it.
  [[nodiscard]] qint64 CountUnpaidBills();
  // Where a paged read of the unpaid bills stands; made at its start, moved on by each page.
  class UnpaidBillPages {
   public:
    [[nodiscard]] bool AtEnd() const { return atEnd_; }

   private:
    friend class BillTable;
    bool started_ = false;
    bool atEnd_ = false;
    RowKey after_ = 0;          // the last row read (SQLite)
    qint64 nextBlock_ = 0;      // the first block of the next page (PostgreSQL)
    qint64 endBlock_ = 0;       // the table's blocks when the read began (PostgreSQL)
    qint64 blocksPerPage_ = 0;  // grown or shrunk to keep a page near kUnpaidBillsPerPage rows
    qint64 lastBillNo_ = 0;     // of the last row read, for an error's words
  };
  static constexpr int kUnpaidBillsPerPage = 10000;
  // The next page of unpaid bills, in the table's own order, into `page`; call it
  // inside a transaction, and write the page's schedules in that same transaction.
  // On a database server the page's rows stay locked against other writers until
  // the transaction ends, so that each row is still where it was read when its
  // schedule is written, and a row another clerk posted meanwhile is not in the
  // page. A page may be empty while the read is not yet at its end.
  void ReadUnpaidPage(UnpaidBillPages& pages, std::vector<UnpaidBill>& page);
  // Writes each fresh schedule into its row and marks it unpaid (blank flag and
  // teller), only if the row is still unpaid: a paid row is never touched. One
  // statement covers up to kSchedulesPerStatement rows. Returns the rows changed.
  [[nodiscard]] int WriteSchedules(std::span<const ScheduleWrite> writes);
  static constexpr int kSchedulesPerStatement = 1000;

  // Where a paged read of the bills a filter selects stands, in bill-number order; made
  // at its start, moved on by each page. On SQLite each page is one short statement, so
  // that a read takes one page's memory whatever the size of the table and never holds
  // the database for long; elsewhere the one page is the whole read, which a server's
  // driver fetches through a cursor a part at a time.
  class FilteredBillPages {
   public:
    [[nodiscard]] bool AtEnd() const { return atEnd_; }

   private:
    friend class BillTable;
    bool withoutNumberRead_ = false;  // the rows without a bill number, read first (SQLite)
    bool atEnd_ = false;
    qint64 lastBillNo_ = 0;
    RowKey lastRow_ = 0;
    // Where a sorted or summed read stands (SQLite): begun, and the sort value of the last row read.
    bool sortStarted_ = false;
    QString lastSortText_;
    qint64 lastSortWhole_ = 0;
  };
  static constexpr int kFilteredBillsPerPage = 5000;
  // The next page of the bills the filter selects, in the order asked (bill number unless told), into
  // `page`. The database sorts, so that each page follows the last in the order of the whole list.
  void ReadFilteredPage(const BillFilter& filter, FilteredBillPages& pages, std::vector<BillRecord>& page,
                        const BillOrder& order = {});
  // The next page of the bills the filter selects, in the table's own order, with only what the
  // roll's summary reads: Paid_Flag, BillAmt, TotalTax, Credit, DescCode, SchoolCode, FileKey and
  // TaxYr (the other fields are left as they were). Start with an empty `page` and keep it between
  // calls: its records are reused. Once `stop` (when given) turns true the read ends where it is:
  // on a server the one page is the whole table.
  void ReadSummedPage(const BillFilter& filter, FilteredBillPages& pages, std::vector<BillRecord>& page,
                      const std::atomic<bool>* stop = nullptr);

  // The delete-payment search: bills whose number is `billNo` (when above 0) or whose SBL is `sbl`, by bill number.
  [[nodiscard]] std::vector<BillRecord> SearchBills(qint64 billNo, const QString& sbl);
  // Every row with the bill number: one, none, or several where the number is not unique.
  [[nodiscard]] std::vector<BillRecord> ReadBills(qint64 billNo);
  // The delete-payment list's opening select: the seven list columns of bill 999999. Its rows are never
  // shown (the list starts empty); it proves the bill table readable, else throws DatabaseError.
  void RunListPlaceholder();
  // Clears the payment columns of the bill as it was read and writes its fresh schedule. Only a row
  // that still has the bill's number, SBL and tax year and is still marked paid ("P") changes, so a
  // row changed since it was read is left alone. Returns the rows changed.
  [[nodiscard]] int ClearPayment(const BillRecord& bill, const PaymentSchedule& schedule);

 private:
  // Every statement the table runs, each prepared on first use and kept: the
  // passes run the same few statements once per payment record or unpaid bill.
  enum class Statement {
    kTakeWriteLock,
    kTryImportTurn,
    kWaitForImportTurn,
    kLimitLockWait,
    kCountUnpaidBills,
    kTableBlocks,
    kFindBillByNumber,
    kFindBillByNumberOrSbl,
    kFindBillsByNumbers,
    kPostPayments,
    kReadUnpaidBills,
    kWriteSchedules,
    kSearchBillsByNumberOrSbl,
    kSearchBillsBySbl,
    kReadBills,
    kListPlaceholder,
    kClearPayment,
    kReadFilteredWithoutNumber,
    kReadFilteredPage,
    kReadFiltered,
    kReadSummedPage,
    kReadSummed,
  };
  static constexpr size_t kStatementCount = static_cast<size_t>(Statement::kReadSummed) + 1;
  enum class RowIdentity { kRowid, kCtid, kBillNo };
  struct RowIdentitySql;
  // How the database's row identity shows in the recalculation's read and write.
  const RowIdentitySql& IdentitySql();

  void Begin(Writer writer);
  // On a server: the lock wait bounded for the transaction, and an import's turn taken.
  void PrepareServerTransaction(Writer writer);
  // On SQLite: a pause before the write lock is taken again after it was held a long
  // time, so that another program waiting for it (a clerk's deletion) gets its turn.
  void LetWaitingWritersIn();
  void Commit();
  void Rollback();

  // The statement prepared for `rows` rows (the lookups and writes that take a batch; 1 for the others).
  OdbcStatement& Prepared(Statement statement, int rows = 1);
  [[nodiscard]] QString StatementText(Statement statement, int rows, std::vector<OdbcStatement::Parameter>& parameters);
  // The writes of a batch go as one statement per kBillsPerStatement or kSchedulesPerStatement rows where
  // the database takes an UPDATE ... FROM (VALUES ...) (SQLite, PostgreSQL), else one statement per row.
  [[nodiscard]] bool WritesInBatches();
  // On SQLite a batched write starts with a WITH clause and ends with RETURNING, and its rows changed are
  // the rows it returns: the SQLite ODBC driver keeps a statement compiled only when it takes it for a
  // query (one that starts with SELECT, WITH, PRAGMA or EXPLAIN) and compiles any other again on every
  // run, which for a write of a thousand rows costs more than the write; such a query's SQLRowCount
  // counts nothing.
  [[nodiscard]] bool CountsReturnedRows();
  [[nodiscard]] QString BatchedWrite(const QString& update);
  // The rows of one batched write: how many, how many to a statement where the database takes batches,
  // the error's words ("Cannot ... of %1", %1 naming the bills), how a row's values are bound from a
  // parameter on, and the bill number of a row.
  struct RowWriter {
    size_t rows;
    size_t perStatement;
    QString what;
    std::function<void(OdbcStatement&, size_t row, int firstParameter)> bind;
    std::function<qint64(size_t row)> billNo;
  };
  // Writes the rows with as few statements as the database allows; returns the rows changed.
  int WriteRows(Statement statement, const RowWriter& writer);
  // Executes the statement, again while the database reports it locked, within the LockWait.
  void Run(OdbcStatement& statement);
  void Patiently(const std::function<void()>& operation);
  // Runs `operation`, telling the LockWait's notice when it takes longer than kLockNoticeAfter:
  // on a server, a statement waiting for another's lock gives no sign of it until it ends.
  void Watched(const std::function<void()>& operation);
  [[noreturn]] void GiveUpWaiting(std::chrono::steady_clock::duration waited, const QString& error) const;
  // Runs a read and hands each row to `readRow` until it returns false or the rows end; the
  // result is closed afterwards whatever happens, so no read is left holding a lock.
  void ReadRows(OdbcStatement& statement, const std::function<bool(OdbcStatement&)>& readRow);
  std::vector<BillRecord> ReadBillRecords(OdbcStatement& statement);
  RowIdentity Identity();
  bool IsSqlite() { return Identity() == RowIdentity::kRowid; }
  void ReadUnpaidRows(OdbcStatement& query, std::vector<UnpaidBill>& page);
  void StartUnpaidPages(UnpaidBillPages& pages);
  // Binds the filter's values from parameter 0 on, in the order of kFilterCondition's "?".
  static void BindFilter(OdbcStatement& query, const BillFilter& filter);
  // A page of the filtered bills in any order but ascending bill numbers; see ReadFilteredPage.
  void ReadSortedPage(const BillFilter& filter, const BillOrder& order, FilteredBillPages& pages,
                      std::vector<BillRecord>& page);
  // The sorted read's statement text: on SQLite one page after the last row read, elsewhere the whole read.
  [[nodiscard]] QString SortedReadText(const BillOrder& order, std::vector<OdbcStatement::Parameter>& parameters);

  QSqlDatabase db_;
  LockWait lockWait_;
  std::optional<RowIdentity> identity_;
  struct PreparedStatement {
    std::unique_ptr<OdbcStatement> statement;
    int rows = 0;
  };
  std::array<PreparedStatement, kStatementCount> prepared_;
  std::array<PreparedStatement, kStatementCount> preparedShorter_;
  std::unique_ptr<SlowStatementNotice> slowStatementNotice_;  // made at the first statement on a server
  // When this table last took SQLite's write lock after letting others in, and last let go of it.
  std::chrono::steady_clock::time_point writeLockHeldSince_{};
  std::chrono::steady_clock::time_point writeLockReleasedAt_{};
};

}  // namespace pavlon
