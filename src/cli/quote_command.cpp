/*
 * Prints the payoff quote of each bill a target names as tab-separated lines: RunQuoteCommand
 * reads the quotes through a BillTable and QuoteBills, then writes a header and one line per
 * quote. TextField and DateField shape each field so that it cannot split a line. Every failure
 * goes to the error stream with exit status 1.
 */
#include "cli/quote_command.h"

#include "base/money_text.h"
#include "bills/bill_table.h"
#include "db/database_error.h"

#include <QStringList>

#include <ostream>

namespace pavlon {
namespace {

QString NoBillText(const QuoteTarget& target) {
  // A positive bill number picks the number wording; any other number, 0 included, falls back to
  // the SBL, so a target of billNo 0 and sbl "101.10-2-1" reads as no bill with that SBL.
  return target.billNo > 0 ? QStringLiteral("no bill has the number %1").arg(target.billNo)
                           : QStringLiteral("no bill has the SBL \"%1\"").arg(target.sbl);
}

}  // namespace

QString DateField(const Date& date) { return QString::fromStdString(date.Text()); }

QString TextField(const QString& text) {
  QString field = text.trimmed();
  // Padding, tabs and line breaks at either end are trimmed away first, so only inner ones are
  // left to turn into spaces: " a\tb\n" becomes "a b".
  for (QChar& c : field)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
  return field;
}

void WriteLine(std::ostream& out, const QString& line) { out << line.toStdString() << '\n'; }

int WriteFailure(std::ostream& err, const QString& message) {
  err << "pavlon-cli: " << message.toStdString() << '\n';
  return 1;
}

QString QuoteTsvHeader() {
  return QStringLiteral(
      "bill_no\tsbl\ttax_year\tstatus\tas_of\tbill_amt\tcredit\tpenalty\tinterest\ttotal_due\tgood_through\t"
      "paid_date");
}

QString QuoteTsvLine(const PayoffQuote& quote) {
  const BillRecord& bill = quote.bill;
  // The twelve fields follow the order of QuoteTsvHeader; a field moved here must move there too.
  return QStringList{QString::number(bill.billNo), TextField(bill.sblPrt),
                     TextField(bill.taxYr),        quote.paid ? QStringLiteral("paid") : QStringLiteral("unpaid"),
                     DateField(quote.asOf),        PlainAmount(bill.billAmt),
                     PlainAmount(bill.credit),     PlainAmount(quote.penalty),
                     PlainAmount(quote.interest),  PlainAmount(quote.totalDue),
                     DateField(quote.goodThrough), TextField(PaidDateOf(bill))}
      .join(QLatin1Char('\t'));
}

std::optional<Date> QuoteDateArgument(const QString& text) {
  const Date date = Date::FromText(text.toStdString());
  // A text Date::FromText cannot read comes back as an empty Date, and that is reported as
  // nullopt.
  if (date.IsEmpty()) return std::nullopt;
  return date;
}

int RunQuoteCommand(const QSqlDatabase& db, const QuoteTarget& target, const Date& asOf, std::ostream& out,
                    std::ostream& err) {
  std::vector<PayoffQuote> quotes;
  try {
    BillTable table(db);
    // The table and the quotes are made inside the try, so a database failure returns 1 before any
    // line reaches `out`.
    quotes = QuoteBills(table, target, asOf);
  } catch (const DatabaseError& error) {
    return WriteFailure(err, error.Message());
  }
  // No matching bill is a failure, and then not even the header is printed.
  if (quotes.empty()) return WriteFailure(err, NoBillText(target));
  WriteLine(out, QuoteTsvHeader());
  for (const PayoffQuote& quote : quotes) WriteLine(out, QuoteTsvLine(quote));
  return 0;
}

}  // namespace pavlon
