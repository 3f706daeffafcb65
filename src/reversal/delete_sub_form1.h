#pragma once

#include "platform/dialog_template.h"
#include "posting/bill_table.h"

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
  const std::vector<BillRecord>& Rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<BillRecord> rows_;
};

// The bill list of the delete-payment window: a browser in table view over the
// rows of the latest search. The current row is the selected bill; binding new
// rows makes the first one current.
class Delete_Sub_Form1 : public TemplateWindow {
  Q_OBJECT
 public:
  explicit Delete_Sub_Form1(QWidget* parent = nullptr);

  void Bind(std::vector<BillRecord> rows);
  // The bill of the current row; nullopt when the list is empty.
  std::optional<BillRecord> CurrentBill() const;
  // The current row's bill number; 0 when the list is empty.
  qint64 Bill_No() const;

  QTableView* Browser() const { return browser_; }
  const BillListModel& Model() const { return model_; }

 private:
  void ApplyColumnWidths();

  BillListModel model_;
  QTableView* browser_;
};

const DialogTemplate& Delete_Sub_Form1Template();

}  // namespace pavlon
