/*
 * Paints the program's icon and its splash picture with QPainter at run time: a white "P" on a
 * dark blue rounded square, and the name with a subtitle over a dark-to-light blue gradient.
 */
#include "gui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace pavlon {

QIcon ApplicationIcon() {
  QPixmap pixmap(64, 64);
  // The transparent fill lets the corners outside the rounded square show through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1f, 0x4e, 0x79));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(2, 2, 60, 60, 10, 10);
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("Sans Serif"), 30, QFont::Bold));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("P"));
  return QIcon(pixmap);
}

QPixmap SplashPicture(const QSize& size) {
  // An empty size falls back to 392 by 288.
  QPixmap pixmap(size.isEmpty() ? QSize(392, 288) : size);
  QPainter painter(&pixmap);
  QLinearGradient sky(0, 0, 0, pixmap.height());
  sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
  sky.setColorAt(1, QColor(0xd9, 0xe6, 0xf2));
  painter.fillRect(pixmap.rect(), sky);
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("Sans Serif"), 28, QFont::Bold));
  // The title is centred in the upper two-thirds and the subtitle in the rest below a quarter: at
  // 288 high, the first ends at 192 and the second starts at 72.
  painter.drawText(pixmap.rect().adjusted(0, 0, 0, -pixmap.height() / 3), Qt::AlignCenter, QStringLiteral("Pavlon"));
  painter.setFont(QFont(QStringLiteral("Sans Serif"), 11));
  painter.drawText(pixmap.rect().adjusted(0, pixmap.height() / 4, 0, 0), Qt::AlignCenter,
                   QStringLiteral("Tax payments and amounts due"));
  return pixmap;
}

}  // namespace pavlon
