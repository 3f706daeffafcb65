/*
 * Writes the files that follow a posting run: the PDF laid out from rich text through a save file,
 * and the CSV, that PDF and the log line together. Every write runs before any result is looked
 * at, and the failures met are joined into one file failure, one message a line.
 */
#include "posting/posting_report_files.h"

#include "posting/posted_files_log.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextDocument>

#include <array>

namespace pavlon {

Done WritePdf(const QString& path, const QString& html) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  // The lambda reads errorString when it is called, so it reports the error of whichever step
  // failed, the open or the commit.
  const auto failed = [&] {
    return Failure{Failure::Kind::kFile,
                   QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString())};
  };
  if (!file.open(QIODevice::WriteOnly)) return failed();
  {
    QPdfWriter writer(&file);
    writer.setTitle(QStringLiteral("Payment posting report"));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
  }  // the writer finishes the PDF as it goes
  // Until commit renames the temporary file into place, the path keeps whatever was there before.
  if (!file.commit()) return failed();
  return {};
}

Done WritePostingRecords(PostedFilesLog& log, const PostingReportPaths& paths, const PaymentFileFacts& file,
                         const PostingReport& report, const ImportOutcome& outcome) {
  // All three writes run in the array's initializer, so a failure of one never skips the others.
  const std::array<Done, 3> written = {WritePostingReportCsv(paths.csv, report, outcome),
                                       WritePdf(paths.pdf, PostingReportHtml(file, report, outcome)),
                                       log.Append(PostedFileEntryOf(file, report.Counts(), outcome, paths.csv))};
  QStringList problems;
  for (const Done& done : written)
    if (!done) problems << done.Error().message;
  if (problems.isEmpty()) return {};
  return Failure{Failure::Kind::kFile, problems.join(QLatin1Char('\n'))};
}

}  // namespace pavlon
