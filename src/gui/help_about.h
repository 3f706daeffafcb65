#pragma once

#include <QDialog>

namespace pavlon {

class ShellContext;

// The About box: the product caption and its version, and where this copy
// works: the program folder, the settings file and the data source (its
// password never shown), so a caller on the telephone can be told at once.
class HelpAbout : public QDialog {
  Q_OBJECT
 public:
  HelpAbout(const ShellContext& context, QWidget* owner);
};

}  // namespace pavlon
