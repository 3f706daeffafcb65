/*
 * Shows a search's bill records in a read-only table inside a TemplateWindow built from
 * Delete_Sub_Form1Template, where one whole line at a time can be selected. The BillListColumns
 * table drives both sides: the model takes captions, cell values and alignment from it, and the
 * window takes column widths. Bind replaces the rows through a model reset, clears the selection,
 * may select the first line, then emits SelectionChanged. CurrentBill reads the selection model,
 * so a line that only has focus gives no bill.
 */
#include "gui/bill_list.h"

#include "base/money_text.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pavlon {
namespace {

// Money cells carry the text PlainAmount makes of the Decimal, so the view never formats a Decimal
// itself.
QVariant Amount(Decimal amount) { return PlainAmount(amount); }

}  // namespace

// Entry order is the column index in both model and view; the table is built once, on the first
// call. Only Bill # and Amt Paid set number, so only they are right-aligned.
const std::vector<BillListColumn>& BillListColumns() {
  // clang-format off
  static const std::vector<BillListColumn> kColumns = {
      {"Bill #", "Bill_No", 11, [](const BillRecord& b) { return QVariant(b.billNo); }, true},
      {"SBL", "SblPrt", 17, [](const BillRecord& b) { return QVariant(b.sblPrt); }},
      {"Addr No", "Addr_No", 10, [](const BillRecord& b) { return QVariant(b.addrNo); }},
      {"Addr Name", "Addr_Name", 17, [](const BillRecord& b) { return QVariant(b.addrName); }},
      {"Date Paid", "Paid_Date", 12, [](const BillRecord& b) { return QVariant(b.paidDate); }},
      {"Amt Paid", "TotalTax", 17, [](const BillRecord& b) { return Amount(b.totalTax); }, true},
      {"Owner", "Own1", 18, [](const BillRecord& b) { return QVariant(b.own1); }},
  };
  // clang-format on
  return kColumns;
}

const DialogTemplate& Delete_Sub_Form1Template() {
  static const DialogTemplate kTemplate{"BillList", "", {0, 0, 408, 146}, {}, {}};
  return kTemplate;
}

// The reset pair makes attached views drop every old index before the new rows take their place.
void BillListModel::Bind(std::vector<BillRecord> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int BillListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BillListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(BillListColumns().size());
}

QVariant BillListModel::data(const QModelIndex& index, int role) const {
  // An index past the rows or columns, such as one a view kept from before a Bind, gives an empty
  // value instead of reading out of range.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const BillListColumn& column = BillListColumns()[static_cast<size_t>(index.column())];
  if (role == Qt::DisplayRole) return column.value(rows_[static_cast<size_t>(index.row())]);
  if (role == Qt::TextAlignmentRole && column.number) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant BillListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return QString::fromLatin1(BillListColumns()[static_cast<size_t>(section)].caption);
}

BillList::BillList(QWidget* parent)
    : TemplateWindow(Delete_Sub_Form1Template(), parent), model_(this), browser_(new QTableView(this)) {
  browser_->setObjectName(QStringLiteral("browser"));
  browser_->setModel(&model_);
  // Browse view: whole lines, one at a time, nothing editable.
  browser_->setSelectionBehavior(QAbstractItemView::SelectRows);
  browser_->setSelectionMode(QAbstractItemView::SingleSelection);
  browser_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  browser_->verticalHeader()->hide();
  ApplyColumnWidths();
  connect(browser_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BillList::SelectionChanged);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
}

void BillList::ApplyColumnWidths() {
  // Widths follow the font: at an average character width of 7 pixels, Bill # at 11 characters
  // gets 77 pixels.
  const int charWidth = QFontMetrics(browser_->font()).averageCharWidth();
  for (size_t i = 0; i < BillListColumns().size(); ++i)
    browser_->setColumnWidth(static_cast<int>(i), BillListColumns()[i].widthChars * charWidth);
}

void BillList::Bind(std::vector<BillRecord> rows, ListSelection selection) {
  model_.Bind(std::move(rows));
  // A reset model has no selection, and the selection model says nothing of it.
  browser_->clearSelection();
  // Under single-row selection, setting the current index also selects that line, so CurrentBill
  // sees row 0 afterwards.
  if (selection == ListSelection::FirstRow && model_.rowCount() > 0) browser_->setCurrentIndex(model_.index(0, 0));
  // Emitted every time, even when the selection did not change, so listeners read the bill again
  // for the new rows.
  emit SelectionChanged();
}

std::optional<BillRecord> BillList::CurrentBill() const {
  const QModelIndexList selected = browser_->selectionModel()->selectedRows();
  // No bill when no row or more than one row is selected, or when the selected row is past the
  // model's rows.
  if (selected.size() != 1 || selected.front().row() >= model_.rowCount()) return std::nullopt;
  return model_.Rows()[static_cast<size_t>(selected.front().row())];
}

qint64 BillList::CurrentBillNo() const {
  const auto bill = CurrentBill();
  return bill ? bill->billNo : 0;
}

}  // namespace pavlon
