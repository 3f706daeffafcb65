#pragma once

#include <QDialog>

namespace pavlon {

// The About box: the product caption and its version.
class HelpAbout : public QDialog {
  Q_OBJECT
 public:
  explicit HelpAbout(QWidget* owner);
};

}  // namespace pavlon
