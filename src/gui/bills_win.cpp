/*
 * Lists the bills a filter selects, with what each owes as of a date, sums them and exports them.
 * RollModel reads the filter row's bills a page at a time through the shell's connection, turns
 * each into a RollLine for the date, and reads more pages as the view scrolls. RollSummaryWorker
 * sums every bill on its own thread and connection and reports only the newest request. Header
 * clicks read the list again in the database's order. Exports read the database again; only the
 * summary PDF may reuse the sums shown.
 */
#include "gui/bills_win.h"

#include "base/money_text.h"
#include "db/database_connection.h"
#include "db/database_error.h"
#include "posting/posting_report.h"
#include "quote/payoff_quote.h"
#include "quote/roll_reports.h"
#include "session/settings_file.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

namespace pavlon {
namespace {

// The title of the window and of every message it shows.
constexpr const char* kCaption = "Bills";

// The view's column indices in display order; kColumnCount counts them and sizes kHeaders, and
// CellText and SortKeyOf switch on these values.
enum Column {
  kBillNo,
  kSbl,
  kOwner,
  kAddress,
  kTaxKind,
  kTaxYear,
  kSchool,
  kBillAmount,
  kCredit,
  kStatus,
  kAmountPaid,
  kAmountDue,
  kGoodThrough,
  kColumnCount
};
constexpr std::array<const char*, kColumnCount> kHeaders = {
    "Bill #",      "SBL",    "Owner",  "Address",     "Tax kind",   "Tax year",    "School",
    "Bill amount", "Credit", "Status", "Amount paid", "Amount due", "Good through"};

// The database's sort key of each column; what is owed as of the date has none.
std::optional<BillOrder::Key> SortKeyOf(int column) {
  using Key = BillOrder::Key;
  // kAmountDue and kGoodThrough fall to the default, as does any index out of range.
  switch (column) {
    case kBillNo: return Key::kBillNo;
    case kSbl: return Key::kSbl;
    case kOwner: return Key::kOwner;
    case kAddress: return Key::kAddress;
    case kTaxKind: return Key::kDescCode;
    case kTaxYear: return Key::kTaxYear;
    case kSchool: return Key::kSchool;
    case kBillAmount: return Key::kBillAmt;
    case kCredit: return Key::kCredit;
    case kStatus: return Key::kStatus;
    case kAmountPaid: return Key::kAmountPaid;
    default: return std::nullopt;
  }
}

// Copied field by field, so the date picked in the widget becomes the Date the roll code takes.
Date DateOf(const QDate& date) { return Date::FromYmd(date.year(), date.month(), date.day()); }

QString DateText(const Date& date) { return QString::fromStdString(date.Text()); }

// The house number and the street, as an address line reads.
QString AddressOf(const BillRecord& bill) {
  // Each part is trimmed, and then the whole: an addrNo of " 12 " with "Main St" reads "12 Main
  // St", and an empty addrNo leaves just "Main St" with no leading space.
  return QStringLiteral("%1 %2").arg(bill.addrNo.trimmed(), bill.addrName.trimmed()).trimmed();
}

QString StatusText(const RollLine& line) {
  // The trim leaves just "Paid" when the bill has no paid date.
  return line.paid ? QStringLiteral("Paid %1").arg(PaidDateOf(line.bill)).trimmed() : QStringLiteral("Unpaid");
}

// Money columns go through PlainAmount and text columns are trimmed; a column outside Column gives
// an empty string.
QString CellText(const RollLine& line, int column) {
  const BillRecord& bill = line.bill;
  switch (column) {
    case kBillNo: return QString::number(bill.billNo);
    case kSbl: return bill.sblPrt.trimmed();
    case kOwner: return bill.own1.trimmed();
    case kAddress: return AddressOf(bill);
    case kTaxKind: return bill.descCode.trimmed();
    case kTaxYear: return bill.taxYr.trimmed();
    case kSchool: return bill.schoolCode.trimmed();
    case kBillAmount: return PlainAmount(bill.billAmt);
    case kCredit: return PlainAmount(bill.credit);
    case kStatus: return StatusText(line);
    case kAmountPaid: return PlainAmount(line.amountPaid);
    case kAmountDue: return PlainAmount(line.amountDue);
    case kGoodThrough: return DateText(line.goodThrough);
    default: return {};
  }
}

// One line per group of totals; the two percentages are formatted with PlainAmount like the money.
QString TotalsText(const QString& name, const RollTotals& totals) {
  return QStringLiteral(
             "%1: %2 bills; paid %3 (%4); unpaid %5, tax %6, due %7; collected %8% of the tax, %9% of the bills")
      .arg(name)
      .arg(totals.bills)
      .arg(totals.paidBills)
      .arg(PlainAmount(totals.paidAmount))
      .arg(totals.unpaidBills)
      .arg(PlainAmount(totals.unpaidTax), PlainAmount(totals.amountDue), PlainAmount(totals.PercentCollected()),
           PlainAmount(totals.PercentOfBillsPaid()));
}

}  // namespace

RollModel::RollModel(ShellContext& context, QObject* parent) : QAbstractTableModel(parent), context_(context) {}

// State is cleared inside the reset pair so the view drops its rows at once. The first page is
// read after endResetModel, so it arrives as an ordinary row insert. If that read throws, the
// model is left empty but keeps the new filter and date, and the caller reports the error.
void RollModel::Reset(const BillFilter& filter, const Date& asOf) {
  beginResetModel();
  filter_ = filter;
  asOf_ = asOf;
  pages_ = {};
  lines_.clear();
  fetchError_.clear();
  endResetModel();
  ReadPage();
}

bool RollModel::Sortable(int column) { return SortKeyOf(column).has_value(); }

// order_ is stored before the readiness check, so the next Reset from Refresh uses the chosen
// order even when this call reads nothing.
void RollModel::sort(int column, Qt::SortOrder order) {
  const std::optional<BillOrder::Key> key = SortKeyOf(column);
  if (!key) return;
  order_ = {*key, order == Qt::DescendingOrder};
  if (!context_.ReadyToRead()) return;
  try {
    Reset(filter_, asOf_);
  } catch (const DatabaseError& error) {
    context_.Platform().ShowMessage(QString::fromLatin1(kCaption), error.Message(), MessageIcon::Exclamation);
  }
}

// pages_ carries the reading position from call to call; Reset's pages_ = {} starts it over.
void RollModel::ReadPage() {
  std::vector<BillRecord> page;
  BillTable table(context_.oConn->Database());
  table.ReadFilteredPage(filter_, pages_, page, order_);
  // Without this return, an empty page would announce the inverted range first to first - 1.
  if (page.empty()) return;
  const int first = rowCount();
  // With 100 lines shown and a page of 50, rows 100 to 149 are announced.
  beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
  for (const BillRecord& bill : page) lines_.push_back(RollLineOf(bill, asOf_));
  endInsertRows();
}

int RollModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int RollModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant RollModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Right-aligns bill amount, credit, amount paid and amount due; status and good-through stay
  // left-aligned.
  if (role == Qt::TextAlignmentRole && index.column() >= kBillAmount && index.column() != kStatus &&
      index.column() != kGoodThrough)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  return CellText(Line(index.row()), index.column());
}

QVariant RollModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  // A first click on a column sorts it ascending, whatever the style's habit.
  if (role == Qt::InitialSortOrderRole) return static_cast<int>(Qt::AscendingOrder);
  if (role == Qt::ToolTipRole && !Sortable(section))
    return QStringLiteral("Computed for the date: the list cannot be sorted by it");
  if (role != Qt::DisplayRole) return {};
  return QString::fromLatin1(kHeaders[static_cast<size_t>(section)]);
}

// More is read only for the top level, while no fetch has failed, pages remain, and a connection
// exists and is open; oConn is checked before it is used.
bool RollModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && fetchError_.isEmpty() && !pages_.AtEnd() && context_.oConn &&
         context_.oConn->IsConnected();
}

void RollModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  try {
    ReadPage();
  } catch (const DatabaseError& error) {
    // The list ends where the error came; the user is told once.
    fetchError_ = error.Message();
    context_.Platform().ShowMessage(QString::fromLatin1(kCaption), fetchError_, MessageIcon::Exclamation);
  }
}

QString RollCsvHeader() {
  return QStringLiteral(
      "Bill #,SBL,Owner,Address,Tax kind,Tax year,School,Bill amount,Credit,Status,Paid date,Amount paid,"
      "Amount due,Good through");
}

// Status becomes two fields, the word and the paid date, matching the header's Status and Paid
// date. So 13 columns give 14 fields. The two fixed words need no CsvField quoting.
QString RollCsvLine(const RollLine& line) {
  QStringList fields;
  for (int column = 0; column < kColumnCount; ++column) {
    if (column == kStatus) {
      fields << (line.paid ? QStringLiteral("Paid") : QStringLiteral("Unpaid"))
             << CsvField(line.paid ? PaidDateOf(line.bill) : QString());
    } else {
      fields << CsvField(CellText(line, column));
    }
  }
  return fields.join(QLatin1Char(','));
}

// The date line, then All, then one line per tax kind and one per school, in the order the
// summary's maps iterate.
QString SummaryText(const RollSummary& summary, const Date& asOf) {
  QStringList lines{QStringLiteral("Amounts due as of %1").arg(DateText(asOf)),
                    TotalsText(QStringLiteral("All"), summary.all)};
  for (const auto& [code, totals] : summary.byDescCode)
    lines << TotalsText(QStringLiteral("Tax kind %1").arg(code), totals);
  for (const auto& [code, totals] : summary.bySchool)
    lines << TotalsText(QStringLiteral("School %1").arg(code), totals);
  return lines.join(QLatin1Char('\n'));
}

// Held through unique_ptr, so stop keeps its address while runs_ grows or shrinks; a Run leaves
// runs_ only after its thread has finished.
struct RollSummaryWorker::Run {
  std::unique_ptr<QThread> thread;
  std::atomic<bool> stop{false};
};

RollSummaryWorker::RollSummaryWorker(QObject* parent) : QObject(parent) {}

RollSummaryWorker::~RollSummaryWorker() {
  // Every run is told to stop before any is waited on, so they wind down together and no thread
  // still uses this after the object is gone.
  for (const auto& run : runs_) run->stop = true;
  for (const auto& run : runs_) run->thread->wait();
}

void RollSummaryWorker::Start(const QString& dataSource, const BillFilter& filter, const Date& asOf) {
  // Older runs are told to stop, but only finished ones are erased; the rest stay until a later
  // Start or the destructor.
  for (const auto& run : runs_) run->stop = true;
  std::erase_if(runs_, [](const std::unique_ptr<Run>& run) { return run->thread->isFinished(); });
  // Each run gets the next id: a second Start makes id 2, so if run 1 still posts, Report drops
  // it.
  const quint64 id = ++latest_;
  auto run = std::make_unique<Run>();
  const std::atomic<bool>* stop = &run->stop;
  // The filter, date and source are copied into the thread; only the stop flag is shared, by
  // pointer.
  run->thread.reset(QThread::create([this, id, stop, dataSource, filter, asOf] {
    DatabaseConnection connection;
    // The connection is opened on the worker thread itself, so the shell's connection is never
    // touched here.
    QString error = connection.Connect(dataSource).Error().message;
    RollSummary summary;
    if (error.isEmpty()) {
      try {
        BillTable table(connection.Database());
        // The stop flag is handed on to SummarizeRoll.
        summary = SummarizeRoll(table, filter, asOf, stop);
      } catch (const DatabaseError& failure) {
        error = failure.Message();
      }
    }
    // A stopped run posts nothing at all.
    if (*stop) return;
    // Reported on the thread of this object, which waits for this thread before it goes.
    QMetaObject::invokeMethod(
        this, [this, id, summary = std::move(summary), error, asOf] { Report(id, summary, error, asOf); },
        Qt::QueuedConnection);
  }));
  run->thread->start();
  runs_.push_back(std::move(run));
}

void RollSummaryWorker::Report(quint64 id, const RollSummary& summary, const QString& error, const Date& asOf) {
  // reported_ only moves for the newest id, so Busy stays true until that run reports.
  if (id != latest_) return;
  reported_ = id;
  if (error.isEmpty()) {
    emit Summed(summary, asOf);
  } else {
    emit Failed(error);
  }
}

BillsWin::BillsWin(ShellContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      model_(new RollModel(context, this)),
      summaryWorker_(new RollSummaryWorker(this)) {
  setObjectName(QStringLiteral("BillsWin"));
  setWindowTitle(QString::fromLatin1(kCaption));
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("bills"));
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->setWordWrap(false);
  QHeaderView* header = view_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Set before the signal is connected, so it does not call SortBy, and it matches sortedColumn_'s
  // starting value.
  header->setSortIndicator(kBillNo, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this, &BillsWin::SortBy);
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setReadOnly(true);
  summary_->setMaximumHeight(110);
  auto* layout = new QVBoxLayout(this);
  // BuildFilters creates deletePayment_ and the filter widgets, so it must run before the connects
  // and Refresh that use them.
  layout->addWidget(BuildFilters());
  layout->addWidget(view_, 1);
  layout->addWidget(summary_);
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // The date is the widget's at the time of the click.
    if (index.isValid()) emit QuoteRequested(model_->Line(index.row()).bill.billNo, asOf_->date());
  });
  connect(summaryWorker_, &RollSummaryWorker::Summed, this, &BillsWin::ShowSummary);
  connect(summaryWorker_, &RollSummaryWorker::Failed, this, [this](const QString& error) {
    summary_->setPlainText(QStringLiteral("The summary could not be read: %1").arg(error));
  });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BillsWin::UpdateDeleteButton);
  // A reset leaves no row selected, so the button is worked out again.
  connect(model_, &QAbstractItemModel::modelReset, this, &BillsWin::UpdateDeleteButton);
  connect(deletePayment_, &QPushButton::clicked, this, [this] {
    const int row = SelectedRow();
    // Checks again that the row is paid, since the button's state could lag behind the model.
    if (row >= 0 && model_->Line(row).paid) emit DeletePaymentRequested(model_->Line(row).bill.billNo);
  });
  // Reads the first page and starts the summary.
  Refresh();
}

void BillsWin::SortBy(int column, Qt::SortOrder order) {
  QHeaderView* header = view_->horizontalHeader();
  if (!RollModel::Sortable(column)) {
    // The indicator goes back to the order the list is in.
    const QSignalBlocker quiet(header);
    const BillOrder& shown = model_->Order();
    header->setSortIndicator(sortedColumn_, shown.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return;
  }
  // Only sortable columns are remembered, so a refused click can fall back to this one.
  sortedColumn_ = column;
  model_->sort(column, order);
}

int BillsWin::SelectedRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  // Single selection means at most one row; the first is taken.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void BillsWin::UpdateDeleteButton() {
  const int row = SelectedRow();
  deletePayment_->setEnabled(row >= 0 && model_->Line(row).paid);
}

QWidget* BillsWin::BuildFilters() {
  auto* box = new QWidget(this);
  // The filters on one line and what can be done with the list on the next, so that the
  // window fits the smallest screen.
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout();
  auto* actions = new QHBoxLayout();
  rows->addLayout(row);
  rows->addLayout(actions);
  search_ = new QLineEdit(box);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Bill #, SBL, owner or street"));
  status_ = new QComboBox(box);
  status_->setObjectName(QStringLiteral("status"));
  status_->addItems({QStringLiteral("All"), QStringLiteral("Unpaid"), QStringLiteral("Paid")});
  descCode_ = new QLineEdit(box);
  descCode_->setObjectName(QStringLiteral("descCode"));
  descCode_->setMaximumWidth(50);
  school_ = new QLineEdit(box);
  school_->setObjectName(QStringLiteral("school"));
  school_->setMaximumWidth(80);
  asOf_ = new QDateEdit(QDate::currentDate(), box);
  asOf_->setObjectName(QStringLiteral("asOf"));
  asOf_->setCalendarPopup(true);
  asOf_->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
  export_ = new QPushButton(QStringLiteral("Export CSV..."), box);
  unpaidPdf_ = new QPushButton(QStringLiteral("Unpaid PDF..."), box);
  unpaidPdf_->setToolTip(QStringLiteral("The unpaid bills of the filter, with what each owes as of the date"));
  summaryPdf_ = new QPushButton(QStringLiteral("Summary PDF..."), box);
  deletePayment_ = new QPushButton(QStringLiteral("Delete Payment..."), box);
  deletePayment_->setEnabled(false);
  row->addWidget(new QLabel(QStringLiteral("Search"), box));
  row->addWidget(search_, 1);
  row->addWidget(new QLabel(QStringLiteral("Status"), box));
  row->addWidget(status_);
  row->addWidget(new QLabel(QStringLiteral("Tax kind"), box));
  row->addWidget(descCode_);
  row->addWidget(new QLabel(QStringLiteral("School"), box));
  row->addWidget(school_);
  row->addWidget(new QLabel(QStringLiteral("Amount due as of"), box));
  row->addWidget(asOf_);
  actions->addWidget(export_);
  actions->addWidget(unpaidPdf_);
  actions->addWidget(summaryPdf_);
  actions->addStretch(1);
  actions->addWidget(deletePayment_);
  // Text filters refresh on Return only, but status and date refresh on every change. Typed text
  // can therefore differ from what the list shows until Return is pressed.
  for (QLineEdit* edit : {search_, descCode_, school_})
    connect(edit, &QLineEdit::returnPressed, this, &BillsWin::Refresh);
  connect(status_, &QComboBox::currentIndexChanged, this, &BillsWin::Refresh);
  connect(asOf_, &QDateEdit::dateChanged, this, &BillsWin::Refresh);
  connect(export_, &QPushButton::clicked, this, &BillsWin::Export);
  connect(unpaidPdf_, &QPushButton::clicked, this, &BillsWin::ExportUnpaid);
  connect(summaryPdf_, &QPushButton::clicked, this, &BillsWin::ExportSummary);
  return box;
}

BillFilter BillsWin::Filter() const {
  static constexpr std::array<BillFilter::Status, 3> kStatuses = {BillFilter::Status::kAll, BillFilter::Status::kUnpaid,
                                                                  BillFilter::Status::kPaid};
  // currentIndex is -1 when nothing is chosen, and max maps that to All; the array's order matches
  // the combo's items.
  return {kStatuses.at(static_cast<size_t>(std::max(0, status_->currentIndex()))), search_->text(), descCode_->text(),
          school_->text()};
}

Date BillsWin::AsOf() const { return DateOf(asOf_->date()); }

QString BillsWin::SummaryText() const { return summary_->toPlainText(); }

void BillsWin::Refresh() {
  // When the context is not ready, the list, summary and recorded filter stay as they were.
  if (!context_.ReadyToRead()) return;
  // The old sums are dropped, and summaryFilter_ and summaryAsOf_ record what the coming sums are
  // for.
  summaryShown_.reset();
  summaryFilter_ = Filter();
  summaryAsOf_ = AsOf();
  try {
    model_->Reset(summaryFilter_, summaryAsOf_);
  } catch (const DatabaseError& error) {
    // After a failed read no worker is started, and the summary stays empty.
    summary_->clear();
    context_.Platform().ShowMessage(QString::fromLatin1(kCaption), error.Message(), MessageIcon::Exclamation);
    return;
  }
  // The first page shows now; the sums of every bill follow from the worker.
  summary_->setPlainText(QStringLiteral("Summing the bills..."));
  // Only the data source name is passed; the worker opens its own connection with it.
  summaryWorker_->Start(context_.oConn->DataSourceName(), summaryFilter_, summaryAsOf_);
}

void BillsWin::ShowSummary(const RollSummary& summary, const Date& asOf) {
  // Kept so ExportSummaryPdf can reuse it while the filter and date still match.
  summaryShown_ = summary;
  summary_->setPlainText(pavlon::SummaryText(summary, asOf));
}

QString BillsWin::OfficeName() const {
  return context_.SavedSettings().ReadInSection(kOfficeSection, kOfficeNameKey).trimmed();
}

bool BillsWin::PdfFailed(const QString& path, const QString& why) {
  context_.Platform().ShowMessage(QString::fromLatin1(kCaption),
                                  QStringLiteral("The PDF %1 was not written: %2").arg(path, why),
                                  MessageIcon::Exclamation);
  return false;
}

bool BillsWin::ExportUnpaidPdf(const QString& path) {
  if (!context_.ReadyToRead()) return false;
  PdfReportSink pdf(path);
  if (!pdf.OpenError().isEmpty()) return PdfFailed(path, pdf.OpenError());
  // The wait pointer is turned off on both the error path and the normal path.
  context_.Platform().SetWaitPointer(true);
  try {
    BillTable table(context_.oConn->Database());
    (void)WriteUnpaidBillsReport(table, Filter(), AsOf(), OfficeName(), pdf);
  } catch (const DatabaseError& error) {
    context_.Platform().SetWaitPointer(false);
    return PdfFailed(path, error.Message());
  }
  context_.Platform().SetWaitPointer(false);
  if (const QString error = pdf.Finish(); !error.isEmpty()) return PdfFailed(path, error);
  return true;
}

bool BillsWin::ExportSummaryPdf(const QString& path) {
  if (!context_.ReadyToRead()) return false;
  const BillFilter filter = Filter();
  const Date asOf = AsOf();
  RollSummary summary;
  // Sums are reused only when the shown ones match the current filter and date. Text typed without
  // Return, or sums not yet reported, lead to summing here.
  if (summaryShown_ && summaryFilter_ == filter && summaryAsOf_ == asOf) {
    summary = *summaryShown_;
  } else {
    // Not summed yet for what the window shows: summed here, the user waiting.
    context_.Platform().SetWaitPointer(true);
    try {
      BillTable table(context_.oConn->Database());
      summary = SummarizeRoll(table, filter, asOf);
    } catch (const DatabaseError& error) {
      context_.Platform().SetWaitPointer(false);
      return PdfFailed(path, error.Message());
    }
    context_.Platform().SetWaitPointer(false);
  }
  PdfReportSink pdf(path);
  if (!pdf.OpenError().isEmpty()) return PdfFailed(path, pdf.OpenError());
  WriteRollSummaryReport(summary, asOf, FilterDescription(filter), OfficeName(), pdf);
  if (const QString error = pdf.Finish(); !error.isEmpty()) return PdfFailed(path, error);
  return true;
}

QString BillsWin::AskPdfPath(const QString& title, const QString& name) {
  return QFileDialog::getSaveFileName(this, title, context_.Folder().PavlonDir() + QLatin1Char('/') + name,
                                      QStringLiteral("PDF files (*.pdf)"));
}

void BillsWin::ExportUnpaid() {
  // The suggested name is Unpaid- followed by the as-of date as year-month-day.
  const QString name = QStringLiteral("Unpaid-%1.pdf").arg(asOf_->date().toString(QStringLiteral("yyyy-MM-dd")));
  const QString path = AskPdfPath(QStringLiteral("Unpaid Bills to PDF"), name);
  if (!path.isEmpty()) ExportUnpaidPdf(path);
}

void BillsWin::ExportSummary() {
  const QString name = QStringLiteral("Summary-%1.pdf").arg(asOf_->date().toString(QStringLiteral("yyyy-MM-dd")));
  const QString path = AskPdfPath(QStringLiteral("Summary to PDF"), name);
  if (!path.isEmpty()) ExportSummaryPdf(path);
}

bool BillsWin::ExportCsv(const QString& path) {
  if (!context_.ReadyToRead()) return false;
  // QSaveFile writes aside, and the file at path is replaced only by commit.
  QSaveFile file(path);
  const auto failed = [&](const QString& why) {
    context_.Platform().ShowMessage(QString::fromLatin1(kCaption),
                                    QStringLiteral("The bills were not exported to %1: %2").arg(path, why),
                                    MessageIcon::Exclamation);
    return false;
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return failed(file.errorString());
  try {
    BillTable table(context_.oConn->Database());
    file.write((RollCsvHeader() + QLatin1Char('\n')).toUtf8());
    ReadRoll(table, Filter(), AsOf(),
             [&](const RollLine& line) { file.write((RollCsvLine(line) + QLatin1Char('\n')).toUtf8()); });
  } catch (const DatabaseError& error) {
    // After cancelWriting, commit is never reached, so the existing file at path is left as it
    // was.
    file.cancelWriting();
    return failed(error.Message());
  }
  // A commit failure, such as a write that failed earlier, is reported like any other.
  if (!file.commit()) return failed(file.errorString());
  return true;
}

void BillsWin::Export() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Bills"),
                                                    context_.Folder().PavlonDir() + QStringLiteral("/Bills.csv"),
                                                    QStringLiteral("CSV files (*.csv)"));
  if (!path.isEmpty()) ExportCsv(path);
}

}  // namespace pavlon
