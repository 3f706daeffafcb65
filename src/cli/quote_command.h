#pragma once

#include "calc/date.h"
#include "quote/payoff_quote.h"

#include <QSqlDatabase>
#include <QString>

#include <iosfwd>
#include <optional>

namespace pavlon {

// `pavlon-cli quote`: what each bill of the target owes when paid on asOf.
// Prints a header line and one tab-separated line per bill: bill_no, sbl,
// tax_year, status (unpaid/paid), as_of, bill_amt, credit, penalty, interest,
// total_due, good_through, paid_date; amounts with two places, dates
// mm/dd/yyyy, an empty field for no date. Returns 0, or 1 after a message on
// `err` when no bill matches or the database fails.
int RunQuoteCommand(const QSqlDatabase& db, const QuoteTarget& target, const Date& asOf, std::ostream& out,
                    std::ostream& err);

// The --date value: a real calendar date written mm/dd/yyyy; nullopt for anything else.
[[nodiscard]] std::optional<Date> QuoteDateArgument(const QString& text);

// A date as one field: mm/dd/yyyy, or empty for no date.
[[nodiscard]] QString DateField(const Date& date);
// A text column as one tab-separated field: without its padding, and with no tab or line break to split the line.
[[nodiscard]] QString TextField(const QString& text);
void WriteLine(std::ostream& out, const QString& line);
// A command's failure, "pavlon-cli: MESSAGE" on the error stream; returns the exit status 1.
int WriteFailure(std::ostream& err, const QString& message);

// The line a quote prints as, and the header above the lines.
[[nodiscard]] QString QuoteTsvHeader();
[[nodiscard]] QString QuoteTsvLine(const PayoffQuote& quote);

}  // namespace pavlon
