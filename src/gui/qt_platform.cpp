#include "gui/qt_platform.h"

#include "db/database_connection.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

namespace pavlon {
namespace {

// The program's texts end their lines with line feed then carriage return; a
// label would show each as two line breaks.
QString Shown(const QString& text) {
  QString shown = text;
  return shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Exclamation: break;
  }
  return QMessageBox::Warning;
}

// The data-source prompt: the program's own extract preselected, the DSNs the
// driver manager knows, another database file, or a typed connection string.
std::optional<QString> PromptForDataSource(QWidget* owner, const DataSourceChoices& choices) {
  QDialog dialog(owner);
  dialog.setWindowTitle(QStringLiteral("Select Data Source"));
  auto* layout = new QVBoxLayout(&dialog);
  if (!choices.problem.isEmpty()) {
    auto* problem = new QLabel(choices.problem, &dialog);
    problem->setWordWrap(true);
    layout->addWidget(problem);
  }
  layout->addWidget(new QLabel(QStringLiteral("Data source (DSN name or ODBC connection string):"), &dialog));
  auto* sources = new QComboBox(&dialog);
  sources->setObjectName(QStringLiteral("dataSources"));
  sources->setEditable(true);
  sources->setMinimumWidth(480);
  // Each item shows its source with any password as stars and carries the source itself.
  QStringList offered = choices.sources;
  if (!offered.contains(choices.defaultConnectionString)) offered << choices.defaultConnectionString;
  for (const QString& name : choices.dataSourceNames)
    if (!offered.contains(name)) offered << name;
  for (const QString& source : offered)
    if (!source.isEmpty()) sources->addItem(ShownDataSource(source), source);
  sources->setCurrentIndex(0);
  layout->addWidget(sources);
  if (choices.fileConnectionString) {
    auto* browse = new QPushButton(QStringLiteral("Database File..."), &dialog);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
      const QString file =
          QFileDialog::getOpenFileName(&dialog, QStringLiteral("Select Database File"), choices.extractFolder);
      if (!file.isEmpty()) sources->setCurrentText(choices.fileConnectionString(file));
    });
    layout->addWidget(browse);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || sources->currentText().trimmed().isEmpty()) return std::nullopt;
  // An item chosen as offered gives its source (password and all); a typed one is taken as typed.
  const int chosen = sources->currentIndex();
  if (chosen >= 0 && sources->currentText() == sources->itemText(chosen)) return sources->itemData(chosen).toString();
  return sources->currentText().trimmed();
}

}  // namespace

void QtPlatform::ShowMessage(const QString& caption, const QString& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), caption, Shown(text), QMessageBox::Ok, owner_);
  ExecWithArrow(box);
}

bool QtPlatform::ShowMessageOfferingSilence(const QString& caption, const QString& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), caption, Shown(text), QMessageBox::Ok, owner_);
  QPushButton* silence = box.addButton(QString::fromLatin1(kDontShowMoreText), QMessageBox::RejectRole);
  box.setDefaultButton(QMessageBox::Ok);
  ExecWithArrow(box);
  return box.clickedButton() == silence;
}

void QtPlatform::ShowFixedPitchMessage(const QString& caption, const QString& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), caption, Shown(text), QMessageBox::Ok, owner_);
  // Columns of figures line up only in a font whose characters are all as wide.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ExecWithArrow(box);
}

void QtPlatform::CloseSplash() {
  if (splash_) splash_->close();
}

int QtPlatform::ExecWithArrow(QMessageBox& box) {
  CloseSplash();
  // A box shown during long work (wait pointer up) is answered with the ordinary pointer.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  return answer;
}

bool QtPlatform::AskYesNo(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, Shown(text), QMessageBox::Yes | QMessageBox::No, owner_);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return ExecWithArrow(box) == QMessageBox::Yes;
}

std::optional<QString> QtPlatform::OpenFileName(const QString& title, const QString& filters,
                                                const QString& startFolder, const QString& preselected) {
  CloseSplash();
  QFileDialog dialog(owner_, title, startFolder, filters);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!preselected.isEmpty()) dialog.selectFile(preselected);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  QApplication::restoreOverrideCursor();
  if (!chosen) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPlatform::ChooseDataSource(const DataSourceChoices& choices) {
  CloseSplash();
  return PromptForDataSource(owner_, choices);
}

void QtPlatform::SetWaitPointer(bool waiting) {
  if (waiting) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtPlatform::ShowStatus(const QString& text) {
  if (!owner_) return;
  // A notice may come from a thread that watches a slow statement: only the GUI thread touches
  // the window, so the text goes to it as an event (dropped if the window is gone by then).
  if (QThread::currentThread() != owner_->thread()) {
    QMainWindow* window = owner_;
    QMetaObject::invokeMethod(
        window, [window, text] { window->statusBar()->showMessage(text); }, Qt::QueuedConnection);
    return;
  }
  owner_->statusBar()->showMessage(text);
  // Long work runs on this thread: let the status bar paint now and then, not after every record.
  if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() > 100) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
  }
}

}  // namespace pavlon
