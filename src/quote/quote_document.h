#pragma once

#include "quote/payoff_quote.h"

#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

namespace pavlon {

// The printed payoff quote: the office's name (when the settings give one),
// the bill, the parcel, the owner, the date and the breakdown, as HTML.
[[nodiscard]] QString QuoteHtml(const PayoffQuote& quote, const QString& officeName);
[[nodiscard]] std::unique_ptr<QTextDocument> QuoteDocument(const PayoffQuote& quote, const QString& officeName);

// The lines of the breakdown, each with its caption, as the window and the printed quote show them.
enum class QuoteLine { kBillAmount, kCredit, kPenalty, kInterest, kTotalDue, kGoodThrough };
struct QuoteLineText {
  QuoteLine line;
  QString caption;
  QString value;
};
[[nodiscard]] std::vector<QuoteLineText> QuoteBreakdown(const PayoffQuote& quote);

// A date as the quote shows it, "mm/dd/yyyy"; the empty date as "none".
[[nodiscard]] QString QuoteDateText(const Date& date);

}  // namespace pavlon
