#pragma once

#include "calc/decimal.h"
#include "posting/bill.h"
#include "posting/database_error.h"
#include "posting/odbc_statement.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pavlon {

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

// Whether a database error is SQLite's busy or locked condition, which waiting may end.
[[nodiscard]] bool IsLockedError(const QString& message);

// The bill table ARLMYR. Every statement the program runs on it lives here;
// values are always bound parameters, so a quote in an SBL or a file can never
// change a statement. NULLs read as blanks (text) and zero (amounts); amounts
// are rounded to cents as soon as they are read. Every statement runs straight
// through ODBC, prepared once per table object, and waits out a locked database
// within the LockWait.
class BillTable {
 public:
  explicit BillTable(const QSqlDatabase& db, LockWait lockWait = {}) : db_(db), lockWait_(std::move(lockWait)) {}

  // A transaction on the bill table for as long as the object lives: begun when
  // it is made, rolled back when it goes out of scope uncommitted, so that an
  // error or an early return never leaves half a change behind.
  class Transaction {
   public:
    explicit Transaction(BillTable& table);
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
  [[nodiscard]] static QString CheckTableExists(const QSqlDatabase& db, LockWait lockWait = {});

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

  // Every unpaid bill (Paid_Flag blank or NULL), in the table's own order, handed
  // to `visit` as it is read by one forward-only statement; the statement has
  // been read to its end and closed when this returns, so no lock is left behind.
  void ReadUnpaidBills(const std::function<void(const UnpaidBill&)>& visit);
  // Writes each fresh schedule into its row and marks it unpaid (blank flag and
  // teller), only if the row is still unpaid: a paid row is never touched. One
  // statement covers up to kSchedulesPerStatement rows. Returns the rows changed.
  [[nodiscard]] int WriteSchedules(std::span<const ScheduleWrite> writes);
  static constexpr int kSchedulesPerStatement = 1000;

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
  };
  static constexpr size_t kStatementCount = static_cast<size_t>(Statement::kClearPayment) + 1;
  enum class RowIdentity { kRowid, kCtid, kBillNo };
  struct RowIdentitySql;
  // How the database's row identity shows in the recalculation's read and write.
  const RowIdentitySql& IdentitySql();

  void Begin();
  void Commit();
  void Rollback();

  // The statement prepared for `rows` rows (the lookups and writes that take a batch; 1 for the others).
  OdbcStatement& Prepared(Statement statement, int rows = 1);
  [[nodiscard]] QString StatementText(Statement statement, int rows, std::vector<OdbcStatement::Parameter>& parameters);
  // The writes of a batch go as one statement per kBillsPerStatement or kSchedulesPerStatement rows where
  // the database takes an UPDATE ... FROM (VALUES ...) (SQLite, PostgreSQL), else one statement per row.
  [[nodiscard]] bool WritesInBatches();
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
  // Runs a read and hands each row to `readRow` until it returns false or the rows end; the
  // result is closed afterwards whatever happens, so no read is left holding a lock.
  void ReadRows(OdbcStatement& statement, const std::function<bool(OdbcStatement&)>& readRow);
  std::vector<BillRecord> ReadBillRecords(OdbcStatement& statement);
  RowIdentity Identity();

  QSqlDatabase db_;
  LockWait lockWait_;
  std::optional<RowIdentity> identity_;
  std::array<std::unique_ptr<OdbcStatement>, kStatementCount> prepared_;
  std::array<int, kStatementCount> preparedRows_{};
};

}  // namespace pavlon
