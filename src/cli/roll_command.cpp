/*
 * Prints the bill roll and its totals as tab-separated text. RunBillsCommand streams each line
 * from ReadRoll's callback through one reused byte buffer instead of building QStrings.
 * RunSummaryCommand first collects a whole RollSummary, then prints one line per desc code and a
 * last ALL line. On a database error both commands flush the lines already written before the
 * message, and return 1.
 */
#include "cli/roll_command.h"

#include "base/money_text.h"
#include "bills/bill_table.h"
#include "cli/quote_command.h"
#include "db/database_error.h"

#include <QStringList>

#include <ostream>
#include <string>

namespace pavlon {
namespace {

// The house number and the street, as an address line reads.
QString AddressOf(const BillRecord& bill) {
  // Each part is trimmed, and then the joined text too, so a bill with no house number gives "Main
  // St" rather than " Main St", and one with neither gives an empty field.
  return QStringLiteral("%1 %2").arg(bill.addrNo.trimmed(), bill.addrName.trimmed()).trimmed();
}

// The lines printed before the error go out first, so that they stand above it.
int DatabaseFailed(std::ostream& out, std::ostream& err, const DatabaseError& error) {
  out.flush();
  return WriteFailure(err, error.Message());
}

}  // namespace

QString RollTsvHeader() {
  return QStringLiteral(
      "bill_no\tsbl\towner\taddress\tdesc_code\ttax_year\tschool\tbill_amt\tcredit\tstatus\tpaid_date\t"
      "amount_paid\tamount_due\tgood_through");
}

void AppendRollTsvLine(std::string& out, const RollLine& line) {
  // Written straight as UTF-8 into the line: the list runs to hundreds of thousands of lines.
  const auto text = [&](QStringView field) {
    // The start of this field is kept so the scan below touches only its own bytes. Tab, CR and LF
    // are single bytes that never occur inside a multibyte UTF-8 sequence, so replacing them byte
    // by byte leaves the text intact.
    const size_t start = out.size();
    const QByteArray bytes = field.trimmed().toUtf8();
    out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    // As TextField: a tab or a line break inside a field would break the line into columns.
    for (size_t i = start; i < out.size(); ++i)
      if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
    // Every field but the last ends in a tab; goodThrough is written last with a line feed
    // instead.
    out += '\t';
  };
  const auto plain = [&](const std::string& field) {
    out += field;
    out += '\t';
  };
  const BillRecord& bill = line.bill;
  plain(std::to_string(bill.billNo));
  text(bill.sblPrt);
  text(bill.own1);
  text(AddressOf(bill));
  text(bill.descCode);
  text(bill.taxYr);
  text(bill.schoolCode);
  plain(bill.billAmt.ToFixed(2));
  plain(bill.credit.ToFixed(2));
  plain(line.paid ? "paid" : "unpaid");
  // An unpaid bill gets an empty paid_date field whatever the record holds, yet still its tab, so
  // the line keeps its fourteen columns.
  if (line.paid) {
    text(PaidDateOf(bill));
  } else {
    out += '\t';
  }
  plain(line.amountPaid.ToFixed(2));
  plain(line.amountDue.ToFixed(2));
  out += line.goodThrough.Text();
  out += '\n';
}

QString SummaryTsvHeader() {
  return QStringLiteral(
      "desc_code\tbills\tpaid_bills\tpaid_amount\tunpaid_bills\tunpaid_tax\tamount_due\tpercent_collected");
}

QString SummaryTsvLine(const QString& descCode, const RollTotals& totals) {
  // The eight fields follow the order of SummaryTsvHeader.
  return QStringList{TextField(descCode),
                     QString::number(totals.bills),
                     QString::number(totals.paidBills),
                     PlainAmount(totals.paidAmount),
                     QString::number(totals.unpaidBills),
                     PlainAmount(totals.unpaidTax),
                     PlainAmount(totals.amountDue),
                     PlainAmount(totals.PercentCollected())}
      .join(QLatin1Char('\t'));
}

// The match is exact and case-sensitive: "Paid" or " paid" gives nullopt.
std::optional<BillFilter::Status> BillStatusArgument(const QString& text) {
  if (text == QLatin1String("all")) return BillFilter::Status::kAll;
  if (text == QLatin1String("unpaid")) return BillFilter::Status::kUnpaid;
  if (text == QLatin1String("paid")) return BillFilter::Status::kPaid;
  return std::nullopt;
}

int RunBillsCommand(const QSqlDatabase& db, const BillFilter& filter, const Date& asOf, std::ostream& out,
                    std::ostream& err) {
  try {
    BillTable table(db);
    // The header goes out inside the try, so it and any lines read so far already stand on `out`
    // when the database fails.
    WriteLine(out, RollTsvHeader());
    std::string text;
    ReadRoll(table, filter, asOf, [&](const RollLine& line) {
      // The buffer is cleared but not freed, so its capacity is reused from one bill to the next.
      text.clear();
      AppendRollTsvLine(text, line);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    });
  } catch (const DatabaseError& error) {
    return DatabaseFailed(out, err, error);
  }
  return 0;
}

int RunSummaryCommand(const QSqlDatabase& db, const Date& asOf, std::ostream& out, std::ostream& err) {
  RollSummary summary;
  try {
    BillTable table(db);
    // The totals are read with a default-constructed filter; nothing is printed until the whole
    // summary is in.
    summary = SummarizeRoll(table, BillFilter{}, asOf);
  } catch (const DatabaseError& error) {
    return DatabaseFailed(out, err, error);
  }
  WriteLine(out, SummaryTsvHeader());
  // The lines come in the iteration order of byDescCode, and the ALL line always comes last.
  for (const auto& [descCode, totals] : summary.byDescCode) WriteLine(out, SummaryTsvLine(descCode, totals));
  WriteLine(out, SummaryTsvLine(QStringLiteral("ALL"), summary.all));
  return 0;
}

}  // namespace pavlon
