#pragma once

#include "bills/bill_table.h"
#include "quote/bill_roll.h"
#include "session/shell_context.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace pavlon {

// The bills a filter selects as of a date, fetched a page at a time as the view scrolls
// to its end: the first rows show at once, however large the table.
class RollModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Reads from the shell's connection. No statement is kept between pages: the connection may
  // be closed, or replaced, while the list is shown.
  explicit RollModel(ShellContext& context, QObject* parent = nullptr);

  // Starts over; the first page is read at once. Throws DatabaseError.
  void Reset(const BillFilter& filter, const Date& asOf);
  // The columns the database sorts by; what is owed as of the date is computed, and is not one.
  [[nodiscard]] static bool Sortable(int column);
  // Starts over in the column's order, when it is Sortable; the user is told of a database error.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  [[nodiscard]] const BillOrder& Order() const { return order_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  [[nodiscard]] const RollLine& Line(int row) const { return lines_.at(static_cast<size_t>(row)); }
  // The database's message when a later page could not be read; empty otherwise.
  [[nodiscard]] const QString& FetchError() const { return fetchError_; }

 private:
  // Reads the next page into the list; throws DatabaseError.
  void ReadPage();

  ShellContext& context_;
  BillFilter filter_;
  BillOrder order_;
  Date asOf_;
  BillTable::FilteredBillPages pages_;
  std::vector<RollLine> lines_;
  QString fetchError_;
};

// Sums the bills a filter selects as of a date on a worker thread, with its own connection to
// the data source (a connection is used only by the thread that opened it), so that the list
// shows at once however many bills the sums must read. A newer request stops an older one,
// whose sums are never reported.
class RollSummaryWorker : public QObject {
  Q_OBJECT
 public:
  explicit RollSummaryWorker(QObject* parent = nullptr);
  // Stops the runs and waits for their threads.
  ~RollSummaryWorker() override;
  RollSummaryWorker(const RollSummaryWorker&) = delete;
  RollSummaryWorker& operator=(const RollSummaryWorker&) = delete;

  void Start(const QString& dataSource, const BillFilter& filter, const Date& asOf);
  // A run started and not yet reported.
  [[nodiscard]] bool Busy() const { return reported_ != latest_; }

 signals:
  // The sums of the latest request, on the thread that made it.
  void Summed(const pavlon::RollSummary& summary, const pavlon::Date& asOf);
  void Failed(const QString& error);

 private:
  struct Run;
  void Report(quint64 id, const RollSummary& summary, const QString& error, const Date& asOf);

  std::vector<std::unique_ptr<Run>> runs_;
  quint64 latest_ = 0;
  quint64 reported_ = 0;
};

// The Bills window: every bill, filtered by a search, payment state, tax kind and school
// district, with what it owes as of a date and the summary of the bills listed; exports the
// list to CSV. Double-clicking a bill asks for its payoff quote. It only reads.
class BillsWin : public QWidget {
  Q_OBJECT
 public:
  explicit BillsWin(ShellContext& context, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* SearchEdit() const { return search_; }
  [[nodiscard]] QComboBox* StatusBox() const { return status_; }
  [[nodiscard]] QLineEdit* DescCodeEdit() const { return descCode_; }
  [[nodiscard]] QLineEdit* SchoolEdit() const { return school_; }
  [[nodiscard]] QDateEdit* AsOfEdit() const { return asOf_; }
  [[nodiscard]] QTableView* View() const { return view_; }
  [[nodiscard]] QPushButton* DeletePaymentButton() const { return deletePayment_; }
  [[nodiscard]] RollModel& Model() const { return *model_; }
  [[nodiscard]] QString SummaryText() const;
  [[nodiscard]] BillFilter Filter() const;
  [[nodiscard]] Date AsOf() const;

  // Writes every bill of the filter, as of the date, to `path` as CSV (UTF-8, a header line):
  // what a mail merge needs. False after telling the user why it could not.
  bool ExportCsv(const QString& path);
  // "Unpaid bills as of DATE", for the filter whatever its status, and the summary of the
  // filtered bills, to PDF at `path`. False after telling the user why it could not.
  bool ExportUnpaidPdf(const QString& path);
  bool ExportSummaryPdf(const QString& path);
  // The summary is being summed; the text says so until it is done.
  [[nodiscard]] bool Summing() const { return summaryWorker_->Busy(); }

 public slots:
  // Reads the list and the summary again for the filter and the date.
  void Refresh();
  // Asks where, then exports.
  void Export();
  void ExportUnpaid();
  void ExportSummary();

 signals:
  // A bill double-clicked: its number and the date of the list.
  void QuoteRequested(qint64 billNo, const QDate& asOf);
  // "Delete Payment..." pressed on a paid bill: its number.
  void DeletePaymentRequested(qint64 billNo);

 private:
  QWidget* BuildFilters();
  // A header clicked: the list read again in that column's order, where the database can sort by it.
  void SortBy(int column, Qt::SortOrder order);
  // The selected bill's row, or -1.
  [[nodiscard]] int SelectedRow() const;
  // Delete Payment is for a paid bill only.
  void UpdateDeleteButton();
  void ShowSummary(const RollSummary& summary, const Date& asOf);
  [[nodiscard]] QString OfficeName() const;
  // Asks where to write a PDF, starting at `name` in the program's folder; empty when cancelled.
  [[nodiscard]] QString AskPdfPath(const QString& title, const QString& name);
  // Tells the user a PDF was not written; returns false.
  bool PdfFailed(const QString& path, const QString& why);

  ShellContext& context_;
  QLineEdit* search_;
  QComboBox* status_;
  QLineEdit* descCode_;
  QLineEdit* school_;
  QDateEdit* asOf_;
  QPushButton* export_;
  QPushButton* unpaidPdf_;
  QPushButton* summaryPdf_;
  QPushButton* deletePayment_;
  QTableView* view_;
  RollModel* model_;
  int sortedColumn_ = 0;
  QPlainTextEdit* summary_;
  RollSummaryWorker* summaryWorker_;
  // The summary shown, and the filter and date it is for.
  std::optional<RollSummary> summaryShown_;
  BillFilter summaryFilter_;
  Date summaryAsOf_;
};

// The CSV line of one bill, and the header above the lines.
[[nodiscard]] QString RollCsvHeader();
[[nodiscard]] QString RollCsvLine(const RollLine& line);
// The summary as the window shows it.
[[nodiscard]] QString SummaryText(const RollSummary& summary, const Date& asOf);

}  // namespace pavlon
