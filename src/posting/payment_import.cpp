#include "posting/payment_import.h"

#include "posting/amount_due.h"
#include "posting/payment_record.h"
#include "textfile/file_new.h"

#include <limits>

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

}  // namespace

ImportOutcome PaymentImport::Run(const QString& fileName) {
  ImportOutcome outcome;
  WaitPointer wait(platform_);
  try {
    // A path of three characters or fewer cannot name a payment file: nothing is posted or recalculated.
    if (fileName.size() > 3) {
      PostFile(fileName, outcome.totals);
      RecalculateUnpaidBills();
    }
    outcome.completed = true;
  } catch (const DatabaseError& error) {
    table_.Rollback();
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

  table_.Begin();
  int inTransaction = 0;
  for (std::string record = file.ReadStr(kPaymentRecordSize); !record.empty();
       record = file.ReadStr(kPaymentRecordSize)) {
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
    if (++inTransaction == kPostingBatch) {
      table_.Commit();
      table_.Begin();
      inTransaction = 0;
    }
  }
  table_.Commit();
  file.Close();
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
      const PaymentPosting posting{record.billNo, *billAmt,       credit,
                                   QStringLiteral("  "), record.penaltyPaid, record.TotalPaid(),
                                   record.paymentDate,    record.PaidFlag()};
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
  qint64 rewritten = 0;
  qint64 after = std::numeric_limits<qint64>::min();
  for (;;) {
    const std::vector<UnpaidBill> bills = table_.UnpaidBillsAfter(after, kRecalculationBatch);
    if (bills.empty()) break;
    table_.Begin();
    for (const UnpaidBill& bill : bills) {
      const ScheduleInputs inputs{bill.billAmt,  bill.credit,   bill.fees,      bill.fileKey,
                                  bill.taxYr,    bill.descCode, bill.schoolCode};
      table_.WriteSchedule(bill.billNo, ComputePaymentSchedule(inputs));
    }
    table_.Commit();
    rewritten += static_cast<qint64>(bills.size());
    after = bills.back().billNo;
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
