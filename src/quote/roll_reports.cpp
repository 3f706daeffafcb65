/*
 * Lays out the roll's printed reports, the unpaid-bills list and the roll summary, as lines placed
 * on Letter pages by a Paginator and handed a page at a time to a ReportPageSink. PdfReportSink
 * paints each page with PaintReportPage onto a PDF written through a save file, and puts the file
 * in place only in Finish. The summary is laid out twice, first into a PageCounter to learn the
 * page count and then for real, so its footers read "Page N of M". The unpaid list streams its
 * bills, so its footers give only the page number. ReportLineHeight is used both to fill pages and
 * to paint them, so layout and painting agree on where each line falls.
 */
#include "quote/roll_reports.h"

#include "base/money_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

#include <utility>

namespace pavlon {
namespace {

// US Letter in points, with half-inch margins; the page number sits in the bottom margin's top.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 36;
constexpr double kFooterHeight = 16;
constexpr double kCellPadding = 3;

// The content area is 540 by 720 points from (36, 36). Less the footer, 704 points are left for
// lines.
const QRectF kContentArea(kMargin, kMargin, kPageWidth - 2 * kMargin, kPageHeight - 2 * kMargin);

QFont FontOf(ReportLineStyle style) {
  QFont font(QStringLiteral("Helvetica"));
  font.setStyleHint(QFont::SansSerif);
  // Each size in points is smaller than its style's line height (22, 18, 15 or 13), so the text
  // fits its row.
  font.setPointSizeF(style == ReportLineStyle::kOffice ? 14 : style == ReportLineStyle::kTitle ? 12 : 9);
  font.setBold(style == ReportLineStyle::kOffice || style == ReportLineStyle::kTitle ||
               style == ReportLineStyle::kHeading || style == ReportLineStyle::kTotal);
  return font;
}

QString DateText(const Date& date) { return QString::fromStdString(date.Text()); }

// A code as a report names it: "(none)" for a blank one.
QString CodeText(const QString& code) { return code.isEmpty() ? QStringLiteral("(none)") : code; }

// A line without a table paints only its first cell, across the whole width.
ReportLine TextLine(ReportLineStyle style, const QString& text) { return {style, nullptr, {text}}; }

// Lays lines out on pages and hands each page on when it is full. The lines of the page header
// start every page, and a table's headings are repeated at the top of each page it goes on to.
class Paginator {
 public:
  // `pages`: how many pages the report will have, when known before the first is done (0 if not).
  Paginator(std::vector<ReportLine> pageHeader, ReportPageSink& sink, int pages = 0)
      : pageHeader_(std::move(pageHeader)), sink_(sink), pages_(pages) {}

  // A table's headings; its rows follow.
  void StartTable(const std::shared_ptr<const ReportTable>& table) {
    // The headings never stand alone at the foot of a page.
    KeepRoomFor(ReportLineHeight(ReportLineStyle::kHeading) + ReportLineHeight(ReportLineStyle::kRow));
    // KeepRoomFor checks nothing before the first page, so the first page is opened here and the
    // heading lands below the page header.
    if (!started_) NextPage();
    // The heading is kept so that NextPage repeats it on every page the table runs onto, until
    // EndTable clears it.
    heading_ = HeadingOf(table);
    page_.lines.push_back(heading_);
    used_ += ReportLineHeight(heading_.style);
  }
  // NextPage tests heading_.table, so clearing it stops the headings from repeating after the
  // table.
  void EndTable() { heading_ = {}; }

  void Add(const ReportLine& line) {
    // A line that does not fit opens a new page first. For example, with 700 of 704 points used, a
    // 13-point row goes to the next page.
    if (!started_ || used_ + ReportLineHeight(line.style) > capacity_) NextPage();
    page_.lines.push_back(line);
    used_ += ReportLineHeight(line.style);
  }

  // Starts a new page unless `height` fits on this one.
  void KeepRoomFor(double height) {
    // Before the first page nothing is checked, because that page will start empty apart from its
    // header.
    if (started_ && used_ + height > capacity_) NextPage();
  }

  // Hands on the last page; returns the number of pages.
  int Finish() {
    // A report with no lines still hands on one page, carrying the header.
    if (!started_) NextPage();
    HandOn();
    // Pages are numbered on from the page in hand, so the last one's number is the count handed
    // on.
    return page_.number;
  }

 private:
  static ReportLine HeadingOf(const std::shared_ptr<const ReportTable>& table) {
    // The heading is a table line, so its cells take the same columns and alignment as the rows.
    ReportLine heading{ReportLineStyle::kHeading, table, {}};
    for (const ReportColumn& column : *table) heading.cells.push_back(column.heading);
    return heading;
  }

  void HandOn() {
    // With no count known the footer reads "Page 3"; with a count of 5 it reads "Page 3 of 5".
    page_.footer = pages_ > 0 ? QStringLiteral("Page %1 of %2").arg(page_.number).arg(pages_)
                              : QStringLiteral("Page %1").arg(page_.number);
    sink_.AddPage(page_);
  }

  void NextPage() {
    // The page in hand is handed on only once one has been started; the first call just begins the
    // first page.
    if (started_) HandOn();
    started_ = true;
    const int number = page_.number + 1;
    page_ = ReportPage{number, {}, {}};
    used_ = 0;
    // Every page starts with the page header, and the header counts against the capacity like any
    // other line.
    for (const ReportLine& line : pageHeader_) {
      page_.lines.push_back(line);
      used_ += ReportLineHeight(line.style);
    }
    // A table still open when the page turns repeats its headings under the header.
    if (heading_.table) {
      page_.lines.push_back(heading_);
      used_ += ReportLineHeight(heading_.style);
    }
  }

  const std::vector<ReportLine> pageHeader_;
  ReportPageSink& sink_;
  const int pages_;
  // The footer's height is kept out of the room for lines, so the page number never overlaps the
  // last line.
  const double capacity_ = kContentArea.height() - kFooterHeight;
  ReportLine heading_;
  ReportPage page_;
  double used_ = 0;
  bool started_ = false;
};

// Counts the pages a report will take, painting nothing.
class PageCounter : public ReportPageSink {
 public:
  // Pages arrive in order, so the last number kept is the total.
  void AddPage(const ReportPage& page) override { pages = page.number; }
  int pages = 0;
};

std::vector<ReportLine> PageHeader(const QString& officeName, const QString& title, const QString& filterText) {
  std::vector<ReportLine> lines;
  if (!officeName.trimmed().isEmpty()) lines.push_back(TextLine(ReportLineStyle::kOffice, officeName.trimmed()));
  lines.push_back(TextLine(ReportLineStyle::kTitle, title));
  if (!filterText.isEmpty()) lines.push_back(TextLine(ReportLineStyle::kText, filterText));
  // The blank line at the end separates the header from the body on every page.
  lines.push_back(TextLine(ReportLineStyle::kSpace, {}));
  return lines;
}

std::shared_ptr<const ReportTable> UnpaidListTable() {
  // Widths are fractions of the content width and sum to 1.00 (0.09 + 0.26 + 0.26 + 0.09 + 0.14 +
  // 0.16). The flag right-aligns a numeric column.
  return std::make_shared<const ReportTable>(ReportTable{{QStringLiteral("Bill #"), 0.09, true},
                                                         {QStringLiteral("Owner"), 0.26, false},
                                                         {QStringLiteral("Address"), 0.26, false},
                                                         {QStringLiteral("Tax kind"), 0.09, false},
                                                         {QStringLiteral("Amount due"), 0.14, true},
                                                         {QStringLiteral("Good through"), 0.16, false}});
}

std::shared_ptr<const ReportTable> UnpaidTotalsTable() {
  // 0.31 + 3 × 0.23 makes the full width.
  return std::make_shared<const ReportTable>(ReportTable{{QStringLiteral("Tax kind"), 0.31, false},
                                                         {QStringLiteral("Bills"), 0.23, true},
                                                         {QStringLiteral("Tax"), 0.23, true},
                                                         {QStringLiteral("Amount due"), 0.23, true}});
}

ReportLine UnpaidRow(const std::shared_ptr<const ReportTable>& table, const RollLine& line) {
  const BillRecord& bill = line.bill;
  // Trimming after the join drops the space when the number or the street is blank.
  const QString address = QStringLiteral("%1 %2").arg(bill.addrNo.trimmed(), bill.addrName.trimmed()).trimmed();
  // A bill without a good-through date shows an empty cell, not "none".
  return {ReportLineStyle::kRow,
          table,
          {QString::number(bill.billNo), bill.own1.trimmed(), address, bill.descCode.trimmed(),
           PlainAmount(line.amountDue), line.goodThrough.IsEmpty() ? QString() : DateText(line.goodThrough)}};
}

ReportLine UnpaidTotalsRow(ReportLineStyle style, const std::shared_ptr<const ReportTable>& table, const QString& name,
                           const RollTotals& totals) {
  // Only the unpaid side of the totals is shown: the count, the BillAmt and the amount due.
  return {style,
          table,
          {name, QString::number(totals.unpaidBills), PlainAmount(totals.unpaidTax), PlainAmount(totals.amountDue)}};
}

std::shared_ptr<const ReportTable> SummaryTable(const QString& firstHeading) {
  // Nine columns summing to 1.00. The all-bills table passes an empty first heading.
  return std::make_shared<const ReportTable>(ReportTable{{firstHeading, 0.16, false},
                                                         {QStringLiteral("Bills"), 0.08, true},
                                                         {QStringLiteral("Paid"), 0.08, true},
                                                         {QStringLiteral("Amount paid"), 0.12, true},
                                                         {QStringLiteral("Unpaid"), 0.08, true},
                                                         {QStringLiteral("Unpaid tax"), 0.12, true},
                                                         {QStringLiteral("Amount due"), 0.12, true},
                                                         {QStringLiteral("% of tax"), 0.12, true},
                                                         {QStringLiteral("% of bills"), 0.12, true}});
}

ReportLine SummaryRow(ReportLineStyle style, const std::shared_ptr<const ReportTable>& table, const QString& name,
                      const RollTotals& totals) {
  // Both percents are formatted as amounts with a percent sign added. For example, 1234.00 paid of
  // 5000.00 billed gives 24.68.
  return {style,
          table,
          {name, QString::number(totals.bills), QString::number(totals.paidBills), PlainAmount(totals.paidAmount),
           QString::number(totals.unpaidBills), PlainAmount(totals.unpaidTax), PlainAmount(totals.amountDue),
           PlainAmount(totals.PercentCollected()) + QLatin1Char('%'),
           PlainAmount(totals.PercentOfBillsPaid()) + QLatin1Char('%')}};
}

void LaySummary(Paginator& pages, const RollSummary& summary) {
  // The all-bills row comes first, in a table of its own, and is followed by one table per
  // grouping.
  const auto all = SummaryTable(QString());
  pages.StartTable(all);
  pages.Add(SummaryRow(ReportLineStyle::kTotal, all, QStringLiteral("All bills"), summary.all));
  pages.EndTable();
  const std::pair<QString, const std::map<QString, RollTotals>*> groups[] = {
      {QStringLiteral("Tax kind"), &summary.byDescCode}, {QStringLiteral("School"), &summary.bySchool}};
  for (const auto& [heading, totalsByCode] : groups) {
    pages.Add(TextLine(ReportLineStyle::kSpace, {}));
    const auto table = SummaryTable(heading);
    pages.StartTable(table);
    // The map keeps codes sorted, so a blank code, printed as "(none)", comes first.
    for (const auto& [code, totals] : *totalsByCode)
      pages.Add(SummaryRow(ReportLineStyle::kRow, table, CodeText(code), totals));
    pages.EndTable();
  }
}

}  // namespace

// The Paginator's fit checks and PaintReportPage's advance both use these heights, so the two must
// change together.
double ReportLineHeight(ReportLineStyle style) {
  switch (style) {
    case ReportLineStyle::kOffice: return 22;
    case ReportLineStyle::kTitle: return 18;
    case ReportLineStyle::kHeading:
    case ReportLineStyle::kTotal: return 15;
    case ReportLineStyle::kText:
    case ReportLineStyle::kRow:
    case ReportLineStyle::kSpace: return 13;
  }
  // Only a value outside the enumerators reaches this; it gets the row height.
  return 13;
}

void PaintReportPage(QPainter& painter, const QRectF& area, const ReportPage& page) {
  painter.save();
  painter.setPen(QPen(Qt::black, 0.5));
  double y = area.top();
  for (const ReportLine& line : page.lines) {
    const double height = ReportLineHeight(line.style);
    const QFont font = FontOf(line.style);
    painter.setFont(font);
    // Metrics are taken on the painter's device, so widths come in its units: one point per unit
    // on the PDF sink.
    const QFontMetricsF metrics(font, painter.device());
    if (!line.table) {
      const QString text = line.cells.empty() ? QString() : line.cells.front();
      // Text too wide for the area is cut with an ellipsis instead of running past it.
      painter.drawText(QRectF(area.left(), y, area.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(text, Qt::ElideRight, area.width()));
    } else {
      double x = area.left();
      for (size_t column = 0; column < line.table->size(); ++column) {
        const ReportColumn& shape = (*line.table)[column];
        const double width = shape.width * area.width();
        // The text is inset by 3 points on each side. A 0.26 column on 540 points is 140.4 wide
        // and leaves 134.4 for text.
        const QRectF cell(x + kCellPadding, y, width - 2 * kCellPadding, height);
        // A line with fewer cells than columns leaves the remaining cells empty.
        const QString text = column < line.cells.size() ? line.cells[column] : QString();
        const Qt::Alignment alignment = (shape.number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(cell, static_cast<int>(alignment.toInt()),
                         metrics.elidedText(text, Qt::ElideRight, cell.width()));
        x += width;
      }
      if (line.style == ReportLineStyle::kHeading)
        painter.drawLine(QPointF(area.left(), y + height - 1), QPointF(area.right(), y + height - 1));
      if (line.style == ReportLineStyle::kTotal) painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    y += height;
  }
  QFont footerFont = FontOf(ReportLineStyle::kText);
  footerFont.setPointSizeF(8);
  painter.setFont(footerFont);
  // The footer fills the last 16 points of the area, with its text against the bottom edge.
  painter.drawText(QRectF(area.left(), area.bottom() - kFooterHeight, area.width(), kFooterHeight),
                   Qt::AlignHCenter | Qt::AlignBottom, page.footer);
  painter.restore();
}

struct PdfReportSink::Writer {
  // Members are built in declaration order, so the save file exists before the PDF writer is given
  // it as its device.
  explicit Writer(const QString& path) : file(path), pdf(&file) {}
  QSaveFile file;
  QPdfWriter pdf;
  QPainter painter;
  QString openError;
  bool anyPage = false;
};

PdfReportSink::PdfReportSink(const QString& path) : writer_(std::make_unique<Writer>(path)) {
  Writer& w = *writer_;
  if (!w.file.open(QIODevice::WriteOnly)) {
    w.openError = w.file.errorString();
    return;
  }
  w.pdf.setCreator(QStringLiteral("Pavlon"));
  w.pdf.setPageSize(QPageSize(QPageSize::Letter));
  w.pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  // With zero margins and 72 units an inch, painter coordinates are the page's points, matching
  // kContentArea.
  w.pdf.setResolution(72);  // one unit of the painter is one point
  // Either failure is kept in openError. AddPage then paints nothing, and Finish returns the
  // message.
  if (!w.painter.begin(&w.pdf)) w.openError = QStringLiteral("the PDF could not be started");
}

PdfReportSink::~PdfReportSink() {
  // Ends the painter when Finish was not reached, before the save file is discarded.
  if (writer_->painter.isActive()) writer_->painter.end();
  // Not finished: the file is never put in place.
  writer_->file.cancelWriting();
}

QString PdfReportSink::OpenError() const { return writer_->openError; }

void PdfReportSink::AddPage(const ReportPage& page) {
  Writer& w = *writer_;
  // After a failed open the painter is inactive, and pages are dropped without a word.
  if (!w.painter.isActive()) return;
  // The writer starts with one page, so only the later pages call newPage.
  if (w.anyPage) w.pdf.newPage();
  w.anyPage = true;
  PaintReportPage(w.painter, kContentArea, page);
}

QString PdfReportSink::Finish() {
  Writer& w = *writer_;
  // A failure met at construction is reported here, once every page has been offered.
  if (!w.openError.isEmpty()) return w.openError;
  w.painter.end();
  // An empty string means the PDF was put in place.
  if (!w.file.commit()) return w.file.errorString();
  return {};
}

QString FilterDescription(const BillFilter& filter) {
  QStringList parts;
  if (filter.status == BillFilter::Status::kUnpaid) parts << QStringLiteral("Unpaid bills");
  if (filter.status == BillFilter::Status::kPaid) parts << QStringLiteral("Paid bills");
  // For example, kUnpaid with search " Smith " and tax kind "T" reads: Unpaid bills; Search
  // "Smith"; Tax kind T.
  if (!filter.search.trimmed().isEmpty()) parts << QStringLiteral("Search \"%1\"").arg(filter.search.trimmed());
  if (!filter.descCode.trimmed().isEmpty()) parts << QStringLiteral("Tax kind %1").arg(filter.descCode.trimmed());
  if (!filter.schoolCode.trimmed().isEmpty()) parts << QStringLiteral("School %1").arg(filter.schoolCode.trimmed());
  return parts.join(QStringLiteral("; "));
}

RollSummary WriteUnpaidBillsReport(BillTable& table, const BillFilter& filter, const Date& asOf,
                                   const QString& officeName, ReportPageSink& sink) {
  BillFilter unpaid = filter;
  // The status is set to all only while the filter is described, so the header does not repeat
  // what the title says. The read uses the unpaid status.
  unpaid.status = BillFilter::Status::kAll;  // for the words: the title says unpaid
  const QString title = QStringLiteral("Unpaid bills as of %1").arg(DateText(asOf));
  // The bills are streamed, so their number of pages is not known before the first is done.
  Paginator pages(PageHeader(officeName, title, FilterDescription(unpaid)), sink);
  unpaid.status = BillFilter::Status::kUnpaid;
  const auto list = UnpaidListTable();
  pages.StartTable(list);
  RollSummary totals;
  // Each bill is summed and laid out as it is read. No stop flag is passed, so the read runs to
  // the table's end.
  ReadRoll(table, unpaid, asOf, [&](const RollLine& line) {
    totals.Add(line);
    pages.Add(UnpaidRow(list, line));
  });
  pages.EndTable();
  // Tested after the list, so an empty report still has a line under the list's headings.
  if (totals.all.bills == 0) pages.Add(TextLine(ReportLineStyle::kText, QStringLiteral("No unpaid bills.")));
  pages.Add(TextLine(ReportLineStyle::kSpace, {}));
  // The totals title, its headings and its first row move to a new page together, so the title is
  // never left alone at a page's foot.
  pages.KeepRoomFor(ReportLineHeight(ReportLineStyle::kTitle) + ReportLineHeight(ReportLineStyle::kHeading) +
                    ReportLineHeight(ReportLineStyle::kRow));
  pages.Add(TextLine(ReportLineStyle::kTitle, QStringLiteral("Totals by tax kind")));
  const auto sums = UnpaidTotalsTable();
  pages.StartTable(sums);
  for (const auto& [code, kindTotals] : totals.byDescCode)
    pages.Add(UnpaidTotalsRow(ReportLineStyle::kRow, sums, CodeText(code), kindTotals));
  // The totals table is never ended; Finish hands on the last page all the same.
  pages.Add(UnpaidTotalsRow(ReportLineStyle::kTotal, sums, QStringLiteral("All"), totals.all));
  pages.Finish();
  // The sums of the listed bills are returned along with the pages.
  return totals;
}

void WriteRollSummaryReport(const RollSummary& summary, const Date& asOf, const QString& filterText,
                            const QString& officeName, ReportPageSink& sink) {
  const std::vector<ReportLine> header =
      PageHeader(officeName, QStringLiteral("Summary of the bills as of %1").arg(DateText(asOf)), filterText);
  // Everything is at hand, so the pages are counted first and each can say "of N".
  PageCounter counter;
  // The counting pass uses the same header and layout as the real one, so the count it finds is
  // the number of pages the real pass makes.
  Paginator counting(header, counter);
  LaySummary(counting, summary);
  counting.Finish();
  // With the count known, each footer reads "Page N of M".
  Paginator pages(header, sink, counter.pages);
  LaySummary(pages, summary);
  pages.Finish();
}

}  // namespace pavlon
