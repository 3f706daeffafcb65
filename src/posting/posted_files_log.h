#pragma once

#include "base/program_folder.h"
#include "base/result.h"
#include "posting/posting_report.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace pavlon {

// One run of the posting pass as the log of posted files keeps it.
struct PostedFileEntry {
  QString fingerprint;
  QString fileName;
  qint64 size = 0;
  QDateTime postedAt;
  bool finished = false;  // a cancelled run, or one an error stopped, is unfinished
  FateCounts counts;
  QString reportPath;
};

// A line for every run of the posting pass, so that a payment file is not posted
// twice by mistake (a second posting would bring back a payment deleted after the
// first). Only a finished run counts as the file's posting. With an extract file
// the log is Pavlon/Reports/posted-files.csv in the clerk's data folder; on a
// database server it is the table pavlon_posted_files beside the bill table, which
// every clerk of the office reads, and where a run claims its file while it posts.
class PostedFilesLog {
 public:
  explicit PostedFilesLog(const ProgramFolder& folder);
  // The log of the office that works on `db`: its table when `db` is a database server.
  PostedFilesLog(const ProgramFolder& folder, const QSqlDatabase& db);
  // A claim still held is given up.
  ~PostedFilesLog();
  PostedFilesLog(const PostedFilesLog&) = delete;
  PostedFilesLog& operator=(const PostedFilesLog&) = delete;

  // The CSV file, or the table and the server's database.
  [[nodiscard]] const QString& Path() const { return path_; }
  // The latest finished run of a file with this fingerprint; none when the file was never
  // posted to the end. Throws DatabaseError when the server's table cannot be read.
  [[nodiscard]] std::optional<PostedFileEntry> LastFinished(const QString& fingerprint) const;
  // On a server: claims the file for this run, so that another clerk who posts the
  // same file meanwhile is refused, and records the run as begun (unfinished until
  // Append says otherwise). The claim dies with the connection, so a run that is
  // killed never blocks the file. Always done with a CSV log; fails (kLocked) naming
  // who is posting the file, or with why it could not be claimed.
  Done Claim(const PaymentFileFacts& file);
  // Adds the run's line (on a server, completes the claimed run's row and gives the
  // claim up); a failure names the log. The CSV log is rewritten through a
  // temporary file, so a failure never leaves it half-written.
  Done Append(const PostedFileEntry& entry);
  // The whole log as CSV: the file's text, or the table's rows in the file's columns
  // followed by the clerk and the machine. Throws DatabaseError when the table cannot be read.
  [[nodiscard]] QString Csv() const;

 private:
  [[nodiscard]] Done AppendToFile(const PostedFileEntry& entry) const;
  void ReleaseClaim();

  QString path_;
  std::optional<QSqlDatabase> server_;
  qint64 claimedRun_ = 0;  // the row of the run that holds the claim; 0 when none is held
  qint64 claimKey_ = 0;
};

// The entry of a run that ended with `outcome`.
[[nodiscard]] PostedFileEntry PostedFileEntryOf(const PaymentFileFacts& file, const FateCounts& counts,
                                                const ImportOutcome& outcome, const QString& reportPath);

// "FILE was posted on DATE."
[[nodiscard]] QString PostedBeforeSentence(const QString& fileName, const PostedFileEntry& earlier);
// "FILE was posted on DATE. Post it again?"
[[nodiscard]] QString PostAgainQuestion(const QString& fileName, const PostedFileEntry& earlier);

// The fields of one CSV line, quotes undone.
[[nodiscard]] QStringList SplitCsvLine(const QString& line);

}  // namespace pavlon
