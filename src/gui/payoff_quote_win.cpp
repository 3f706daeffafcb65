/*
 * Shows a payoff quote for one bill. A search by bill number or SBL fills the BillList from the
 * shell's database. The selected bill and the As of date then produce a PayoffQuote whose
 * breakdown lines fill labels keyed by QuoteLine. UpdateQuote runs on construction and on every
 * selection or date change, and it alone sets quote_, which Print and Document depend on.
 * listedFrom_ remembers which connection filled the list, so ForgetListOfAnotherConnection can
 * clear rows from a database no longer in use.
 */
#include "gui/payoff_quote_win.h"

#include "bills/bill_table.h"
#include "db/database_error.h"
#include "gui/bill_list.h"
#include "reversal/payment_reversal.h"
#include "session/settings_file.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace pavlon {
namespace {

constexpr const char* kCaption = "Payoff Quote";

// Rebuilds the date field by field from year, month and day.
Date DateOf(const QDate& date) { return Date::FromYmd(date.year(), date.month(), date.day()); }

}  // namespace

PayoffQuoteWin::PayoffQuoteWin(ShellContext& context, QWidget* parent)
    : QWidget(parent), context_(context), list_(new BillList(this)) {
  setObjectName(QStringLiteral("PayoffQuoteWin"));
  setWindowTitle(QString::fromLatin1(kCaption));
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSearch());
  left->addWidget(BuildBreakdown());
  print_ = new QPushButton(QStringLiteral("Print..."), this);
  left->addWidget(print_);
  left->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(list_, 1);

  // The build calls above must come first: they create search_, billNo_, sbl_, asOf_ and print_,
  // which these connects use.
  connect(search_, &QPushButton::clicked, this, &PayoffQuoteWin::Search);
  connect(billNo_, &QLineEdit::returnPressed, this, &PayoffQuoteWin::Search);
  connect(sbl_, &QLineEdit::returnPressed, this, &PayoffQuoteWin::Search);
  // Enter in the date edit has no signal to connect, so eventFilter catches it instead.
  asOf_->installEventFilter(this);
  connect(print_, &QPushButton::clicked, this, &PayoffQuoteWin::Print);
  connect(asOf_, &QDateEdit::dateChanged, this, &PayoffQuoteWin::UpdateQuote);
  connect(list_, &BillList::SelectionChanged, this, &PayoffQuoteWin::UpdateQuote);
  // With the list still empty this clears every value and disables Print.
  UpdateQuote();
}

QWidget* PayoffQuoteWin::BuildSearch() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  billNo_ = new QLineEdit(box);
  billNo_->setObjectName(QStringLiteral("wsBillNo"));
  // Digits only, with empty allowed, so a bill number can be cleared but never holds letters.
  billNo_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), billNo_));
  sbl_ = new QLineEdit(box);
  sbl_->setObjectName(QStringLiteral("wsSBL"));
  search_ = new QPushButton(QStringLiteral("Search"), box);
  asOf_ = new QDateEdit(QDate::currentDate(), box);
  asOf_->setObjectName(QStringLiteral("asOf"));
  asOf_->setCalendarPopup(true);
  asOf_->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
  grid->addWidget(new QLabel(QStringLiteral("Enter Bill #"), box), 0, 0, Qt::AlignRight);
  grid->addWidget(billNo_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("OR"), box), 1, 0, 1, 2, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Enter SBL"), box), 2, 0, Qt::AlignRight);
  grid->addWidget(sbl_, 2, 1);
  grid->addWidget(search_, 3, 0);
  grid->addWidget(new QLabel(QStringLiteral("As of"), box), 4, 0, Qt::AlignRight);
  grid->addWidget(asOf_, 4, 1);
  return box;
}

QWidget* PayoffQuoteWin::BuildBreakdown() {
  auto* box = new QGroupBox(QStringLiteral("Amount due"), this);
  auto* form = new QFormLayout(box);
  status_ = new QLabel(box);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);  // a paid bill's sentence must not widen the panel past the list
  // The window is sized when it opens, before any sentence is known: room for the two lines
  // of a paid bill's sentence is kept from the start, so that its second line is never cut.
  status_->setMinimumHeight(2 * status_->fontMetrics().lineSpacing());
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  form->addRow(status_);
  // Captions and their order come from the breakdown of an empty quote; each label is keyed by its
  // line so UpdateQuote can fill it later.
  for (const QuoteLineText& line : QuoteBreakdown(PayoffQuote{})) {
    auto* value = new QLabel(box);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(line.caption, value);
    values_.insert(line.line, value);
  }
  QFont bold = values_.value(QuoteLine::kTotalDue)->font();
  bold.setBold(true);
  values_.value(QuoteLine::kTotalDue)->setFont(bold);
  return box;
}

QString PayoffQuoteWin::BillNumberText() const { return billNo_->text(); }

QString PayoffQuoteWin::BillNumberText(const QString& value) {
  billNo_->setText(value);
  return billNo_->text();
}

QString PayoffQuoteWin::SblText() const { return sbl_->text(); }

QString PayoffQuoteWin::SblText(const QString& value) {
  sbl_->setText(value);
  return sbl_->text();
}

QString PayoffQuoteWin::ShownValue(QuoteLine line) const { return values_.value(line)->text(); }

QString PayoffQuoteWin::ShownStatus() const { return status_->text(); }

void PayoffQuoteWin::Search() {
  // Does nothing when the context is not ready to read, leaving the list as it was.
  if (!context_.ReadyToRead()) return;
  const BillSearch search = BillSearch::FromEntries(BillNumberText(), SblText());
  // Recorded before the query, so even a failed search marks the emptied list as from this
  // connection.
  listedFrom_ = ConnectionInUse();
  try {
    BillTable table(context_.oConn->Database());
    list_->Bind(table.SearchBills(search.billNo, search.sbl), ListSelection::FirstRow);
  } catch (const DatabaseError& error) {
    // A failed query empties the list rather than leaving rows from an earlier search.
    list_->Bind({});
    context_.Platform().ShowMessage(QString::fromLatin1(kCaption), error.Message(), MessageIcon::Exclamation);
  }
}

bool PayoffQuoteWin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == asOf_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier; masking it lets both Enter keys count, while
    // Shift+Enter and the like pass through.
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      asOf_->interpretText();  // a date typed in full counts before the search quotes on it
      Search();
      // Consumes the key so the date edit does not also handle it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool PayoffQuoteWin::ForgetListOfAnotherConnection() {
  // False for an empty list or an unchanged connection; true only when rows were actually cleared.
  if (list_->Model().rowCount() == 0 || ConnectionInUse() == listedFrom_) return false;
  list_->Bind({}, ListSelection::None);
  return true;
}

QString PayoffQuoteWin::ConnectionInUse() const {
  if (!context_.oConn || !context_.oConn->IsConnected()) return {};
  // Connection name and data source joined by a newline identify the connection; disconnected
  // gives empty, which matches any other disconnected state.
  return context_.oConn->Database().connectionName() + QLatin1Char('\n') + context_.oConn->DataSourceName();
}

void PayoffQuoteWin::UpdateQuote() {
  const std::optional<BillRecord> bill = list_->CurrentBill();
  // Cleared first so no quote survives a deselection or an empty list.
  quote_.reset();
  if (bill) quote_ = QuoteBill(*bill, DateOf(asOf_->date()));
  print_->setEnabled(quote_.has_value());
  if (!quote_) {
    status_->clear();
    for (QLabel* value : values_) value->clear();
    return;
  }
  status_->setText(quote_->paid ? QStringLiteral("Bill %1 is paid (%2); nothing more is due.")
                                      .arg(quote_->bill.billNo)
                                      .arg(PaidDateOf(quote_->bill))
                                : QStringLiteral("Bill %1 is unpaid.").arg(quote_->bill.billNo));
  // A long bill number may need a third line: the panel's free room below gives it.
  if (status_->width() > 0)
    status_->setMinimumHeight(
        std::max(2 * status_->fontMetrics().lineSpacing(), status_->heightForWidth(status_->width())));
  for (const QuoteLineText& line : QuoteBreakdown(*quote_)) values_.value(line.line)->setText(line.value);
}

QString PayoffQuoteWin::OfficeName() const {
  return context_.SavedSettings().ReadInSection(kOfficeSection, kOfficeNameKey).trimmed();
}

std::unique_ptr<QTextDocument> PayoffQuoteWin::Document() const {
  // Null when no bill is quoted, and PrintQuote then prints nothing and returns false.
  return quote_ ? QuoteDocument(*quote_, OfficeName()) : nullptr;
}

bool PayoffQuoteWin::PrintQuote(QPrinter& printer) const {
  const std::unique_ptr<QTextDocument> document = Document();
  if (!document) return false;
  document->print(&printer);
  return true;
}

void PayoffQuoteWin::Print() {
  // The button is disabled without a quote; this guard covers any other caller.
  if (!quote_) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Print Payoff Quote"));
  // A cancelled dialog prints nothing.
  if (dialog.exec() == QDialog::Accepted) PrintQuote(printer);
}

}  // namespace pavlon
