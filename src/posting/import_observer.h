#pragma once

#include "calc/decimal.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace pavlon {

// What became of one piece of a payment file.
enum class RecordFate {
  kPosted,      // the bill was updated
  kNotPaid,     // the bill was found, the record is not paid: counted and totalled, the bill unchanged
  kNotFound,    // no bill has the record's number or SBL
  kNotPosted,   // a bill was found by its SBL only: nothing was updated, nothing counted
  kIncomplete,  // a short trailing piece that is not just end-of-file bytes
};

// One piece of the payment file and what the posting pass did with it.
struct RecordOutcome {
  qint64 record = 0;        // 1-based, in file order
  std::int64_t offset = 0;  // byte offset of the piece in the file
  RecordFate fate = RecordFate::kNotFound;
  QString billText;  // the record's bill number as text
  QString sbl;       // trimmed
  Decimal taxPaid;
  Decimal penaltyPaid;
  Decimal webBillAmount;
  std::optional<Decimal> billAmount;  // the matched bill's BillAmt; none when no bill was found
  Decimal credit;
  Decimal taxChanged;
  QString paidDate;  // as posted; empty when nothing was posted
  QString text;      // the piece itself, for a message that shows it
};

enum class ImportPhase { kPosting, kRecalculating };

// Watches a run of the import: every piece of the file as it is settled, and
// the progress of each phase, which may be asked to stop.
class ImportObserver {
 public:
  virtual ~ImportObserver() = default;
  // Each piece of the file, in file order, as soon as its fate is known. The
  // record's batch may still be rolled back when the run stops on an error:
  // ImportOutcome::committedRecords says how far the file was committed.
  virtual void RecordSettled(const RecordOutcome& /*outcome*/) {}
  // The run is at `done` of `total` (records of the file, or unpaid bills);
  // false stops it: the open batch is rolled back, and the run ends cancelled.
  [[nodiscard]] virtual bool KeepGoing(ImportPhase /*phase*/, qint64 /*done*/, qint64 /*total*/) { return true; }
};

}  // namespace pavlon
