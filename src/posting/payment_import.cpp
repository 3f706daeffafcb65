#include "posting/payment_import.h"

#include "base/money_text.h"
#include "bills/amount_due.h"
#include "posting/payment_record.h"
#include "textfile/file_new.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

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

// The position is the record's own number in the file, the one count the progress dialog and
// the posting report use too: the count of found records alone would stop short of the total.
QString StatusText(qint64 record, qint64 recordEstimate, const QString& billText) {
  return QStringLiteral("TCWEBFMA Records read %1 of %2 ... Bill # %3").arg(record).arg(recordEstimate).arg(billText);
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
  heldMessages_.clear();
  pendingStatus_.reset();
  statusShownAt_ = {};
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
  // What a batch rolled back had to say is in the posting report; a box now would only hide the run's end.
  heldMessages_.clear();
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
  std::optional<BillTable::Transaction> batch(std::in_place, table_, BillTable::Writer::kImport);
  auto batchBegan = std::chrono::steady_clock::now();
  qint64 inBatch = 0;
  std::vector<FilePiece> pieces;
  while (!record.empty()) {
    // Every piece read so far is settled: the count the progress shows is the records settled.
    CheckKeepGoing(ImportPhase::kPosting, number, totals.recordEstimate);
    // A chunk of pieces is looked up and posted together, then settled in file order.
    pieces.clear();
    while (!record.empty() && pieces.size() < static_cast<size_t>(BillTable::kBillsPerStatement)) {
      ++number;
      const bool whole = record.size() == static_cast<size_t>(kPaymentRecordSize);
      // Only whole records are posted; a short tail of end-of-file bytes is no record at all.
      if (whole || !IsEndOfFilePadding(record)) pieces.push_back({number, offset, std::move(record)});
      record.clear();
      if (!whole) break;  // a short piece is the end of the file
      offset += kPaymentRecordSize;
      record = ReadRecord(file, fileName, offset);
    }
    PostPieces(pieces, totals);
    inBatch += static_cast<qint64>(pieces.size());
    const bool batchFull = inBatch >= kPostingBatch || std::chrono::steady_clock::now() - batchBegan >= kLongestBatch;
    if (batchFull && !record.empty()) {
      CommitBatch(batch, number, outcome);
      batch.emplace(table_, BillTable::Writer::kImport);
      batchBegan = std::chrono::steady_clock::now();
      inBatch = 0;
    }
  }
  CommitBatch(batch, number, outcome);
}

void PaymentImport::CommitBatch(std::optional<BillTable::Transaction>& batch, qint64 settled, ImportOutcome& outcome) {
  batch->Commit();
  ShowPendingStatus();
  batch.reset();
  outcome.committedRecords = settled;
  std::vector<HeldMessage> messages;
  messages.swap(heldMessages_);
  const qint64 total = outcome.totals.recordEstimate;
  for (const HeldMessage& message : messages) {
    // A Cancel clicked while an earlier box was up ends the run before the next box.
    CheckKeepGoing(ImportPhase::kPosting, std::min(settled, total), total);
    if (message.offersSilence) {
      ShowRecordMessage(message.caption, message.text);
    } else {
      platform_.ShowMessage(message.caption, message.text, MessageIcon::Exclamation);
    }
  }
}

void PaymentImport::PostPieces(const std::vector<FilePiece>& pieces, LoadTotals& totals) {
  std::vector<PaymentRecord> records;
  std::vector<qint64> billNos;
  for (const FilePiece& piece : pieces) {
    if (piece.bytes.size() < static_cast<size_t>(kPaymentRecordSize)) continue;
    records.push_back(ParsePaymentRecord(piece.bytes));
    billNos.push_back(records.back().billNo);
  }
  const std::unordered_map<qint64, Decimal> byNumber =
      billNos.empty() ? std::unordered_map<qint64, Decimal>() : table_.FindBillAmountsByNumber(billNos);
  // Each piece's fate and the totals as they stand after it, as a record-by-record pass would show them.
  std::vector<std::pair<RecordOutcome, LoadTotals>> settled;
  settled.reserve(pieces.size());
  std::vector<PaymentPosting> postings;
  auto record = records.begin();
  for (const FilePiece& piece : pieces) {
    RecordOutcome outcome = PieceOutcome(piece.number, piece.offset, piece.bytes);
    if (piece.bytes.size() < static_cast<size_t>(kPaymentRecordSize)) {
      outcome.fate = RecordFate::kIncomplete;
    } else {
      FillOutcome(*record++, byNumber, outcome, totals, postings);
    }
    settled.emplace_back(std::move(outcome), totals);
  }
  if (!postings.empty()) {
    try {
      table_.PostPayments(postings);
    } catch (const DatabaseError&) {
      // The chunk was read whole: its records reach the observer (the report lists them as
      // rolled back) before the error stops the run.
      for (const auto& [outcome, totalsThen] : settled) observer_->RecordSettled(outcome);
      throw;
    }
  }
  for (const auto& [outcome, totalsThen] : settled) Settle(outcome, totalsThen);
}

void PaymentImport::FillOutcome(const PaymentRecord& record, const std::unordered_map<qint64, Decimal>& byNumber,
                                RecordOutcome& outcome, LoadTotals& totals, std::vector<PaymentPosting>& postings) {
  outcome.billText = record.billText;
  outcome.sbl = record.sbl;
  outcome.taxPaid = record.taxPaid;
  outcome.penaltyPaid = record.penaltyPaid;
  outcome.webBillAmount = record.webBillAmount;
  const auto numbered = byNumber.find(record.billNo);
  const bool foundByNumber = numbered != byNumber.end();
  // Only where no bill has the number does the SBL find one; an empty SBL finds none.
  if (foundByNumber) {
    outcome.billAmount = numbered->second;
  } else if (!record.sbl.isEmpty()) {
    outcome.billAmount = table_.FindPaymentBillAmount(record.billNo, record.sbl);
  }
  if (!outcome.billAmount) {
    outcome.fate = RecordFate::kNotFound;
    return;
  }
  const Decimal billAmt = *outcome.billAmount;
  if (record.webBillAmount > billAmt) outcome.taxChanged = record.webBillAmount - billAmt;
  if (record.webBillAmount < billAmt) outcome.credit = billAmt - record.webBillAmount;
  outcome.fate = record.paid ? RecordFate::kPosted : RecordFate::kNotPaid;
  if (record.paid) {
    // Found by its SBL, but no bill carries the record's number: the payment, keyed on
    // the number, would change no row, so it goes nowhere.
    if (!foundByNumber) {
      outcome.fate = RecordFate::kNotPosted;
      return;
    }
    postings.push_back({record.billNo, billAmt, outcome.credit, QStringLiteral("  "), record.penaltyPaid,
                        record.TotalPaid(), record.paymentDate, record.PaidFlag()});
    outcome.paidDate = record.paymentDate;
    totals.credit += outcome.credit;
    totals.taxChanged += outcome.taxChanged;
  }
  totals.tax += record.taxPaid;
  totals.penalty += record.penaltyPaid;
  ++totals.posted;
}

void PaymentImport::Settle(const RecordOutcome& outcome, const LoadTotals& totals) {
  switch (outcome.fate) {
    case RecordFate::kNotFound:
      heldMessages_.push_back(
          {QStringLiteral("Did NOT find- bill no-%1  SBL- %2").arg(outcome.billText, outcome.sbl), outcome.text, true});
      break;
    case RecordFate::kNotPosted:
      heldMessages_.push_back({QStringLiteral("NOT posted- bill no-%1  SBL- %2").arg(outcome.billText, outcome.sbl),
                               QStringLiteral("No bill has number %1; the bill with SBL %2 was not changed.\n\r%3")
                                   .arg(outcome.billText, outcome.sbl, outcome.text),
                               true});
      break;
    case RecordFate::kIncomplete:
      heldMessages_.push_back({QStringLiteral("Incomplete record of %1 bytes at the end of %2 - not posted")
                                   .arg(outcome.text.size())
                                   .arg(fileName_),
                               outcome.text, false});
      break;
    case RecordFate::kPosted:
    case RecordFate::kNotPaid: break;
  }
  observer_->RecordSettled(outcome);
  // The short piece at the end is no record: the count stops at the last whole one.
  if (outcome.fate == RecordFate::kIncomplete) return;
  ShowRecordStatus(outcome.record, totals.recordEstimate, outcome.billText);
  CheckKeepGoing(ImportPhase::kPosting, outcome.record, totals.recordEstimate);
}

void PaymentImport::ShowRecordStatus(qint64 record, qint64 recordEstimate, const QString& billText) {
  pendingStatus_ = RecordStatus{record, recordEstimate, billText};
  if (std::chrono::steady_clock::now() - statusShownAt_ >= kStatusEvery) ShowPendingStatus();
}

void PaymentImport::ShowPendingStatus() {
  if (!pendingStatus_) return;
  platform_.ShowStatus(StatusText(pendingStatus_->record, pendingStatus_->recordEstimate, pendingStatus_->billText));
  pendingStatus_.reset();
  statusShownAt_ = std::chrono::steady_clock::now();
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
  // The unpaid rows go page by page, each page read, computed and written back in
  // one transaction, so that memory stays the same whatever the size of the table
  // and every schedule goes to the row it was computed from.
  const qint64 total = table_.CountUnpaidBills();
  BillTable::UnpaidBillPages pages;
  std::vector<UnpaidBill> page;
  std::vector<ScheduleWrite> writes;
  qint64 done = 0;
  qint64 rewritten = 0;
  while (!pages.AtEnd()) {
    BillTable::Transaction batch(table_, BillTable::Writer::kImport);
    const auto batchEnds = std::chrono::steady_clock::now() + kLongestBatch;
    for (qint64 inBatch = 0;
         !pages.AtEnd() && inBatch < kRecalculationBatch && std::chrono::steady_clock::now() < batchEnds;) {
      // Others may have paid or unpaid bills since the count: the count is where the run ends.
      CheckKeepGoing(ImportPhase::kRecalculating, std::min(done, total), total);
      table_.ReadUnpaidPage(pages, page);
      writes.clear();
      for (const UnpaidBill& bill : page)
        writes.push_back(ComputeScheduleValues(bill.terms).Write(bill.row, bill.billNo));
      rewritten += table_.WriteSchedules(writes);
      done += static_cast<qint64>(page.size());
      inBatch += static_cast<qint64>(page.size());
    }
    batch.Commit();
  }
  return rewritten;
}

QString PictureAmount(Decimal amount) {
  const QString digits = PlainAmount(amount);
  const bool negative = digits.startsWith('-');
  QString whole = digits.mid(negative ? 1 : 0, digits.indexOf('.') - (negative ? 1 : 0));
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, ',');
  const QString text = (negative ? QStringLiteral("-") : QString()) + whole + digits.mid(digits.indexOf('.'));
  return text.rightJustified(kPictureWidth, ' ');
}

QString LoadTotalsText(const LoadTotals& totals, int labelWidth) {
  const auto line = [labelWidth](const char* label, Decimal amount) {
    return QString::fromLatin1(label).leftJustified(labelWidth) + PictureAmount(amount) + QStringLiteral("\n\r");
  };
  QString text = line("Tax Bill Amt", totals.tax) + line("Penalty Amt", totals.penalty);
  if (totals.credit > Decimal()) text += line("Credit Amt ", totals.credit);
  if (totals.taxChanged > Decimal()) text += line("Tax Amt Changed", totals.taxChanged);
  return text;
}

}  // namespace pavlon
