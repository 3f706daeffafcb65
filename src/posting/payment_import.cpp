#include "posting/payment_import.h"

#include "posting/amount_due.h"
#include "posting/payment_record.h"
#include "textfile/file_new.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace pavlon {
namespace {

// Keeps the wait pointer up for as long as the run lasts, whatever way it ends.
class WaitPointer {
 public:
  explicit WaitPointer(PlatformServices& platform) : platform_(platform) { platform_.SetWaitPointer(true); }
  ~WaitPointer() { platform_.SetWaitPointer(false); }

 private:
  PlatformServices& platform_;
};

QString RecordText(std::string_view record) {
  return QString::fromLatin1(record.data(), static_cast<qsizetype>(record.size()));
}

QString StatusText(const LoadTotals& totals, const QString& billText) {
  return QStringLiteral("TCWEBFMA Records read %1 of %2 ... Bill # %3")
      .arg(totals.posted)
      .arg(totals.recordEstimate)
      .arg(billText);
}

// The payment file could not be read, or is no payment file at all.
class PaymentFileError : public std::runtime_error {
 public:
  PaymentFileError(const QString& message, bool notPaymentFile)
      : std::runtime_error(message.toStdString()), notPaymentFile_(notPaymentFile) {}
  [[nodiscard]] QString Message() const { return QString::fromStdString(what()); }
  [[nodiscard]] bool NotPaymentFile() const { return notPaymentFile_; }

 private:
  bool notPaymentFile_;
};

// The next piece of the file; a failed read is an error, never an early end of the file.
std::string ReadRecord(FileNew& file, const QString& fileName, std::int64_t offset) {
  std::string record = file.ReadStr(kPaymentRecordSize);
  if (file.LastError()) {
    throw PaymentFileError(QStringLiteral("Cannot read the payment file %1 at byte %2: %3")
                               .arg(fileName)
                               .arg(offset)
                               .arg(QString::fromStdString(file.LastError().message())),
                           false);
  }
  return record;
}

// Why the first piece of a file shows it is no payment file; empty when it may be one.
// A payment record starts with its four-digit tax year.
QString NotAPaymentFileReason(std::string_view first) {
  if (first.size() < static_cast<size_t>(kPaymentRecordSize)) {
    return QStringLiteral("it holds %1 bytes, less than one payment record of %2 bytes")
        .arg(first.size())
        .arg(kPaymentRecordSize);
  }
  const std::string_view year = first.substr(0, 4);
  if (!std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return QStringLiteral("its first record does not start with a four-digit year");
  return {};
}

// The observer asked the run to stop.
struct RunCancelled {};

// A piece of the file as it stands before any posting looks at it.
RecordOutcome PieceOutcome(qint64 number, std::int64_t offset, std::string_view piece) {
  RecordOutcome outcome;
  outcome.record = number;
  outcome.offset = offset;
  outcome.text = RecordText(piece);
  return outcome;
}

}  // namespace

ImportOutcome PaymentImport::Run(const QString& fileName) {
  ImportOutcome outcome;
  WaitPointer wait(platform_);
  fileName_ = fileName;
  quietForThisFile_ = false;
  try {
    PostFile(fileName, outcome);
    RecalculateUnpaidBills();
    outcome.completed = true;
  } catch (const PaymentFileError& error) {
    // The open transaction, if any, was rolled back as the error left it.
    outcome.notPaymentFile = error.NotPaymentFile();
    outcome.error = error.Message();
  } catch (const DatabaseError& error) {
    outcome.error = error.Message();
  } catch (const RunCancelled&) {
    outcome.cancelled = true;
  }
  return outcome;
}

void PaymentImport::PostFile(const QString& fileName, ImportOutcome& outcome) {
  FileNew file(fileName.toStdString());
  file.Open(FileNew::kReadOnly);
  if (!file.IsOpen()) {
    platform_.ShowMessage(QStringLiteral("Cannot open the payment file %1").arg(fileName),
                          QString::fromStdString(file.ErrorText()), MessageIcon::Exclamation);
    return;
  }
  const std::int64_t size = file.FileEnd();
  outcome.totals.recordEstimate = size / kPaymentRecordSize;
  file.FileStart();
  std::string first = ReadRecord(file, fileName, 0);
  if (const QString reason = NotAPaymentFileReason(first); !reason.isEmpty()) {
    throw PaymentFileError(QStringLiteral("%1 is not a payment file: %2. Nothing was posted.").arg(fileName, reason),
                           true);
  }
  PostRecords(file, std::move(first), outcome);
  file.Close();
}

void PaymentImport::PostRecords(FileNew& file, std::string record, ImportOutcome& outcome) {
  const QString fileName = QString::fromStdString(file.Name());
  LoadTotals& totals = outcome.totals;
  std::int64_t offset = 0;
  qint64 number = 0;
  // The records go in batches of one transaction each; an error rolls back only the batch it stopped.
  std::optional<BillTable::Transaction> batch(std::in_place, table_);
  int inBatch = 0;
  for (; !record.empty(); record = ReadRecord(file, fileName, offset)) {
    CheckKeepGoing(ImportPhase::kPosting, number, totals.recordEstimate);
    ++number;
    if (record.size() < static_cast<size_t>(kPaymentRecordSize)) {
      // Only whole records are posted; a short tail of end-of-file bytes is no record at all.
      if (!IsEndOfFilePadding(record)) {
        RecordOutcome incomplete = PieceOutcome(number, offset, record);
        incomplete.fate = RecordFate::kIncomplete;
        Settle(incomplete, totals);
      }
      break;
    }
    RecordOutcome settled = PostRecord(record, totals);
    settled.record = number;
    settled.offset = offset;
    Settle(settled, totals);
    offset += kPaymentRecordSize;
    if (++inBatch == kPostingBatch) {
      batch->Commit();
      outcome.committedRecords = number;
      batch.emplace(table_);
      inBatch = 0;
    }
  }
  batch->Commit();
  outcome.committedRecords = number;
}

RecordOutcome PaymentImport::PostRecord(std::string_view text, LoadTotals& totals) {
  const PaymentRecord record = ParsePaymentRecord(text);
  RecordOutcome outcome = PieceOutcome(0, 0, text);
  outcome.billText = record.billText;
  outcome.sbl = record.sbl;
  outcome.taxPaid = record.taxPaid;
  outcome.penaltyPaid = record.penaltyPaid;
  outcome.webBillAmount = record.webBillAmount;
  outcome.billAmount = table_.FindPaymentBillAmount(record.billNo, record.sbl);
  if (!outcome.billAmount) {
    outcome.fate = RecordFate::kNotFound;
    return outcome;
  }
  const Decimal billAmt = *outcome.billAmount;
  if (record.webBillAmount > billAmt) outcome.taxChanged = record.webBillAmount - billAmt;
  if (record.webBillAmount < billAmt) outcome.credit = billAmt - record.webBillAmount;
  outcome.fate = record.paid ? RecordFate::kPosted : RecordFate::kNotPaid;
  if (record.paid) {
    const PaymentPosting posting{record.billNo,      billAmt,
                                 outcome.credit,     QStringLiteral("  "),
                                 record.penaltyPaid, record.TotalPaid(),
                                 record.paymentDate, record.PaidFlag()};
    // Found by its SBL, but no bill carries the record's number: the payment went nowhere.
    if (table_.PostPayment(posting) == 0) {
      outcome.fate = RecordFate::kNotPosted;
      return outcome;
    }
    outcome.paidDate = record.paymentDate;
    totals.credit += outcome.credit;
    totals.taxChanged += outcome.taxChanged;
  }
  totals.tax += record.taxPaid;
  totals.penalty += record.penaltyPaid;
  ++totals.posted;
  return outcome;
}

void PaymentImport::Settle(const RecordOutcome& outcome, const LoadTotals& totals) {
  switch (outcome.fate) {
    case RecordFate::kNotFound:
      ShowRecordMessage(QStringLiteral("Did NOT find- bill no-%1  SBL- %2").arg(outcome.billText, outcome.sbl),
                        outcome.text);
      break;
    case RecordFate::kNotPosted:
      ShowRecordMessage(QStringLiteral("NOT posted- bill no-%1  SBL- %2").arg(outcome.billText, outcome.sbl),
                        QStringLiteral("No bill has number %1; the bill with SBL %2 was not changed.\n\r%3")
                            .arg(outcome.billText, outcome.sbl, outcome.text));
      break;
    case RecordFate::kIncomplete:
      platform_.ShowMessage(QStringLiteral("Incomplete record of %1 bytes at the end of %2 - not posted")
                                .arg(outcome.text.size())
                                .arg(fileName_),
                            outcome.text, MessageIcon::Exclamation);
      break;
    case RecordFate::kPosted:
    case RecordFate::kNotPaid: break;
  }
  observer_->RecordSettled(outcome);
  if (outcome.fate != RecordFate::kIncomplete) platform_.ShowStatus(StatusText(totals, outcome.billText));
}

void PaymentImport::ShowRecordMessage(const QString& caption, const QString& text) {
  // After "Don't show more for this file" such records go only to the observer (the posting report).
  if (quietForThisFile_) return;
  quietForThisFile_ = platform_.ShowMessageOfferingSilence(caption, text, MessageIcon::Exclamation);
}

void PaymentImport::CheckKeepGoing(ImportPhase phase, qint64 done, qint64 total) {
  if (!observer_->KeepGoing(phase, done, total)) throw RunCancelled();
}

qint64 PaymentImport::RecalculateUnpaidBills() {
  // Every unpaid row is read once, its schedule computed as it arrives; the
  // read is over before the first write, so the writes never disturb it.
  struct Pending {
    RowKey row;
    qint64 billNo;
    ScheduleValues schedule;
  };
  std::vector<Pending> pending;
  table_.ReadUnpaidBills([&](const UnpaidBill& bill) {
    pending.push_back({bill.row, bill.billNo, ComputeScheduleValues(bill.terms)});
  });
  const auto total = static_cast<qint64>(pending.size());
  qint64 rewritten = 0;
  for (size_t start = 0; start < pending.size(); start += kRecalculationBatch) {
    const size_t end = std::min(pending.size(), start + static_cast<size_t>(kRecalculationBatch));
    BillTable::Transaction batch(table_);
    for (size_t i = start; i < end; ++i) {
      CheckKeepGoing(ImportPhase::kRecalculating, static_cast<qint64>(i), total);
      rewritten += table_.WriteSchedule(pending[i].row, pending[i].billNo, pending[i].schedule.Texts());
    }
    batch.Commit();
  }
  return rewritten;
}

QString PictureAmount(Decimal amount) {
  const QString digits = QString::fromStdString(amount.ToFixed(2));
  const bool negative = digits.startsWith('-');
  QString whole = digits.mid(negative ? 1 : 0, digits.indexOf('.') - (negative ? 1 : 0));
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, ',');
  const QString text = (negative ? QStringLiteral("-") : QString()) + whole + digits.mid(digits.indexOf('.'));
  return text.rightJustified(14, ' ');
}

QString LoadTotalsText(const LoadTotals& totals) {
  const QString lineEnd = QStringLiteral("\n\r");
  QString text = QStringLiteral("Tax Bill Amt") + PictureAmount(totals.tax) + lineEnd;
  text += QStringLiteral("Penalty Amt") + PictureAmount(totals.penalty) + lineEnd;
  if (totals.credit > Decimal()) text += QStringLiteral("Credit Amt ") + PictureAmount(totals.credit) + lineEnd;
  if (totals.taxChanged > Decimal())
    text += QStringLiteral("Tax Amt Changed") + PictureAmount(totals.taxChanged) + lineEnd;
  return text;
}

}  // namespace pavlon
