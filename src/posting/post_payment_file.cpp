/*
 * Runs one posting of a payment file from start to end. It reads the file's path, size, SHA-256
 * and start time, then claims the file in the office's log and looks for a finished earlier
 * posting, asking the front end before posting again. It lets the front end run the import with a
 * PostingReport as its observer, then writes the report and the log's line. Each early return
 * leaves `end` as set so far; a refusal keeps the default kRefused. The log's destructor gives up
 * any claim still held.
 */
#include "posting/post_payment_file.h"

#include "db/database_error.h"
#include "posting/posting_report_files.h"

namespace pavlon {

PostingResult PostPaymentFile(const PostingRequest& request, const QSqlDatabase& db, const ProgramFolder& folder,
                              PostingFrontEnd& frontEnd) {
  PostingResult result;
  const PaymentFileFacts file = ReadPaymentFileFacts(request.fileName, request.startedAt);
  // On a server the file is claimed first, so that the check below cannot race another clerk.
  PostedFilesLog log(folder, db);
  if (Done claimed = log.Claim(file); !claimed) {
    result.refusal = claimed.Error();
    return result;
  }
  // A second posting would bring back a payment deleted since the first.
  try {
    result.earlier = log.LastFinished(file.fingerprint);
  } catch (const DatabaseError& error) {
    result.refusal = Failure{Failure::Kind::kDatabase, error.Message()};
    return result;
  }
  // Declining leaves the claim to `log`'s destructor, which deletes the run's begun row on a
  // server.
  if (result.earlier && !frontEnd.PostAgain(request.fileName, *result.earlier)) {
    result.end = PostingEnd::kDeclined;
    return result;
  }

  result.reportPaths = request.reportPaths.value_or(DefaultReportPaths(folder, file.startedAt));
  PostingReport report(request.progress);
  result.outcome = frontEnd.RunImport(request.fileName, report);
  result.counts = report.Counts();
  // Returns before anything is written. The begun row, never completed, is deleted when `log`
  // gives up its claim.
  if (result.outcome.notPaymentFile) {
    result.end = PostingEnd::kNotPaymentFile;
    return result;
  }
  // Runs for cancelled and stopped runs too. A write failure only fills recordProblems and does
  // not change how the posting ended.
  if (Done written = WritePostingRecords(log, result.reportPaths, file, report, result.outcome); !written)
    result.recordProblems = written.Error();
  if (result.outcome.cancelled)
    result.end = PostingEnd::kCancelled;
  else if (!result.outcome.completed)
    result.end = PostingEnd::kStopped;
  else
    result.end = PostingEnd::kPosted;
  return result;
}

}  // namespace pavlon
