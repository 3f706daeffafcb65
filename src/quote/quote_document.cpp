/*
 * Turns a payoff quote into the printed quote's HTML and a rich-text document holding it.
 * QuoteBreakdown supplies the amount lines both to the window and to the HTML, so the two show the
 * same captions and values. Bill fields and captions reach the markup through Row, which escapes
 * them.
 */
#include "quote/quote_document.h"

#include "base/money_text.h"

#include <QTextDocument>

namespace pavlon {
namespace {

// One two-column row, caption on the left and value right-aligned. Both are escaped here, so
// callers pass plain text.
QString Row(const QString& caption, const QString& value) {
  return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
      .arg(caption.toHtmlEscaped(), value.toHtmlEscaped());
}

}  // namespace

QString QuoteDateText(const Date& date) {
  return date.IsEmpty() ? QStringLiteral("none") : QString::fromStdString(date.Text());
}

std::vector<QuoteLineText> QuoteBreakdown(const PayoffQuote& quote) {
  return {{QuoteLine::kBillAmount, QStringLiteral("Bill amount"), PlainAmount(quote.bill.billAmt)},
          {QuoteLine::kCredit, QStringLiteral("Credit"), PlainAmount(quote.bill.credit)},
          {QuoteLine::kPenalty, QStringLiteral("Penalty"), PlainAmount(quote.penalty)},
          {QuoteLine::kInterest, QStringLiteral("Interest"), PlainAmount(quote.interest)},
          {QuoteLine::kTotalDue, QStringLiteral("Total due"), PlainAmount(quote.totalDue)},
          // A paid bill owes nothing, so no date limits it.
          {QuoteLine::kGoodThrough, QStringLiteral("Good through"),
           quote.paid ? QString() : QuoteDateText(quote.goodThrough)}};
}

QString QuoteHtml(const PayoffQuote& quote, const QString& officeName) {
  const BillRecord& bill = quote.bill;
  QString html = QStringLiteral("<html><body>");
  // A blank or all-space office name leaves the heading out rather than printing an empty one.
  if (!officeName.trimmed().isEmpty()) html += QStringLiteral("<h2>%1</h2>").arg(officeName.trimmed().toHtmlEscaped());
  html += QStringLiteral("<h3>Payoff Quote as of %1</h3>").arg(QuoteDateText(quote.asOf));
  html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
  html += Row(QStringLiteral("Bill #"), QString::number(bill.billNo));
  html += Row(QStringLiteral("Tax year"), bill.taxYr.trimmed());
  html += Row(QStringLiteral("SBL"), bill.sblPrt.trimmed());
  html += Row(QStringLiteral("Owner"), bill.own1.trimmed());
  html +=
      Row(QStringLiteral("Property"), (bill.addrNo.trimmed() + QLatin1Char(' ') + bill.addrName.trimmed()).trimmed());
  html += QStringLiteral("</table><p></p><table cellspacing=\"0\" cellpadding=\"3\">");
  for (const QuoteLineText& line : QuoteBreakdown(quote)) html += Row(line.caption, line.value);
  html += QStringLiteral("</table>");
  // A paid bill says so, with its payment date when one was read. An unpaid bill without a
  // good-through date gets no sentence at all.
  if (quote.paid)
    html +=
        QStringLiteral("<p>This bill is paid (%1); nothing more is due.</p>")
            .arg(PaidDateOf(bill).isEmpty() ? QStringLiteral("date not recorded") : PaidDateOf(bill).toHtmlEscaped());
  else if (!quote.goodThrough.IsEmpty())
    html += QStringLiteral("<p>The total due holds for a payment received by %1.</p>")
                .arg(QuoteDateText(quote.goodThrough));
  return html + QStringLiteral("</body></html>");
}

std::unique_ptr<QTextDocument> QuoteDocument(const PayoffQuote& quote, const QString& officeName) {
  auto document = std::make_unique<QTextDocument>();
  document->setHtml(QuoteHtml(quote, officeName));
  return document;
}

}  // namespace pavlon
