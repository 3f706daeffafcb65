#pragma once

#include "base/program_folder.h"
#include "posting/posted_files_log.h"
#include "posting/posting_report.h"

#include <QString>

namespace pavlon {

// Writes the printable report: the rich text laid out on Letter pages. Needs a
// QGuiApplication (fonts); pavlon-cli runs one on the offscreen platform. A
// failure names the file.
Done WritePdf(const QString& path, const QString& html);

// Everything that follows a run of the posting pass, whichever way it ended:
// the CSV, the PDF beside it and the run's line in the log of posted files.
// Each is written even when one before it failed; the failure lists the problems met, one a line.
Done WritePostingRecords(PostedFilesLog& log, const PostingReportPaths& paths, const PaymentFileFacts& file,
                         const PostingReport& report, const ImportOutcome& outcome);

}  // namespace pavlon
