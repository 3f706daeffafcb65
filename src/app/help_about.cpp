/*
 * Builds the About dialog: the shell caption in bold, the version text below it, and an OK button
 * wired to accept so the dialog closes. The layout and widgets are children of the dialog, and
 * their object names let them be looked up by name.
 */
#include "app/help_about.h"

#include "app/standard_shell_window.h"
#include "version.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pavlon {

HelpAbout::HelpAbout(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("HelpAbout"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(QString::fromLatin1(kShellCaption), this);
  caption->setObjectName(QStringLiteral("caption"));
  // The bold font is copied from the label's own, so only its weight changes.
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  layout->addWidget(caption);
  auto* version = new QLabel(QString::fromLatin1(VersionText()), this);
  version->setObjectName(QStringLiteral("version"));
  layout->addWidget(version);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace pavlon
