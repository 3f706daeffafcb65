#pragma once

#include "bills/bill.h"
#include "gui/dialog_template.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class QTableView;

namespace pavlon {

// One column of the bill list: its heading, the bill-table column it shows, its width in characters.
struct BillListColumn {
  const char* caption;
  const char* column;
  int widthChars;
  QVariant (*value)(const BillRecord& bill);
  bool number = false;  // right-aligned
};

const std::vector<BillListColumn>& BillListColumns();

// The rows of the latest search, read-only, one line per bill.
class BillListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void Bind(std::vector<BillRecord> rows);
  [[nodiscard]] const std::vector<BillRecord>& Rows() const { return rows_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;

 private:
  std::vector<BillRecord> rows_;
};

// Which line a freshly bound list selects.
enum class ListSelection { FirstRow, None };

// The bill list of the delete-payment window: a browser in table view over the
// rows of the latest search. The selected line is the selected bill; a line
// that merely has the keyboard focus is not selected.
class BillList : public TemplateWindow {
  Q_OBJECT
 public:
  explicit BillList(QWidget* parent = nullptr);

  void Bind(std::vector<BillRecord> rows, ListSelection selection = ListSelection::FirstRow);
  // The bill of the selected line; nullopt when no line is selected (or the list is empty).
  [[nodiscard]] std::optional<BillRecord> CurrentBill() const;
  // The selected line's bill number; 0 when none is selected.
  [[nodiscard]] qint64 CurrentBillNo() const;

  [[nodiscard]] QTableView* Browser() const { return browser_; }
  [[nodiscard]] const BillListModel& Model() const { return model_; }

 signals:
  // Another line, or none, is selected now.
  void SelectionChanged();

 private:
  void ApplyColumnWidths();

  BillListModel model_;
  QTableView* browser_;
};

const DialogTemplate& Delete_Sub_Form1Template();

}  // namespace pavlon
