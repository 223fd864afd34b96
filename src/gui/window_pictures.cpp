// window_pictures.cpp: the window icon and the pages' pictures.
#include "window_pictures.h"

#include "app_data.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace window_pictures {

void applyWindowIcon(QWidget* window)
{
    const QString path = QString::fromUtf8(app_data::ICON_FILENAME);
    if (QFile::exists(path)) window->setWindowIcon(QIcon(path));
}

QPixmap loadPicture(const QString& path, int factor, qreal devicePixelRatio)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("The picture \"" + path.toStdString() +
                                 "\" cannot be read: " + reader.errorString().toStdString());
    }
    const int shrink = std::max(1, factor);
    // Shrinking to the size on screen first and letting the screen enlarge it again would blur it; a picture cannot
    // carry more pixels than its source has, so the ratio stops at the factor.
    const qreal ratio = std::clamp(devicePixelRatio, 1.0, static_cast<qreal>(shrink));
    const QSize onScreen(std::max(1, image.width() / shrink), std::max(1, image.height() / shrink));
    const QSize pixels = (QSizeF(onScreen) * ratio).toSize();
    if (pixels != image.size()) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace window_pictures
