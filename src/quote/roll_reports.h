#pragma once

#include "bills/bill_table.h"
#include "quote/bill_roll.h"

#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QRectF;

namespace pavlon {

// The printed lists of the roll, laid out a page at a time: what each page says is built
// first (a ReportPage), then handed to a sink that paints it into a PDF, or keeps it in a test.
// A page is dropped once handed on, so a list of any length takes one page's memory.

// A column of a report's table: its heading, its share of the line's width, and whether it
// is a number (right-aligned).
struct ReportColumn {
  QString heading;
  double width;
  bool number;
};
using ReportTable = std::vector<ReportColumn>;

enum class ReportLineStyle {
  kOffice,   // the office's name, large
  kTitle,    // what the report is
  kText,     // a line of text across the page
  kHeading,  // a table's column headings, underlined
  kRow,      // a table's row
  kTotal,    // a table's total, bold under a rule
  kSpace     // an empty line
};

// One line of a page: its cells in the columns of `table` (one cell across the page without one).
struct ReportLine {
  ReportLineStyle style = ReportLineStyle::kText;
  std::shared_ptr<const ReportTable> table;
  std::vector<QString> cells;
};

struct ReportPage {
  int number = 0;
  std::vector<ReportLine> lines;
  QString footer;  // "Page N", or "Page N of M" where the pages are known before the first is done
};

// Where finished pages go.
class ReportPageSink {
 public:
  virtual ~ReportPageSink() = default;
  virtual void AddPage(const ReportPage& page) = 0;
};

// The height a line of the style takes, in points.
[[nodiscard]] double ReportLineHeight(ReportLineStyle style);
// Paints the page into `area` (in points: the painter's device is scaled to 72 per inch).
void PaintReportPage(QPainter& painter, const QRectF& area, const ReportPage& page);

// Writes pages into a PDF file on US Letter paper, streamed: each page is written as it comes.
// The file appears whole or not at all (Finish commits it).
class PdfReportSink : public ReportPageSink {
 public:
  explicit PdfReportSink(const QString& path);
  ~PdfReportSink() override;
  PdfReportSink(const PdfReportSink&) = delete;
  PdfReportSink& operator=(const PdfReportSink&) = delete;

  // Empty when the file could be opened, else why not.
  [[nodiscard]] QString OpenError() const;
  void AddPage(const ReportPage& page) override;
  // Ends the document and puts the file in place; empty on success, else why not.
  [[nodiscard]] QString Finish();

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

// "Unpaid bills as of DATE": the office's name, then one line per unpaid bill the filter selects
// (whatever its status says), by bill number, with bill #, owner, address, tax kind, amount due and
// good-through date, and at the end the totals per tax kind and for all. Returns the totals
// printed. Throws DatabaseError.
RollSummary WriteUnpaidBillsReport(BillTable& table, const BillFilter& filter, const Date& asOf,
                                   const QString& officeName, ReportPageSink& sink);

// The summary of the roll as of a date, for the bills `filterText` describes: all, then per tax
// kind and per school district, with the paid, the unpaid and the percentages collected.
void WriteRollSummaryReport(const RollSummary& summary, const Date& asOf, const QString& filterText,
                            const QString& officeName, ReportPageSink& sink);

// The filter in words for a report's heading ("Search "main"; tax kind Y1"), empty for every bill.
[[nodiscard]] QString FilterDescription(const BillFilter& filter);

}  // namespace pavlon
