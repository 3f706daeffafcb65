#pragma once

#include "config/program_folder.h"
#include "posting/bill_table.h"

#include <QDateTime>
#include <QString>

namespace pavlon {

inline constexpr const char* kDeletedPaymentsFileName = "DeletedPayments.csv";

// Pavlon/DeletedPayments.csv: one line for every payment deletion, with the
// payment columns as they stood before it, so that a payment deleted by
// mistake can be entered again. Comma-separated with a header line; text
// fields are always quoted (blanks in a date or credit number survive), lines
// end with carriage return and line feed.
class DeletedPaymentJournal {
 public:
  explicit DeletedPaymentJournal(ProgramFolder folder) : folder_(std::move(folder)) {}

  QString Path() const { return folder_.PavlonFile(QString::fromLatin1(kDeletedPaymentsFileName)); }

  // Appends the bill's payment, stamped with the time of deletion, and waits until
  // the line is on disk. Returns an error text naming the file; empty on success.
  QString Append(const BillRecord& bill, const QDateTime& deletedAt) const;

 private:
  ProgramFolder folder_;
};

// The journal's header line and one of its lines, each without the line end.
QString DeletedPaymentsHeader();
QString DeletedPaymentsLine(const BillRecord& bill, const QDateTime& deletedAt);

}  // namespace pavlon
