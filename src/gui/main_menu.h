#pragma once

#include <QObject>
#include <QString>

#include <array>

class QMainWindow;
class QMenu;
class QToolBar;

namespace pavlon {

// One item of the main window's "&File" drop-down; a separator has id 0.
struct MenuItemSpec {
  const char* text;
  int id;
  const char* command;      // the main-window method (or, for HelpAbout, the dialog) it runs
  const char* description;  // the status-line hint, "" for none
  const char* helpContext;  // "" for none
  int toolbarImage;         // index in the stock button strip, 0 for none
  const char* toolTip;
};

inline constexpr MenuItemSpec kSeparator{"", 0, "", "", "", 0, ""};

inline constexpr std::array<MenuItemSpec, 14> kEmptyShellMenuItems = {{
    {"&Open...\tCtrl+O", 32001, "FileOpen", "Open a file", "File_Open", 2, "Open File"},
    kSeparator,
    {"Delete Payment", 8671, "DeletePaymnt", "", "", 121, "Delete"},
    {"Payoff Quote...", 8672, "QuotePayoff", "Quote the amount due on a date", "", 0, "Payoff Quote"},
    {"Bills...", 8681, "BillsRoll", "Every bill with its amount due on a date", "", 124, "Bills"},
    kSeparator,
    {"Set Up", 8673, "SetUpParams", "", "", 7, "Set Up"},
    {"Data Source...", 8674, "DataSource", "Connect to another database", "", 0, "Data Source"},
    kSeparator,
    {"UpLoad to Web", 8675, "UpLoadFile", "UpLoad File to Orvelco", "", 123, "UpLoad to Web"},
    kSeparator,
    {"Start New Year", 8677, "StartNewYear", "", "", 1, "New Year"},
    kSeparator,
    {"E&xit\tAlt+F4", 8679, "FileExit", "End of application", "File_Exit", 3, "Close File"},
}};
inline constexpr MenuItemSpec kAboutItem{"&About...", 8680, "HelpAbout", "About application", "", 120, "About"};

inline constexpr const char* kFileMenuText = "&File";
inline constexpr int kFileMenuId = 8668;
inline constexpr const char* kFileMenuHelpContext = "File";

// Toolbar buttons by menu id, in order; 0 is a gap.
inline constexpr std::array<int, 12> kToolbarButtons = {32001, 0, 8671, 8681, 0, 8673, 0, 8675, 0, 8677, 8679, 8680};

struct AcceleratorSpec {
  const char* keys;
  int id;
};
inline constexpr std::array<AcceleratorSpec, 2> kMainMenuAccelerators = {{{"Ctrl+O", 32001}, {"Alt+F4", 8679}}};

// Builds the main menu (the resource "EmptyShellMenu"), its toolbar and accelerators on a main
// window; choosing an item, its button or its shortcut emits its command name.
class MainMenu : public QObject {
  Q_OBJECT
 public:
  explicit MainMenu(QMainWindow* window);

  [[nodiscard]] QMenu* FileMenu() const { return fileMenu_; }
  [[nodiscard]] QToolBar* ToolBar() const { return toolBar_; }

 signals:
  void CommandChosen(const QString& command);

 private:
  QMenu* fileMenu_;
  QToolBar* toolBar_;
};

}  // namespace pavlon
