#pragma once

#include <QFont>
#include <QMap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace pavlon {

// A rectangle in dialog units: x, y, width, height.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

enum class ControlKind { FixedText, Edit, PushButton, Picture, Area };

// Control styles, combined with |.
enum ControlStyle : unsigned {
  kPlain = 0,
  kRightAligned = 1u << 0,
  kCentered = 1u << 1,
  kBorder = 1u << 2,
  kTabStop = 1u << 3,
  kAutoHScroll = 1u << 4,
  kDigitsOnly = 1u << 5,
  kReadOnly = 1u << 6,
};

struct FontSpec {
  const char* family = "MS Shell Dlg";
  int points = 8;
  bool bold = false;
};

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::FixedText;
  const char* name = "";  // the control's name in code, e.g. "hIP" or "PushButton1"
  const char* text = "";
  DialogRect rect;
  unsigned style = kPlain;
  const FontSpec* font = nullptr;  // the dialog's font when null
};

// A window declared as data: its box and font, caption and controls, in dialog units.
struct DialogTemplate {
  const char* name = "";
  const char* caption = "";
  DialogRect box;
  FontSpec font;
  std::vector<ControlTemplate> controls;
};

// Maps a template font to the nearest installed font.
QFont ResolveFont(const FontSpec& spec);

// Converts dialog units to pixels from the font's average character width (x / 4) and height (y / 8).
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  [[nodiscard]] QRect ToPixels(const DialogRect& rect) const;
  [[nodiscard]] int Horizontal(int units) const { return (units * baseWidth_ + 2) / 4; }
  [[nodiscard]] int Vertical(int units) const { return (units * baseHeight_ + 4) / 8; }

 private:
  int baseWidth_;
  int baseHeight_;
};

// The largest box a template window takes, in pixels: what a 1024x768 screen holds inside the
// window manager's frame, the shell's menu, toolbar and status bar and a child window's own frame.
// A template drawn larger is cut to it, and its areas (the lists) shrink with it and scroll.
inline constexpr QSize kLargestTemplateBox{992, 600};

// A widget built from a template; its controls are found by id.
class TemplateWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TemplateWindow(const DialogTemplate& dialog, QWidget* parent = nullptr);

  [[nodiscard]] const DialogUnits& Units() const { return units_; }
  // The template's box: what a shell frame around the window sizes itself to.
  [[nodiscard]] QSize sizeHint() const override { return boxSize_; }
  [[nodiscard]] QWidget* Control(int id) const { return controls_.value(id); }
  [[nodiscard]] QLineEdit* Edit(int id) const;
  [[nodiscard]] QPushButton* Button(int id) const;
  [[nodiscard]] QString EditText(int id) const;
  // Sets an edit's text and returns it, as the windows' assign accessors do.
  QString SetEditText(int id, const QString& text);
  // Closes the window, and the shell's frame around it when it has one.
  void EndWindow();
  // The button Enter presses, 0 for none.
  void SetMainButton(int id) { mainButton_ = id; }

 protected:
  // The button Enter presses with the focus where it is now: the main button unless a
  // window makes another one the main one for a part of it.
  [[nodiscard]] virtual int MainButtonForFocus() const { return mainButton_; }
  // Enter that no control took (an edit passes it on) presses the main button.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* Build(const ControlTemplate& control, const QFont& dialogFont);

  DialogUnits units_;
  QSize boxSize_;
  QSize cutOff_;  // how much of the template's box did not fit kLargestTemplateBox
  QMap<int, QWidget*> controls_;
  int mainButton_ = 0;
};

}  // namespace pavlon
