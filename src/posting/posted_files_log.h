#pragma once

#include "config/program_folder.h"
#include "posting/posting_report.h"

#include <QDateTime>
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

// Pavlon/Reports/posted-files.csv: a line for every run of the posting pass,
// so that a payment file is not posted twice by mistake (a second posting
// would bring back a payment deleted after the first). Only a finished run
// counts as the file's posting.
class PostedFilesLog {
 public:
  explicit PostedFilesLog(const ProgramFolder& folder);

  [[nodiscard]] const QString& Path() const { return path_; }
  // The latest finished run of a file with this fingerprint; none when the file was never posted to the end.
  [[nodiscard]] std::optional<PostedFileEntry> LastFinished(const QString& fingerprint) const;
  // Adds the run's line; an error text naming the log, empty on success. The log is
  // rewritten through a temporary file, so a failure never leaves it half-written.
  [[nodiscard]] QString Append(const PostedFileEntry& entry) const;

 private:
  QString path_;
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
