#pragma once

#include "base/program_folder.h"
#include "base/result.h"
#include "posting/payment_import.h"
#include "posting/posted_files_log.h"
#include "posting/posting_report.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace pavlon {

// What a front end does in the posting of a payment file: it answers whether a file
// posted before is posted again, and runs the import where it wants it run (here, or on
// a worker thread with a connection of its own behind a progress dialog).
class PostingFrontEnd {
 public:
  virtual ~PostingFrontEnd() = default;
  // Asked only when the file was posted to the end before: true posts it again.
  [[nodiscard]] virtual bool PostAgain(const QString& fileName, const PostedFileEntry& earlier) = 0;
  // Runs PaymentImport on the file with `report` as its observer; how the run ended.
  [[nodiscard]] virtual ImportOutcome RunImport(const QString& fileName, PostingReport& report) = 0;
};

struct PostingRequest {
  QString fileName;
  QDateTime startedAt;
  // Where the posting report goes; by default Reports/posting-TIME.csv (and .pdf) in the data folder.
  std::optional<PostingReportPaths> reportPaths;
  // Told every piece of the file after the report: the front end's progress.
  ImportObserver* progress = nullptr;
};

// How a posting ended, as both front ends tell it.
enum class PostingEnd {
  kRefused,         // another clerk is posting the file, or the office's log could not be read
  kDeclined,        // posted before, and the front end said not to post it again
  kNotPaymentFile,  // refused before anything changed
  kCancelled,       // the clerk stopped the run; what was committed stays
  kStopped,         // an error stopped the run; what was not committed was rolled back
  kPosted,
};

struct PostingResult {
  PostingEnd end = PostingEnd::kRefused;
  Failure refusal;                         // kRefused: who holds the file, or why the log could not be read
  std::optional<PostedFileEntry> earlier;  // kDeclined: the earlier posting
  ImportOutcome outcome;                   // from kNotPaymentFile on: how the run ended
  FateCounts counts;                       // the pieces of the file by their fate
  PostingReportPaths reportPaths;          // where the report was written
  std::optional<Failure> recordProblems;   // the report or the log could not be written, one problem a line
};

// Posts a payment file as the office does it: claims the file in the office's log (on a
// server, so that two clerks cannot post it at once), asks the front end before posting a
// file that was posted before, runs the import, and writes the posting report and the
// log's line whichever way the run ended. `db` is the connection the log lives on.
[[nodiscard]] PostingResult PostPaymentFile(const PostingRequest& request, const QSqlDatabase& db,
                                            const ProgramFolder& folder, PostingFrontEnd& frontEnd);

}  // namespace pavlon
