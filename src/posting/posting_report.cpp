/*
 * Builds and writes the posting report of one run. PostingReport observes the import: it counts
 * each settled record and keeps its outcome, then passes the record on to a further observer. The
 * CSV lists every record. The HTML gives the file's facts, a note when the run did not finish, the
 * counts, the totals and a fixed-pitch list of records that need attention. In both, records after
 * the last commit of an unfinished run show as rolled back. It also derives report paths and the
 * file's SHA-256 fingerprint, and quotes CSV fields.
 */
#include "posting/posting_report.h"

#include "base/money_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <utility>

namespace pavlon {
namespace {

constexpr const char* kLineEnd = "\r\n";
// The outcome word that replaces the fate of a rolled-back row.
constexpr const char* kRolledBack = "rolled-back";

struct FateName {
  RecordFate fate;
  const char* outcome;  // the CSV's outcome column
  const char* label;    // the printable report's words
};

// clang-format off
constexpr std::array<FateName, 5> kFateNames = {{
    {RecordFate::kPosted,     "posted",     "Posted"},
    {RecordFate::kNotPaid,    "not-paid",   "Not paid (bill unchanged)"},
    {RecordFate::kNotFound,   "not-found",  "Bill not found"},
    {RecordFate::kNotPosted,  "not-posted", "Found by SBL only, not posted"},
    {RecordFate::kIncomplete, "incomplete", "Incomplete record"},
}};
// clang-format on

const FateName& NameOf(RecordFate fate) {
  for (const FateName& name : kFateNames)
    if (name.fate == fate) return name;
  // A fate missing from the table falls back to the first entry, "posted".
  return kFateNames.front();
}

// The records a run took back: those after the last commit of a run that did not finish.
bool RolledBack(const RecordOutcome& row, const ImportOutcome& outcome) {
  // With committedRecords 40 in a stopped run, record 41 and after are rolled back and record 40
  // is not. A completed run rolls back nothing.
  return !outcome.completed && row.record > outcome.committedRecords;
}

QString CsvLine(const RecordOutcome& row, bool rolledBack) {
  const QStringList fields = {
      QString::number(row.record),
      QString::number(row.offset),
      CsvField(row.billText),
      CsvField(row.sbl),
      QString::fromLatin1(rolledBack ? kRolledBack : NameOf(row.fate).outcome),
      PlainAmount(row.taxPaid),
      PlainAmount(row.penaltyPaid),
      PlainAmount(row.webBillAmount),
      row.billAmount ? PlainAmount(*row.billAmount) : QString(),
      PlainAmount(row.credit),
      PlainAmount(row.taxChanged),
      CsvField(rolledBack ? QString() : row.paidDate),
  };
  return fields.join(QLatin1Char(',')) + QLatin1String(kLineEnd);
}

// Every fate but posted needs attention, incomplete records included.
bool NeedsAttention(const RecordOutcome& row) { return row.fate != RecordFate::kPosted; }

QString Cell(const QString& text) { return QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped()); }

QString NumberCell(const QString& text) { return QStringLiteral("<td align=\"right\">%1</td>").arg(text); }

QString FactsHtml(const PaymentFileFacts& file) {
  return QStringLiteral("<p>File: %1<br>Size: %2 bytes<br>SHA-256: %3<br>Posted: %4</p>")
      .arg(file.path.toHtmlEscaped())
      .arg(file.size)
      .arg(file.fingerprint.isEmpty() ? QStringLiteral("(not readable)") : file.fingerprint)
      .arg(file.startedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

QString CountsHtml(const FateCounts& counts) {
  // Unlike CountsText, this table includes incomplete records.
  const std::array<std::pair<const char*, qint64>, 6> rows = {{{"Records read", counts.read},
                                                               {"Posted", counts.posted},
                                                               {"Not paid", counts.notPaid},
                                                               {"Not found", counts.notFound},
                                                               {"Not posted", counts.notPosted},
                                                               {"Incomplete", counts.incomplete}}};
  QString html = QStringLiteral("<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">");
  for (const auto& [label, count] : rows)
    html += QStringLiteral("<tr>%1%2</tr>").arg(Cell(QString::fromLatin1(label)), NumberCell(QString::number(count)));
  return html + QStringLiteral("</table>");
}

QString TotalsHtml(const LoadTotals& totals) {
  const std::array<std::pair<const char*, Decimal>, 4> rows = {{{"Tax paid", totals.tax},
                                                                {"Penalty paid", totals.penalty},
                                                                {"Credit", totals.credit},
                                                                {"Tax amount changed", totals.taxChanged}}};
  QString html = QStringLiteral("<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">");
  for (const auto& [label, amount] : rows)
    html += QStringLiteral("<tr>%1%2</tr>").arg(Cell(QString::fromLatin1(label)), NumberCell(PictureAmount(amount)));
  return html + QStringLiteral("</table>");
}

// One line of the list of records that need attention, in columns of fixed width
// (a negative width aligns left). The list is fixed-pitch text rather than a table:
// laying out a table of a few thousand rows, as a file with many unpaid records
// gives, took longer than posting the whole file.
QString AttentionLine(const QStringList& cells) {
  // Record and Bill are right-aligned in 6 and 8 columns, SBL and Outcome left-aligned in 18 and
  // 25, and the four amounts right-aligned. Justifying pads but never cuts, so longer text pushes
  // the columns after it right.
  static constexpr std::array<int, 8> kWidths = {6, 8, -18, -25, 11, 12, 12, 11};
  QStringList padded;
  for (size_t i = 0; i < kWidths.size(); ++i) {
    // `cells` must hold at least eight entries.
    const QString& cell = cells.at(static_cast<qsizetype>(i));
    padded << (kWidths[i] < 0 ? cell.leftJustified(-kWidths[i]) : cell.rightJustified(kWidths[i]));
  }
  // Escaped after padding, so the widths count the characters as printed.
  return padded.join(u' ').toHtmlEscaped();
}

QString AttentionHtml(const std::vector<RecordOutcome>& rows, const ImportOutcome& outcome) {
  QStringList lines = {
      AttentionLine({QStringLiteral("Record"), QStringLiteral("Bill"), QStringLiteral("SBL"), QStringLiteral("Outcome"),
                     QStringLiteral("Tax paid"), QStringLiteral("Penalty paid"), QStringLiteral("Web bill amt"),
                     QStringLiteral("Bill amt")})};
  for (const RecordOutcome& row : rows) {
    // A row is listed when its fate is not posted or when it was rolled back, even if it had been
    // posted.
    if (!NeedsAttention(row) && !RolledBack(row, outcome)) continue;
    const QString fate =
        RolledBack(row, outcome) ? QStringLiteral("Rolled back") : QString::fromLatin1(NameOf(row.fate).label);
    lines << AttentionLine({QString::number(row.record), row.billText, row.sbl, fate, PlainAmount(row.taxPaid),
                            PlainAmount(row.penaltyPaid), PlainAmount(row.webBillAmount),
                            row.billAmount ? PlainAmount(*row.billAmount) : QString()});
  }
  // Only the header line means no row qualified.
  if (lines.size() == 1) return QStringLiteral("<p>No record needs attention.</p>");
  return QStringLiteral("<pre style=\"font-size: 7pt\">") + lines.join(u'\n') + QStringLiteral("</pre>");
}

}  // namespace

void FateCounts::Add(RecordFate fate) {
  // Every fate counts as read, so read is the sum of the five others.
  ++read;
  switch (fate) {
    case RecordFate::kPosted: ++posted; break;
    case RecordFate::kNotPaid: ++notPaid; break;
    case RecordFate::kNotFound: ++notFound; break;
    case RecordFate::kNotPosted: ++notPosted; break;
    case RecordFate::kIncomplete: ++incomplete; break;
  }
}

QString ReportsFolder(const ProgramFolder& folder) {
  return QDir(folder.PavlonDir()).filePath(QStringLiteral("Reports"));
}

PostingReportPaths DefaultReportPaths(const ProgramFolder& folder, const QDateTime& startedAt) {
  const QString base =
      QDir(ReportsFolder(folder))
          .filePath(QStringLiteral("posting-%1").arg(startedAt.toString(QStringLiteral("yyyyMMdd-hhmmss"))));
  return {base + QStringLiteral(".csv"), base + QStringLiteral(".pdf")};
}

PostingReportPaths ReportPathsBeside(const QString& csvPath) {
  QString base = csvPath;
  // Out.CSV gives Out.pdf, while report.txt gives report.txt.pdf.
  if (base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) base.chop(4);
  return {csvPath, base + QStringLiteral(".pdf")};
}

PaymentFileFacts ReadPaymentFileFacts(const QString& path, const QDateTime& startedAt) {
  PaymentFileFacts facts{QFileInfo(path).absoluteFilePath(), QFileInfo(path).size(), {}, startedAt};
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // The hash covers the whole file. The fingerprint stays empty when the file cannot be opened or
  // read.
  if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
    facts.fingerprint = QString::fromLatin1(hash.result().toHex());
  return facts;
}

void PostingReport::RecordSettled(const RecordOutcome& outcome) {
  counts_.Add(outcome.fate);
  rows_.push_back(outcome);
  // Only the kept copy loses its text; the outcome passed on to next_ still has it.
  rows_.back().text.clear();  // 704 bytes a record; the report never shows it
  if (next_ != nullptr) next_->RecordSettled(outcome);
}

QString CsvField(const QString& text) {
  static const QString kSpecial = QStringLiteral(",\"\r\n");
  // A field with a comma, quote, carriage return or line feed is quoted with its quotes doubled,
  // so say "hi" becomes "say ""hi""". Any other field passes as is.
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return kSpecial.contains(c); })) return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString PostingReportCsv(const std::vector<RecordOutcome>& rows, const ImportOutcome& outcome) {
  QString text = QStringLiteral(
                     "record,offset,bill_no,sbl,outcome,tax_paid,penalty_paid,web_bill_amt,bill_amt,credit,tax_changed,"
                     "paid_date") +
                 QLatin1String(kLineEnd);
  for (const RecordOutcome& row : rows) text += CsvLine(row, RolledBack(row, outcome));
  return text;
}

QString StopNote(const ImportOutcome& outcome, const FateCounts& counts) {
  if (outcome.completed) return {};
  const QString why = outcome.cancelled ? QStringLiteral("The run was cancelled")
                                        : QStringLiteral("The run stopped on an error: %1").arg(outcome.error);
  const QString where =
      outcome.committedRecords < counts.read
          ? QStringLiteral("%1 of the %2 records read are posted; records %3 to %2 were rolled back.")
                .arg(outcome.committedRecords)
                .arg(counts.read)
                .arg(outcome.committedRecords + 1)
          : QStringLiteral("All %1 records read are posted; the recalculation of amounts due did not finish.")
                .arg(counts.read);
  return QStringLiteral("%1. %2 Posting the same file again completes the work.").arg(why, where);
}

QString PostingReportHtml(const PaymentFileFacts& file, const PostingReport& report, const ImportOutcome& outcome) {
  QString html = QStringLiteral("<html><body><h2>Payment posting report</h2>") + FactsHtml(file);
  // A note appears only for a run that did not complete.
  if (const QString note = StopNote(outcome, report.Counts()); !note.isEmpty())
    html += QStringLiteral("<p><b>%1</b></p>").arg(note.toHtmlEscaped());
  html += QStringLiteral("<h3>Records</h3>") + CountsHtml(report.Counts());
  html += QStringLiteral("<h3>Totals</h3>") + TotalsHtml(outcome.totals);
  html += QStringLiteral("<h3>Records that need attention</h3>") + AttentionHtml(report.Rows(), outcome);
  return html + QStringLiteral("</body></html>");
}

Done WritePostingReportCsv(const QString& path, const PostingReport& report, const ImportOutcome& outcome) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  const auto failed = [&] {
    return Failure{Failure::Kind::kFile,
                   QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString())};
  };
  if (!file.open(QIODevice::WriteOnly)) return failed();
  file.write(PostingReportCsv(report.Rows(), outcome).toUtf8());
  // QSaveFile keeps any old report in place until the commit succeeds.
  if (!file.commit()) return failed();
  return {};
}

QString CountsText(const FateCounts& counts, const QString& reportPath) {
  const QString lineEnd = QStringLiteral("\n\r");
  const std::array<std::pair<const char*, qint64>, 5> rows = {{{"Records read", counts.read},
                                                               {"Posted", counts.posted},
                                                               {"Not paid", counts.notPaid},
                                                               {"Not found", counts.notFound},
                                                               {"Not posted", counts.notPosted}}};
  QString text;
  // Each label is padded to kTotalsLabelWidth and each count right-justified to kPictureWidth.
  // Incomplete records are not among the rows.
  for (const auto& [label, count] : rows)
    text += QString::fromLatin1(label).leftJustified(kTotalsLabelWidth, QLatin1Char(' ')) +
            QString::number(count).rightJustified(kPictureWidth, QLatin1Char(' ')) + lineEnd;
  return text + QStringLiteral("Report: %1").arg(reportPath) + lineEnd;
}

}  // namespace pavlon
