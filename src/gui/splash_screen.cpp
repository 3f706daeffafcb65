/*
 * Builds the splash from a template of one picture and one caption, then makes it a frameless
 * window on top of the others that deletes itself once closed, with the artwork scaled to the
 * picture control's size. Show centres it on the primary screen, arms a one-shot timer that closes
 * it after kLifetimeMs, and then runs a local event loop for pauseMs, so start-up waits while
 * paint events are still handled.
 */
#include "gui/splash_screen.h"

#include "gui/artwork.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace pavlon {

const DialogTemplate& SplashScreenTemplate() {
  static const FontSpec kTextFont{"MS Sans Serif", 10, true};
  static const DialogTemplate kTemplate{"SplashScreen",
                                        "",
                                        {0, 0, 399, 307},
                                        {},
                                        {
                                            {100, ControlKind::Picture, "SPLASH_ORVEL", "", {4, 0, 392, 288}},
                                            {101,
                                             ControlKind::FixedText,
                                             "FixedText1",
                                             "Orvel co., Inc. Application",
                                             {0, 291, 398, 12},
                                             kCentered,
                                             &kTextFont},
                                        }};
  return kTemplate;
}

SplashScreen::SplashScreen(QWidget* parent) : TemplateWindow(SplashScreenTemplate(), parent) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The Timer slot's close() therefore also disposes of the splash; QtPlatform holds it in a
  // QPointer, which reads null afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  // If control 100 is not a QLabel, no picture is set.
  if (auto* picture = qobject_cast<QLabel*>(Control(kPictureId))) {
    picture->setPixmap(SplashPicture(picture->size()));
  }
}

void SplashScreen::Show(int pauseMs) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  // The lifetime counts from here, so the pause is part of it; a pauseMs above kLifetimeMs lets
  // the splash close while the pause is still running.
  QTimer::singleShot(kLifetimeMs, Qt::PreciseTimer, this, &SplashScreen::Timer);
  // The start-up waits while the splash paints; the splash keeps painting meanwhile, as nothing sleeps.
  QEventLoop pause;
  QTimer::singleShot(pauseMs, Qt::PreciseTimer, &pause, &QEventLoop::quit);
  pause.exec();
}

void SplashScreen::Timer() { close(); }

}  // namespace pavlon
