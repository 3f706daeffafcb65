/*
 * Turns a DialogTemplate into a live widget: the dialog font sets a DialogUnits scale, the
 * template box is converted to pixels and capped at kLargestTemplateBox, and then each control is
 * built, placed and stored by id in controls_. Build reads boxSize_ and cutOff_, so the
 * constructor sets them before its control loop. Lookups by id give null or an empty text for an
 * unknown id or a control of another kind. Enter is routed through the virtual MainButtonForFocus,
 * so a subclass decides which button it presses.
 */
#include "gui/dialog_template.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace pavlon {

QFont ResolveFont(const FontSpec& spec) {
  QFont font(QString::fromLatin1(spec.family), spec.points, spec.bold ? QFont::Bold : QFont::Normal);
  // The dialog fonts of the original platform are sans-serif faces.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Average width of the 52 letters, rounded half up: a 312-pixel alphabet gives 312/26 = 12, then
  // (12+1)/2 = 6; at least 1, so no control collapses to zero width.
  baseWidth_ = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
  baseHeight_ = std::max(1, metrics.height());
}

// Each field is converted and rounded on its own, so a right edge is x plus width after each has
// been rounded.
QRect DialogUnits::ToPixels(const DialogRect& r) const {
  return {Horizontal(r.x), Vertical(r.y), Horizontal(r.width), Vertical(r.height)};
}

TemplateWindow::TemplateWindow(const DialogTemplate& dialog, QWidget* parent)
    : QWidget(parent), units_(ResolveFont(dialog.font)) {
  const QFont dialogFont = ResolveFont(dialog.font);
  setFont(dialogFont);
  setObjectName(QString::fromLatin1(dialog.name));
  setWindowTitle(QString::fromLatin1(dialog.caption));
  // E.g. with baseWidth 6, 614 units give (614*6+2)/4 = 921 pixels; a box drawn 1100x700 would be
  // cut to 992x600, leaving cutOff_ at 108x100.
  const QSize drawn(units_.Horizontal(dialog.box.width), units_.Vertical(dialog.box.height));
  boxSize_ = drawn.boundedTo(kLargestTemplateBox);
  cutOff_ = drawn - boxSize_;
  setMinimumSize(boxSize_);
  resize(boxSize_);
  // Controls are built after boxSize_ and cutOff_ are set, because Build uses both to trim areas.
  for (const ControlTemplate& control : dialog.controls) controls_.insert(control.id, Build(control, dialogFont));
}

QWidget* TemplateWindow::Build(const ControlTemplate& control, const QFont& dialogFont) {
  QWidget* widget = nullptr;
  const QString text = QString::fromLatin1(control.text);
  switch (control.kind) {
    case ControlKind::FixedText:
    case ControlKind::Picture: {
      auto* label = new QLabel(text, this);
      // Right alignment wins when both alignment bits are set.
      label->setAlignment((control.style & kRightAligned) ? Qt::AlignRight | Qt::AlignVCenter
                          : (control.style & kCentered)   ? Qt::AlignCenter
                                                          : Qt::AlignLeft | Qt::AlignVCenter);
      widget = label;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, this);
      edit->setFrame(control.style & kBorder);
      edit->setReadOnly(control.style & kReadOnly);
      if (control.style & kDigitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), edit));
      widget = edit;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, this);
      // Enter on a button that has the focus presses that button, not the window's main one.
      button->setAutoDefault(true);
      widget = button;
      break;
    }
    case ControlKind::Area: widget = new QWidget(this); break;
  }
  widget->setObjectName(QString::fromLatin1(control.name));
  widget->setFont(control.font ? ResolveFont(*control.font) : dialogFont);
  // A tab stop or any push button takes tab and click focus; an edit without a tab stop takes
  // click focus only; every other control takes none.
  widget->setFocusPolicy((control.style & kTabStop) || control.kind == ControlKind::PushButton
                             ? Qt::StrongFocus
                             : (control.kind == ControlKind::Edit ? Qt::ClickFocus : Qt::NoFocus));
  QRect geometry = units_.ToPixels(control.rect);
  // A left-aligned text in a larger font than its box was drawn for grows rather than being cut off.
  if (control.kind == ControlKind::FixedText && !(control.style & (kRightAligned | kCentered)))
    geometry.setWidth(std::max(geometry.width(), widget->sizeHint().width()));
  // An area reaching past a box cut to fit the screen keeps its margin to the box's edge.
  if (control.kind == ControlKind::Area) {
    // E.g. with a 992-pixel box and 108 pixels cut off, an area whose right edge reaches past 992
    // loses 108 pixels of width, keeping the gap it was drawn with.
    if (geometry.right() >= boxSize_.width()) geometry.setWidth(geometry.width() - cutOff_.width());
    if (geometry.bottom() >= boxSize_.height()) geometry.setHeight(geometry.height() - cutOff_.height());
  }
  widget->setGeometry(geometry);
  // Exposes the template id on the widget itself.
  widget->setProperty("controlId", control.id);
  return widget;
}

// qobject_cast yields null both for an unknown id and for a control that is not a line edit.
QLineEdit* TemplateWindow::Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

QPushButton* TemplateWindow::Button(int id) const { return qobject_cast<QPushButton*>(Control(id)); }

QString TemplateWindow::EditText(int id) const {
  const QLineEdit* edit = Edit(id);
  return edit ? edit->text() : QString();
}

QString TemplateWindow::SetEditText(int id, const QString& text) {
  if (QLineEdit* edit = Edit(id)) edit->setText(text);
  // Returns the given text even when there is no such edit, so callers get back what they set.
  return text;
}

void TemplateWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad modifier is ignored so the numeric keypad's Enter counts; any other modifier passes
  // the key on.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  QPushButton* button = Button(MainButtonForFocus());
  // With no main button, a missing one or a disabled one, the key goes to the base handler.
  if (enter && plain && button && button->isEnabled()) {
    button->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TemplateWindow::EndWindow() {
  // Closing the MDI frame closes the sub-window around this widget; without one the widget closes
  // itself.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    frame->close();
  } else {
    close();
  }
}

}  // namespace pavlon
