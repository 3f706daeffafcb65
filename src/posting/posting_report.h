#pragma once

#include "base/program_folder.h"
#include "base/result.h"
#include "posting/import_observer.h"
#include "posting/payment_import.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace pavlon {

// How many pieces of a payment file came to each end.
struct FateCounts {
  qint64 read = 0;  // every piece of the file that was settled, the incomplete one included
  qint64 posted = 0;
  qint64 notPaid = 0;
  qint64 notFound = 0;
  qint64 notPosted = 0;
  qint64 incomplete = 0;

  void Add(RecordFate fate);
};

// The payment file as it was when the run began.
struct PaymentFileFacts {
  QString path;
  qint64 size = 0;
  QString fingerprint;  // SHA-256 of the file's bytes, in hex
  QDateTime startedAt;
};

// Where one run's report goes: the CSV and the printable PDF beside it.
struct PostingReportPaths {
  QString csv;
  QString pdf;
};

// Pavlon/Reports, where the posting reports and the log of posted files are kept.
[[nodiscard]] QString ReportsFolder(const ProgramFolder& folder);
// Pavlon/Reports/posting-YYYYMMDD-HHMMSS.csv and its PDF.
[[nodiscard]] PostingReportPaths DefaultReportPaths(const ProgramFolder& folder, const QDateTime& startedAt);
// A CSV path of the user's choice and the PDF beside it (the same name ending in .pdf).
[[nodiscard]] PostingReportPaths ReportPathsBeside(const QString& csvPath);

// The fingerprint, size and time of a payment file; the fingerprint is empty when it cannot be read.
[[nodiscard]] PaymentFileFacts ReadPaymentFileFacts(const QString& path, const QDateTime& startedAt);

// Keeps every piece of the file as the import settles it, for the report
// written after the run. Passes the progress questions on to `next`, so that
// the report and a progress display can watch one run together.
class PostingReport : public ImportObserver {
 public:
  explicit PostingReport(ImportObserver* next = nullptr) : next_(next) {}

  void RecordSettled(const RecordOutcome& outcome) override;
  [[nodiscard]] bool KeepGoing(ImportPhase phase, qint64 done, qint64 total) override {
    return next_ == nullptr || next_->KeepGoing(phase, done, total);
  }

  [[nodiscard]] const std::vector<RecordOutcome>& Rows() const { return rows_; }
  [[nodiscard]] const FateCounts& Counts() const { return counts_; }

 private:
  ImportObserver* next_;
  std::vector<RecordOutcome> rows_;  // without the record's raw text
  FateCounts counts_;
};

// The report's CSV: a header line and one line per piece of the file in file
// order, lines ended by carriage return and line feed. A piece whose posting
// was rolled back when the run stopped has the outcome "rolled-back".
[[nodiscard]] QString PostingReportCsv(const std::vector<RecordOutcome>& rows, const ImportOutcome& outcome);

// Where an unfinished run stopped and what was undone; empty for a run that finished.
[[nodiscard]] QString StopNote(const ImportOutcome& outcome, const FateCounts& counts);

// The printable report as rich text: the file, the time, the counts, the totals,
// where the run stopped, and every record that needs the clerk's attention.
[[nodiscard]] QString PostingReportHtml(const PaymentFileFacts& file, const PostingReport& report,
                                        const ImportOutcome& outcome);

// Writes the CSV through a temporary file renamed into place; a failure names the file.
Done WritePostingReportCsv(const QString& path, const PostingReport& report, const ImportOutcome& outcome);

// The counts and the report's path, as they follow the load totals in the totals box.
[[nodiscard]] QString CountsText(const FateCounts& counts, const QString& reportPath);

// One field of a CSV line: quoted when it holds a comma, a quote or a line break.
[[nodiscard]] QString CsvField(const QString& text);

}  // namespace pavlon
