#pragma once

#include <QIcon>
#include <QPixmap>

namespace pavlon {

// The program's icon (resource 101) and its splash picture, drawn rather than shipped.
QIcon ApplicationIcon();
QPixmap SplashPicture(const QSize& size);

}  // namespace pavlon
