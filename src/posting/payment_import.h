#pragma once

#include "base/platform_services.h"
#include "bills/bill_table.h"
#include "calc/decimal.h"
#include "posting/import_observer.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pavlon {

class FileNew;
struct PaymentRecord;

// The sums one payment file loaded.
struct LoadTotals {
  Decimal tax;
  Decimal penalty;
  Decimal credit;
  Decimal taxChanged;
  qint64 posted = 0;          // records whose bill was found (and, when paid, posted)
  qint64 recordEstimate = 0;  // file size / 704
};

struct ImportOutcome {
  LoadTotals totals;
  bool completed = false;       // false when the file was refused, an error stopped the run or it was cancelled
  bool cancelled = false;       // the observer asked the run to stop
  bool notPaymentFile = false;  // the file was refused before anything was posted or recalculated
  QString error;                // what stopped the run, naming the file, record or bill
  qint64 committedRecords = 0;  // the records of the file whose posting is committed
};

// How many rows one transaction of the recalculation holds, and how many
// payment records one transaction of the posting pass holds at least. Each
// transaction is whole or not at all, so their size only sets how much work a
// run that stops loses, and how often the database syncs its file.
inline constexpr int kRecalculationBatch = 50000;
inline constexpr int kPostingBatch = 5000;
// A transaction also ends once it has run this long: while it runs, its rows (on a
// server) or the whole extract (SQLite) are held against other clerks, and another
// clerk's import waits for its turn.
inline constexpr std::chrono::milliseconds kLongestBatch{1500};

// Posts a TCWEBFMA payment file to the bill table, then recomputes the amounts
// due of every unpaid bill. A file whose first record is not a payment record
// is refused before anything changes. Records whose bill cannot be found, or
// which could not be posted, are shown to the user one by one once their batch
// is committed, so that no transaction waits on a person; the run goes on. A
// database error or a read error of the file stops the run. Work is
// committed in batches: a run that stops half-way leaves whole records
// posted, and running the same file again ends in the same state.
class PaymentImport {
 public:
  // `lockGiveUp`: how long a statement waits for a database another program holds locked.
  PaymentImport(const QSqlDatabase& db, PlatformServices& platform,
                std::chrono::milliseconds lockGiveUp = LockWait{}.giveUpAfter)
      : table_(db, {lockGiveUp, [&platform](const QString& notice) { platform.ShowNotice(notice); }}),
        platform_(platform) {}

  // Who watches the run; none by default. Not owned; must outlive the run.
  void SetObserver(ImportObserver* observer) { observer_ = observer ? observer : &unwatched_; }

  [[nodiscard]] ImportOutcome Run(const QString& fileName);
  // The amount-due recalculation alone; returns the number of bills rewritten.
  qint64 RecalculateUnpaidBills();

 private:
  void PostFile(const QString& fileName, ImportOutcome& outcome);
  // A piece of the payment file: its number (from 1), where it starts, and its bytes.
  struct FilePiece {
    qint64 number;
    std::int64_t offset;
    std::string bytes;
  };
  void PostRecords(FileNew& file, std::string record, ImportOutcome& outcome);
  // Looks the pieces' bills up and posts them with as few statements as the database allows, then settles
  // each piece in file order: the same fates, totals and messages as posting them one by one.
  void PostPieces(const std::vector<FilePiece>& pieces, LoadTotals& totals);
  // The fate of one record, its totals counted, its posting (if any) added to `postings`.
  void FillOutcome(const PaymentRecord& record, const std::unordered_map<qint64, Decimal>& byNumber,
                   RecordOutcome& outcome, LoadTotals& totals, std::vector<PaymentPosting>& postings);
  // Tells the observer what became of one piece of the file, and keeps its message, if any, for later.
  void Settle(const RecordOutcome& outcome, const LoadTotals& totals);
  // Commits the open batch (its `settled` records), then shows the messages of its records: a box
  // waits on a person, and must hold no lock another clerk waits for. Cancel, clicked between
  // boxes, ends the run.
  void CommitBatch(std::optional<BillTable::Transaction>& batch, qint64 settled, ImportOutcome& outcome);
  // The status line names the record settled last, at most once per kStatusEvery: a line per
  // record would cost the window more than the posting. A commit shows the latest.
  void ShowRecordStatus(qint64 record, qint64 recordEstimate, const QString& billText);
  void ShowPendingStatus();
  // A record's message, unless the user asked for no more of them for this file.
  void ShowRecordMessage(const QString& caption, const QString& text);
  // Stops the run when the observer asks it to.
  void CheckKeepGoing(ImportPhase phase, qint64 done, qint64 total);

  BillTable table_;
  PlatformServices& platform_;
  ImportObserver unwatched_;
  ImportObserver* observer_ = &unwatched_;
  QString fileName_;               // the file being posted
  bool quietForThisFile_ = false;  // the user chose "Don't show more for this file"
  // The messages of the open batch's records, shown once the batch is committed; a batch
  // rolled back drops them (the posting report lists every record).
  struct HeldMessage {
    QString caption;
    QString text;
    bool offersSilence;  // a message that may come for every record of the file
  };
  std::vector<HeldMessage> heldMessages_;
  struct RecordStatus {
    qint64 record;
    qint64 recordEstimate;
    QString billText;
  };
  std::optional<RecordStatus> pendingStatus_;  // not shown yet
  std::chrono::steady_clock::time_point statusShownAt_{};
  static constexpr std::chrono::milliseconds kStatusEvery{250};
};

// The text of the load-totals box, lines ended by line feed then carriage return.
// `labelWidth` pads the labels so that, in a fixed-pitch font, the amounts line up
// under each other (and under the counts of the report); 0 keeps the lines as the
// program has always printed them.
QString LoadTotalsText(const LoadTotals& totals, int labelWidth = 0);
inline constexpr int kTotalsLabelWidth = 15;  // the longest label, "Tax Amt Changed"
inline constexpr const char* kLoadTotalsCaption = "Orvel Load Totals ";

// An amount in the picture "999,999,999.99": right-aligned in 14 characters, comma thousands.
inline constexpr int kPictureWidth = 14;
QString PictureAmount(Decimal amount);

}  // namespace pavlon
