#pragma once

#include "quote/payoff_quote.h"
#include "quote/quote_document.h"
#include "session/shell_context.h"

#include <QMap>
#include <QWidget>

#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTextDocument;

namespace pavlon {

class BillList;

// The payoff-quote window: finds bills by bill number or SBL as the
// delete-payment window does, and shows what the selected bill owes when paid
// on the chosen day (today when opened), line by line; "Print..." prints that
// quote under the office's name. A child of the shell; it only reads.
class PayoffQuoteWin : public QWidget {
  Q_OBJECT
 public:
  explicit PayoffQuoteWin(ShellContext& context, QWidget* parent = nullptr);

  // The two search edits: each access returns the edit's text, each assign sets it and returns it.
  [[nodiscard]] QString BillNumberText() const;
  QString BillNumberText(const QString& value);
  [[nodiscard]] QString SblText() const;
  QString SblText(const QString& value);

  [[nodiscard]] QDateEdit* AsOfEdit() const { return asOf_; }
  [[nodiscard]] BillList* List() const { return list_; }
  [[nodiscard]] QPushButton* SearchButton() const { return search_; }
  [[nodiscard]] QPushButton* PrintButton() const { return print_; }

  // The quote on show: the selected bill as of the chosen day; nullopt when no bill is selected.
  [[nodiscard]] const std::optional<PayoffQuote>& CurrentQuote() const { return quote_; }
  // A line of the breakdown as shown; empty when no bill is selected.
  [[nodiscard]] QString ShownValue(QuoteLine line) const;
  // Whether the selected bill is paid, as shown above the breakdown.
  [[nodiscard]] QString ShownStatus() const;
  // The office's name from the settings file ([Office] Name=), empty when it has none.
  [[nodiscard]] QString OfficeName() const;
  // The quote on show as the printer gets it; nullptr when no bill is selected.
  [[nodiscard]] std::unique_ptr<QTextDocument> Document() const;
  // Prints the quote on show; false (and nothing printed) when no bill is selected.
  bool PrintQuote(QPrinter& printer) const;

 public slots:
  // Lists the bills of the typed bill number OR SBL and selects the first.
  void Search();
  // Asks for a printer (or a PDF file) and prints the quote on show.
  void Print();
  // Empties the list when the shell's connection is no longer the one it was read from (another
  // data source, a new year's extract): its rows may be another table's bills. True when emptied.
  bool ForgetListOfAnotherConnection();

 protected:
  // Enter in the date field presses Search, as it does in the bill and SBL fields.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildSearch();
  QWidget* BuildBreakdown();
  void UpdateQuote();
  // Which connection the shell has now: its name and data source; empty when not connected.
  [[nodiscard]] QString ConnectionInUse() const;

  ShellContext& context_;
  QLineEdit* billNo_;
  QLineEdit* sbl_;
  QPushButton* search_;
  QDateEdit* asOf_;
  BillList* list_;
  QLabel* status_;
  QMap<QuoteLine, QLabel*> values_;
  QPushButton* print_;
  std::optional<PayoffQuote> quote_;
  QString listedFrom_;  // ConnectionInUse() when the list was read
};

}  // namespace pavlon
