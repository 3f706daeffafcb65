/*
 * Builds the About dialog: a bold caption, the version text, then a form giving the program
 * folder, the settings file and the data source, each as a selectable, word-wrapped plain-text
 * label, with an OK button that accepts. The values are read once, in the constructor, so they
 * show what held when the dialog was built.
 */
#include "gui/help_about.h"

#include "base/version.h"
#include "gui/standard_shell_window.h"
#include "session/shell_context.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pavlon {
namespace {

QString DataSourceShown(const ShellContext& context) {
  // Without a live connection a fixed text stands in; otherwise the name goes through
  // ShownDataSource before being shown.
  if (!context.oConn || !context.oConn->IsConnected()) return QStringLiteral("No database");
  return ShownDataSource(context.oConn->DataSourceName());
}

// A value the user may want to copy into a mail: selectable, and wrapped rather than cut.
QLabel* ValueLabel(const QString& objectName, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Plain text, so characters in a path or data source name are never read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The minimum width makes long paths wrap over a few lines rather than into a narrow column.
  label->setMinimumWidth(360);
  return label;
}

}  // namespace

HelpAbout::HelpAbout(const ShellContext& context, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("HelpAbout"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(QString::fromLatin1(kShellCaption), this);
  caption->setObjectName(QStringLiteral("caption"));
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  layout->addWidget(caption);
  auto* version = new QLabel(QString::fromLatin1(VersionText()), this);
  version->setObjectName(QStringLiteral("version"));
  layout->addWidget(version);

  auto* where = new QFormLayout;
  where->addRow(QStringLiteral("Program folder:"),
                ValueLabel(QStringLiteral("programFolder"), QDir::toNativeSeparators(context.Folder().Home()), this));
  where->addRow(
      QStringLiteral("Settings file:"),
      ValueLabel(QStringLiteral("settingsFile"), QDir::toNativeSeparators(context.Folder().SettingsFile()), this));
  where->addRow(QStringLiteral("Data source:"),
                ValueLabel(QStringLiteral("dataSource"), DataSourceShown(context), this));
  layout->addLayout(where);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // Only OK is connected; the button box has no other button.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace pavlon
