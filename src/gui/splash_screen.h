#pragma once

#include "gui/dialog_template.h"

namespace pavlon {

// The start-up picture: shown on top of every window for three seconds.
class SplashScreen : public TemplateWindow {
  Q_OBJECT
 public:
  static constexpr int kLifetimeMs = 3000;
  static constexpr int kPictureId = 100;
  static constexpr int kTextId = 101;

  explicit SplashScreen(QWidget* parent = nullptr);

  // Shows the splash on top, starts its one-shot timer, and lets it paint while the start-up pauses for `pauseMs`.
  void Show(int pauseMs = 1000);

 private slots:
  void Timer();
};

const DialogTemplate& SplashScreenTemplate();

}  // namespace pavlon
