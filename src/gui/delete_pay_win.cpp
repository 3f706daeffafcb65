/*
 * Builds the delete-payment window from a shared control template, puts a BillList into its list
 * area and wires Search and Delete Payment to the shell's connection. A search stores the typed
 * bill number and SBL in lastSearch_ and, in listedFrom_, the connection the rows were read from.
 * A deletion first checks that the connection is still that one, then asks the user and deletes
 * through a PaymentReversal built over the current connection. It then runs lastSearch_ again with
 * no row selected. The Delete button follows the list's selection and is enabled only when
 * HasPayment holds for the selected bill.
 */
#include "gui/delete_pay_win.h"

#include "base/money_text.h"
#include "db/database_error.h"
#include "gui/bill_list.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace pavlon {

// Built once, on the first call, as function-local statics and returned by reference, so every
// open window shares one template; the control ids are the kXxxId constants of DeletePayWin (100
// title, 102 bill number, 104 SBL, 106 Search, 107 list area, 108 Delete).
const DialogTemplate& DeletePayWinTemplate() {
  static const FontSpec kTitleFont{"Microsoft Sans Serif", 12};
  // Both edits share this style; the bill-number edit also adds kDigitsOnly, which makes Build
  // attach a validator accepting only digits and spaces.
  constexpr unsigned kEditStyle = kBorder | kTabStop | kAutoHScroll;
  static const DialogTemplate kTemplate{
      "DeletePayWin",
      "Delete Payment",
      {4, 3, 614, 243},
      {},
      {
          {100,
           ControlKind::FixedText,
           "FixedText1",
           "Select Parcel to Delete Payment",
           {4, 7, 124, 15},
           kPlain,
           &kTitleFont},
          {101, ControlKind::FixedText, "FixedText2", "Enter Bill #", {16, 30, 64, 12}, kRightAligned},
          {102, ControlKind::Edit, "wsBillNo", "", {88, 29, 68, 12}, kEditStyle | kDigitsOnly},
          {103, ControlKind::FixedText, "FixedText3", "OR", {16, 48, 64, 12}, kCentered},
          {104, ControlKind::Edit, "wsSBL", "", {87, 66, 69, 12}, kEditStyle},
          {105, ControlKind::FixedText, "FixedText4", "Enter SBL", {20, 67, 60, 12}, kRightAligned},
          {106, ControlKind::PushButton, "PushButton1", "Search", {16, 88, 64, 12}, kTabStop},
          {107, ControlKind::Area, "BillList", "", {180, 14, 408, 148}, kBorder},
          {108, ControlKind::PushButton, "PushButton2", "Delete Payment", {372, 170, 72, 18}, kTabStop},
      }};
  return kTemplate;
}

// The TemplateWindow base has built every control before this body runs, so the Control and Button
// lookups below find their widgets.
DeletePayWin::DeletePayWin(ShellContext& context, QWidget* parent)
    : TemplateWindow(DeletePayWinTemplate(), parent), context_(context) {
  QWidget* title = Control(kTitleId);
  QPalette black = title->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  title->setPalette(black);

  QWidget* area = Control(kListAreaId);
  // The list is parented to the area widget and laid out with zero margins, so it fills exactly
  // the area's rectangle, including any shrinking Build applied when the box was cut to fit the
  // screen.
  billList_ = new BillList(area);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->addWidget(billList_);

  connect(Button(kSearchId), &QPushButton::clicked, this, &DeletePayWin::OnSearch);
  connect(Button(kDeleteId), &QPushButton::clicked, this, &DeletePayWin::OnDelete);
  // Enter presses Search by default; MainButtonForFocus switches it to Delete Payment while the
  // focus is inside the list.
  SetMainButton(kSearchId);
  connect(billList_, &BillList::SelectionChanged, this, &DeletePayWin::UpdateDeleteButton);
  // Sets the button's state once before any selection signal arrives, so with the empty list it
  // starts disabled.
  UpdateDeleteButton();
  PostInit();
}

// Returns the value passed in, not the edit's text read back; SetEditText returns it even when no
// edit has that id.
QString DeletePayWin::BillNumberText(const QString& value) { return SetEditText(kBillNoId, value); }

QString DeletePayWin::SblText(const QString& value) { return SetEditText(kSblId, value); }

void DeletePayWin::PostInit() {
  // The bill-number edit starts as a single space, the same value OnSearch leaves in both edits
  // after each search.
  BillNumberText(QStringLiteral(" "));
  // The list stays empty, with its headings, until the first search.
  if (!context_.oConn || !context_.oConn->IsConnected()) return;
  try {
    // The engine lives only for this one call; a database error becomes a message and the window
    // still opens.
    PaymentReversal(context_.oConn->Database(), context_.Folder()).OpenEmptyList();
  } catch (const DatabaseError& error) {
    context_.Platform().ShowMessage(QStringLiteral("Delete Payment"), error.Message(), MessageIcon::Exclamation);
  }
}

// A new engine per click, so work always goes to the connection the shell holds at that moment;
// nullopt when ReadyToRead is false.
std::optional<PaymentReversal> DeletePayWin::Reversal() {
  if (!context_.ReadyToRead()) return std::nullopt;
  return PaymentReversal(context_.oConn->Database(), context_.Folder());
}

void DeletePayWin::OnSearch() {
  // The entries are captured before the edits are blanked below, and lastSearch_ is replaced even
  // when no engine can be made.
  lastSearch_ = BillSearch::FromEntries(BillNumberText(), SblText());
  if (auto reversal = Reversal()) RunSelect(*reversal, ListSelection::FirstRow);
  // Both edits are blanked whether or not the search ran.
  BillNumberText(QStringLiteral(" "));
  SblText(QStringLiteral(" "));
  BringForward();
}

void DeletePayWin::OnDelete() {
  // Checked before the selection is read, so no row from a list read on another connection is ever
  // acted on; the list has already been emptied when this returns true.
  if (ForgetListOfAnotherConnection()) {
    context_.Platform().ShowMessage(QStringLiteral("Delete Payment"),
                                    QStringLiteral("The data source has changed since the list was read; nothing "
                                                   "was deleted. Search again."),
                                    MessageIcon::Exclamation);
    return;
  }
  const std::optional<BillRecord> selected = billList_->CurrentBill();
  if (!selected) return;  // no bill selected, none to act on
  auto reversal = Reversal();
  if (!reversal) return;
  // A bill without a payment is not asked about: the engine refuses it and says why.
  if (HasPayment(*selected) && !ConfirmDeletion(*selected)) return;
  const DeletionOutcome outcome = reversal->DeletePayment(ListedBill::Of(*selected), QDateTime::currentDateTime());
  // The list shows the bill as the database has it now, with no line selected: a second press must
  // not act on whichever bill happens to come first. A refusal may come from a change made by
  // another clerk (the payment deleted there first): the list is read again then too.
  RunSelect(*reversal, ListSelection::None);
  // Shown after the list is refreshed, for a deletion and for a refusal alike.
  context_.Platform().ShowMessage(outcome.caption, outcome.text, MessageIcon::Exclamation);
}

bool DeletePayWin::ConfirmDeletion(const BillRecord& bill) {
  return context_.Platform().AskYesNo(
      QStringLiteral("Delete Payment"),
      QStringLiteral("Delete the payment of %1 for bill # %2, owner %3, SBL %4, paid %5?")
          .arg(PlainAmount(bill.totalTax), QString::number(bill.billNo), bill.own1.trimmed(), bill.sblPrt.trimmed(),
               bill.paidDate.trimmed()));
}

bool DeletePayWin::ForgetListOfAnotherConnection() {
  // False with no search yet, or when the connection text matches; e.g. listedFrom_ "A\nsrc"
  // against now "B\nsrc" differs, and so does an empty text once disconnected, so the list is
  // cleared.
  if (!lastSearch_ || ConnectionInUse() == listedFrom_) return false;
  lastSearch_.reset();
  billList_->Bind({}, ListSelection::None);
  return true;
}

QString DeletePayWin::ConnectionInUse() const {
  if (!context_.oConn || !context_.oConn->IsConnected()) return {};
  // Name and data source are joined with a newline, so a change in either one makes the texts
  // differ.
  return context_.oConn->Database().connectionName() + QLatin1Char('\n') + context_.oConn->DataSourceName();
}

int DeletePayWin::MainButtonForFocus() const {
  const QWidget* focus = focusWidget();
  // The Delete button is pressed by Enter only while enabled, because keyPressEvent checks
  // isEnabled first.
  return focus && billList_->isAncestorOf(focus) ? kDeleteId : kSearchId;
}

void DeletePayWin::UpdateDeleteButton() {
  const std::optional<BillRecord> selected = billList_->CurrentBill();
  Button(kDeleteId)->setEnabled(selected && HasPayment(*selected));
}

void DeletePayWin::RunSelect(PaymentReversal& reversal, ListSelection selection) {
  // Does nothing before the first search or after the list was forgotten for another connection.
  if (!lastSearch_) return;
  // Recorded before the query, so it holds the connection in use even when the search throws and
  // the list ends empty.
  listedFrom_ = ConnectionInUse();
  try {
    billList_->Bind(reversal.Search(*lastSearch_), selection);
  } catch (const DatabaseError& error) {
    // Rows that may no longer be true are not left on show.
    billList_->Bind({});
    context_.Platform().ShowMessage(QStringLiteral("Delete Payment"), error.Message(), MessageIcon::Exclamation);
  }
}

void DeletePayWin::BringForward() {
  // Inside an MDI sub-window the frame is made the active one and raised; outside one only the
  // widget itself is shown and raised.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
    frame->raise();
  }
  show();
  raise();
}

}  // namespace pavlon
