#pragma once

#include "base/program_folder.h"
#include "bills/bill.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace pavlon {

inline constexpr const char* kDeletedPaymentsFileName = "DeletedPayments.csv";

// A journal line on disk for a deletion that is being made. The deletion writes
// it before the bill changes, so a crash can never lose the record of a payment
// that was deleted; when the bill then does not change, the line is taken back
// and the journal is again byte for byte what it was. Until it is kept or taken
// back the journal stays locked against other writers (another Pavlon), so
// taking a line back can never cut off the line of someone else's deletion.
class PendingJournalLine {
 public:
  PendingJournalLine() = default;
  PendingJournalLine(PendingJournalLine&& other) noexcept;
  PendingJournalLine& operator=(PendingJournalLine&& other) noexcept;
  PendingJournalLine(const PendingJournalLine&) = delete;
  PendingJournalLine& operator=(const PendingJournalLine&) = delete;
  // A line neither kept nor taken back is taken back: the deletion did not get as far as keeping it.
  ~PendingJournalLine();

  // True while the line is on disk and neither kept nor taken back. False from the start when the
  // line could not be written; Error() then says why and the journal is as it was.
  [[nodiscard]] bool IsPending() const { return fd_ >= 0; }
  [[nodiscard]] const QString& Error() const { return error_; }

  // The deletion happened: the line stays and the journal is released.
  void Keep();
  // The deletion did not happen: the journal is cut back to its size before the line (removed
  // again when the line created it) and forced to the disk. An error text naming the file, empty on success.
  [[nodiscard]] QString TakeBack();

 private:
  friend class DeletedPaymentJournal;
  static PendingJournalLine Failed(QString error);
  void Release();

  int fd_ = -1;
  QString path_;
  qint64 previousSize_ = 0;
  bool createdByLine_ = false;
  QString error_;
};

// Pavlon/DeletedPayments.csv: one line for every payment deletion, with the
// payment columns as they stood before it, so that a payment deleted by
// mistake can be entered again. Comma-separated with a header line; text
// fields are always quoted (blanks in a date or credit number survive), lines
// end with carriage return and line feed.
class DeletedPaymentJournal {
 public:
  explicit DeletedPaymentJournal(ProgramFolder folder) : folder_(std::move(folder)) {}

  [[nodiscard]] QString Path() const { return folder_.PavlonFile(QString::fromLatin1(kDeletedPaymentsFileName)); }

  // Appends the bill's payment, stamped with the time of deletion, and waits until the line
  // is on disk. The caller keeps the line once the deletion is committed, or takes it back.
  [[nodiscard]] PendingJournalLine Append(const BillRecord& bill, const QDateTime& deletedAt) const;

 private:
  ProgramFolder folder_;
};

// On a database server the journal is the table pavlon_deleted_payments beside the
// bill table, in the file's columns and the clerk's and machine's names after them:
// every clerk's deletions in one place. Made the first time it is needed; throws
// DatabaseError when it cannot be made.
void EnsureDeletedPaymentsTable(const QSqlDatabase& server);
// The deletion's row, written in the deletion's own transaction, so that the two
// commit together or not at all. Throws DatabaseError.
void RecordDeletedPayment(const QSqlDatabase& server, const BillRecord& bill, const QDateTime& deletedAt);

// The whole journal of the office that works on `db` as CSV: the file's text (just
// its header when no payment was deleted yet), or the server table's rows.
// Throws DatabaseError when the table cannot be read.
[[nodiscard]] QString DeletedPaymentsCsv(const ProgramFolder& folder, const QSqlDatabase& db);

// The journal's header line and one of its lines, each without the line end.
QString DeletedPaymentsHeader();
QString DeletedPaymentsLine(const BillRecord& bill, const QDateTime& deletedAt);

}  // namespace pavlon
