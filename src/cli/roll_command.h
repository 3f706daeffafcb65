#pragma once

#include "bills/bill.h"
#include "calc/date.h"
#include "quote/bill_roll.h"

#include <QSqlDatabase>
#include <QString>

#include <iosfwd>
#include <optional>
#include <string>

namespace pavlon {

// `pavlon-cli bills`: a header line, then one tab-separated line per bill the filter
// selects, by bill number, with its amount due as of asOf. The lines go out as they are
// read. Returns 0, or 1 after a message on `err` when the database fails.
int RunBillsCommand(const QSqlDatabase& db, const BillFilter& filter, const Date& asOf, std::ostream& out,
                    std::ostream& err);

// `pavlon-cli summary`: a header line, one line per tax kind by its code, and a last line ALL.
int RunSummaryCommand(const QSqlDatabase& db, const Date& asOf, std::ostream& out, std::ostream& err);

// The --status value: all, unpaid or paid; nullopt for anything else.
[[nodiscard]] std::optional<BillFilter::Status> BillStatusArgument(const QString& text);

[[nodiscard]] QString RollTsvHeader();
// Appends the bill's tab-separated line, with its line feed, in UTF-8.
void AppendRollTsvLine(std::string& out, const RollLine& line);
[[nodiscard]] QString SummaryTsvHeader();
[[nodiscard]] QString SummaryTsvLine(const QString& descCode, const RollTotals& totals);

}  // namespace pavlon
