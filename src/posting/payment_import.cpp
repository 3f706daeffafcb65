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

}  // namespace

ImportOutcome PaymentImport::Run(const QString& fileName) {
  ImportOutcome outcome;
  WaitPointer wait(platform_);
  try {
    PostFile(fileName, outcome.totals);
    RecalculateUnpaidBills();
    outcome.completed = true;
  } catch (const PaymentFileError& error) {
    // The open transaction, if any, was rolled back as the error left it.
    outcome.notPaymentFile = error.NotPaymentFile();
    outcome.error = error.Message();
  } catch (const DatabaseError& error) {
    outcome.error = error.Message();
  }
  return outcome;
}

void PaymentImport::PostFile(const QString& fileName, LoadTotals& totals) {
  FileNew file(fileName.toStdString());
  file.Open(FileNew::kReadOnly);
  if (!file.IsOpen()) {
    platform_.ShowMessage(QStringLiteral("Cannot open the payment file %1").arg(fileName),
                          QString::fromStdString(file.ErrorText()), MessageIcon::Exclamation);
    return;
  }
  const std::int64_t size = file.FileEnd();
  totals.recordEstimate = size / kPaymentRecordSize;
  file.FileStart();
  std::string first = ReadRecord(file, fileName, 0);
  if (const QString reason = NotAPaymentFileReason(first); !reason.isEmpty()) {
    throw PaymentFileError(QStringLiteral("%1 is not a payment file: %2. Nothing was posted.").arg(fileName, reason),
                           true);
  }
  PostRecords(file, std::move(first), totals);
  file.Close();
}

void PaymentImport::PostRecords(FileNew& file, std::string record, LoadTotals& totals) {
  const QString fileName = QString::fromStdString(file.Name());
  std::int64_t offset = 0;
  // The records go in batches of one transaction each; an error rolls back only the batch it stopped.
  std::optional<BillTable::Transaction> batch(std::in_place, table_);
  int inBatch = 0;
  for (; !record.empty(); record = ReadRecord(file, fileName, offset)) {
    if (record.size() < static_cast<size_t>(kPaymentRecordSize)) {
      // Only whole records are posted; a short tail of end-of-file bytes is no record at all.
      if (!IsEndOfFilePadding(record)) {
        platform_.ShowMessage(QStringLiteral("Incomplete record of %1 bytes at the end of %2 - not posted")
                                  .arg(record.size())
                                  .arg(fileName),
                              RecordText(record), MessageIcon::Exclamation);
      }
      break;
    }
    PostRecord(record, totals);
    offset += kPaymentRecordSize;
    if (++inBatch == kPostingBatch) {
      batch->Commit();
      batch.emplace(table_);
      inBatch = 0;
    }
  }
  batch->Commit();
}

void PaymentImport::PostRecord(std::string_view text, LoadTotals& totals) {
  const PaymentRecord record = ParsePaymentRecord(text);
  const std::optional<Decimal> billAmt = table_.FindPaymentBillAmount(record.billNo, record.sbl);
  if (!billAmt) {
    platform_.ShowMessage(QStringLiteral("Did NOT find- bill no-%1  SBL- %2").arg(record.billText, record.sbl),
                          RecordText(text), MessageIcon::Exclamation);
  } else {
    Decimal credit;
    Decimal taxChanged;
    if (record.webBillAmount > *billAmt) taxChanged = record.webBillAmount - *billAmt;
    if (record.webBillAmount < *billAmt) credit = *billAmt - record.webBillAmount;

    bool posted = true;
    if (record.paid) {
      const PaymentPosting posting{record.billNo,        *billAmt,           credit,
                                   QStringLiteral("  "), record.penaltyPaid, record.TotalPaid(),
                                   record.paymentDate,   record.PaidFlag()};
      posted = table_.PostPayment(posting) > 0;
    }
    if (!posted) {
      // Found by its SBL, but no bill carries the record's number: the payment went nowhere.
      platform_.ShowMessage(QStringLiteral("NOT posted- bill no-%1  SBL- %2").arg(record.billText, record.sbl),
                            QStringLiteral("No bill has number %1; the bill with SBL %2 was not changed.\n\r%3")
                                .arg(record.billText, record.sbl, RecordText(text)),
                            MessageIcon::Exclamation);
    } else {
      if (record.paid) {
        totals.credit += credit;
        totals.taxChanged += taxChanged;
      }
      totals.tax += record.taxPaid;
      totals.penalty += record.penaltyPaid;
      ++totals.posted;
    }
  }
  platform_.ShowStatus(StatusText(totals, record.billText));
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
  qint64 rewritten = 0;
  for (size_t start = 0; start < pending.size(); start += kRecalculationBatch) {
    const size_t end = std::min(pending.size(), start + static_cast<size_t>(kRecalculationBatch));
    BillTable::Transaction batch(table_);
    for (size_t i = start; i < end; ++i)
      rewritten += table_.WriteSchedule(pending[i].row, pending[i].billNo, pending[i].schedule.Texts());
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
