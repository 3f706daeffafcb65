#include "posting/posting_report_files.h"

#include "posting/posted_files_log.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace pavlon {

QString WritePdf(const QString& path, const QString& html) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString());
  {
    QPdfWriter writer(&file);
    writer.setTitle(QStringLiteral("Payment posting report"));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
  }  // the writer finishes the PDF as it goes
  if (!file.commit()) return QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString());
  return {};
}

QString WritePostingRecords(PostedFilesLog& log, const PostingReportPaths& paths, const PaymentFileFacts& file,
                            const PostingReport& report, const ImportOutcome& outcome) {
  QStringList problems;
  if (QString error = WritePostingReportCsv(paths.csv, report, outcome); !error.isEmpty()) problems << error;
  if (QString error = WritePdf(paths.pdf, PostingReportHtml(file, report, outcome)); !error.isEmpty())
    problems << error;
  if (QString error = log.Append(PostedFileEntryOf(file, report.Counts(), outcome, paths.csv)); !error.isEmpty())
    problems << error;
  return problems.join(QLatin1Char('\n'));
}

}  // namespace pavlon
