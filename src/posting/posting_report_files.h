#pragma once

#include "base/program_folder.h"
#include "posting/posted_files_log.h"
#include "posting/posting_report.h"

#include <QString>

namespace pavlon {

// Writes the printable report: the rich text laid out on Letter pages. Needs a
// QGuiApplication (fonts); pavlon-cli runs one on the offscreen platform. An
// error text naming the file, empty on success.
[[nodiscard]] QString WritePdf(const QString& path, const QString& html);

// Everything that follows a run of the posting pass, whichever way it ended:
// the CSV, the PDF beside it and the run's line in the log of posted files.
// The problems met, one a line; empty when all was written.
[[nodiscard]] QString WritePostingRecords(PostedFilesLog& log, const PostingReportPaths& paths,
                                          const PaymentFileFacts& file, const PostingReport& report,
                                          const ImportOutcome& outcome);

}  // namespace pavlon
