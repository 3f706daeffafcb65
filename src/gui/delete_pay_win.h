#pragma once

#include "gui/bill_list.h"
#include "gui/dialog_template.h"
#include "reversal/payment_reversal.h"
#include "session/shell_context.h"

#include <optional>

namespace pavlon {

// The delete-payment window: finds bills by bill number or SBL, lists them,
// and deletes the payment of the selected one. A child of the shell; several
// may be open, each with its own list. All database work goes through the
// shell's connection as it is at the moment of the click.
class DeletePayWin : public TemplateWindow {
  Q_OBJECT
 public:
  static constexpr int kTitleId = 100;
  static constexpr int kBillNoId = 102;
  static constexpr int kSblId = 104;
  static constexpr int kSearchId = 106;
  static constexpr int kListAreaId = 107;
  static constexpr int kDeleteId = 108;

  // Builds the window from its template with the list empty (Init, then PostInit).
  explicit DeletePayWin(ShellContext& context, QWidget* parent = nullptr);

  // The two search edits: each access returns the edit's text, each assign sets it and returns it.
  [[nodiscard]] QString BillNumberText() const { return EditText(kBillNoId); }
  QString BillNumberText(const QString& value);
  [[nodiscard]] QString SblText() const { return EditText(kSblId); }
  QString SblText(const QString& value);

  [[nodiscard]] BillList* List() const { return billList_; }
  // The latest search, run again after each deletion; nullopt before the first one and
  // after its list was cleared because the connection changed.
  [[nodiscard]] const std::optional<BillSearch>& LastSearch() const { return lastSearch_; }

 public slots:
  // Search: lists the bills of the typed bill number or SBL, blanks both edits, brings the window forward.
  void OnSearch();
  // Delete Payment: asks before it deletes the payment of the selected bill, lists the search again
  // with no line selected, tells what was deleted or why nothing was.
  void OnDelete();
  // Clears the list when the shell's connection is no longer the one it was read from (another
  // data source, a new year's extract): its rows may not be bills of the connection in use.
  // True when the list was cleared.
  bool ForgetListOfAnotherConnection();

 private:
  void PostInit();
  // The engine over the shell's connection; nullopt (and a message) when there is none.
  std::optional<PaymentReversal> Reversal();
  // Runs the search and shows its rows; on failure the message and an empty list.
  void RunSelect(PaymentReversal& reversal, ListSelection selection);
  // Delete Payment can be pressed only with a paid bill selected.
  void UpdateDeleteButton();
  bool ConfirmDeletion(const BillRecord& bill);
  // Which connection the shell has now: its name and data source; empty when not connected.
  [[nodiscard]] QString ConnectionInUse() const;
  void BringForward();
  // Enter in the list deletes (after the question) the selected bill's payment; elsewhere it searches.
  [[nodiscard]] int MainButtonForFocus() const override;

  ShellContext& context_;
  BillList* billList_;
  std::optional<BillSearch> lastSearch_;
  QString listedFrom_;  // ConnectionInUse() when the list was read
};

const DialogTemplate& DeletePayWinTemplate();

}  // namespace pavlon
