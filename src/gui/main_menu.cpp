/*
 * Builds the shell's File menu and toolbar from static tables: each non-zero MenuItemSpec becomes
 * a QAction carrying its id, command and help context as properties, with status tip, tool tip,
 * icon and shortcut. Triggering an action emits CommandChosen with its command string. The About
 * item is appended after the table entries. The toolbar then adds the very same actions by id, so
 * a menu entry and its toolbar button share one action.
 */
#include "gui/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace pavlon {
namespace {

// Pictures for the stock button strip's indices that the toolbar uses.
QIcon StockButton(int image) {
  // clang-format off
  const QMap<int, QStyle::StandardPixmap> strip = {
      {1, QStyle::SP_FileIcon},          {2, QStyle::SP_DialogOpenButton},   {3, QStyle::SP_DialogCloseButton},
      {7, QStyle::SP_FileDialogDetailedView}, {120, QStyle::SP_MessageBoxInformation},
      {121, QStyle::SP_TrashIcon},       {123, QStyle::SP_ArrowUp},
      {124, QStyle::SP_FileDialogListView}};
  // clang-format on
  return QApplication::style()->standardIcon(strip.value(image, QStyle::SP_CustomBase));
}

QKeySequence ShortcutFor(int id) {
  // Linear search of the accelerator table; the first entry with the id wins, and none gives an
  // empty sequence, meaning no shortcut.
  for (const AcceleratorSpec& accelerator : kMainMenuAccelerators)
    if (accelerator.id == id) return QKeySequence(QString::fromLatin1(accelerator.keys));
  return {};
}

}  // namespace

MainMenu::MainMenu(QMainWindow* window) : QObject(window) {
  setObjectName(QStringLiteral("EmptyShellMenu"));
  fileMenu_ = window->menuBar()->addMenu(QString::fromLatin1(kFileMenuText));
  fileMenu_->menuAction()->setProperty("menuId", kFileMenuId);
  fileMenu_->menuAction()->setProperty("helpContext", QString::fromLatin1(kFileMenuHelpContext));

  QMap<int, QAction*> actions;
  auto addItem = [&](const MenuItemSpec& item) {
    // An id of 0 marks a separator and creates no action.
    if (item.id == 0) {
      fileMenu_->addSeparator();
      return;
    }
    QAction* action = fileMenu_->addAction(QString::fromLatin1(item.text));
    action->setProperty("menuId", item.id);
    action->setProperty("command", QString::fromLatin1(item.command));
    action->setProperty("helpContext", QString::fromLatin1(item.helpContext));
    action->setStatusTip(QString::fromLatin1(item.description));
    action->setToolTip(QString::fromLatin1(item.toolTip));
    action->setIcon(StockButton(item.toolbarImage));
    // The icon is set for the toolbar button only and hidden in the menu.
    action->setIconVisibleInMenu(false);
    action->setShortcut(ShortcutFor(item.id));
    // Application-wide, so the shortcut works while the focus is inside a child window.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The command is copied into the lambda, so the slot does not depend on the spec after
    // construction.
    const QString command = QString::fromLatin1(item.command);
    connect(action, &QAction::triggered, this, [this, command] { emit CommandChosen(command); });
    actions.insert(item.id, action);
  };
  for (const MenuItemSpec& item : kEmptyShellMenuItems) addItem(item);
  // Goes through the same builder, so About gets a menu entry and an id the toolbar can use like
  // the others.
  addItem(kAboutItem);

  toolBar_ = window->addToolBar(QStringLiteral("EmptyShellMenu"));
  toolBar_->setObjectName(QStringLiteral("EmptyShellMenuToolBar"));
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // In the toolbar list, 0 again means a separator; every other id is looked up among the actions
  // the menu loop stored.
  for (int id : kToolbarButtons) {
    if (id == 0) {
      toolBar_->addSeparator();
    } else {
      toolBar_->addAction(actions.value(id));
    }
  }
}

}  // namespace pavlon
