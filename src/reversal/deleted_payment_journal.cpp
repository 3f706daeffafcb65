#include "reversal/deleted_payment_journal.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pavlon {
namespace {

constexpr const char* kLineEnd = "\r\n";

QString Quoted(const QString& text) {
  QString doubled = text;
  doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString Amount(Decimal amount) { return QString::fromStdString(amount.ToFixed(2)); }

// Written as one piece and forced to the disk: the journal must hold the line before the bill changes.
// Returns the reason it failed, empty on success.
QString WriteDurably(QFile& file, const QByteArray& bytes) {
  if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
  if (::fsync(file.handle()) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  return {};
}

}  // namespace

QString DeletedPaymentsHeader() {
  return QStringLiteral(
      "Bill_No,SblPrt,Paid_Date,Post_Date,TotalTax,Penalty,CashAmt,Credit,CreditNo,Teller,Deleted_At");
}

QString DeletedPaymentsLine(const BillRecord& bill, const QDateTime& deletedAt) {
  const QStringList fields = {
      QString::number(bill.billNo),
      Quoted(bill.sblPrt),
      Quoted(bill.paidDate),
      Quoted(bill.postDate),
      Amount(bill.totalTax),
      Amount(bill.penalty),
      Amount(bill.cashAmt),
      Amount(bill.credit),
      Quoted(bill.creditNo),
      Quoted(bill.teller),
      Quoted(deletedAt.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"))),
  };
  return fields.join(QLatin1Char(','));
}

QString DeletedPaymentJournal::Append(const BillRecord& bill, const QDateTime& deletedAt) const {
  folder_.EnsurePavlonDir();
  QFile file(Path());
  const auto failure = [&file](const QString& detail) {
    return QStringLiteral("Cannot write the journal of deleted payments %1: %2").arg(file.fileName(), detail);
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return failure(file.errorString());
  QByteArray bytes;
  if (file.size() == 0) bytes += (DeletedPaymentsHeader() + QLatin1String(kLineEnd)).toUtf8();
  bytes += (DeletedPaymentsLine(bill, deletedAt) + QLatin1String(kLineEnd)).toUtf8();
  if (const QString error = WriteDurably(file, bytes); !error.isEmpty()) return failure(error);
  file.close();
  if (file.error() != QFileDevice::NoError) return failure(file.errorString());
  return {};
}

}  // namespace pavlon
