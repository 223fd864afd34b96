// window_pictures.h: the program's icon on every window and the pictures of the pages, sharp at any scale factor.
#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace window_pictures {

// The icon of every window (images/import_export_icon.ico); a missing file leaves the window without an icon.
void applyWindowIcon(QWidget* window);

// The picture at path shrunk by an integer factor (each side divided by factor), for a screen with the given device
// pixel ratio: shrunk from the source by factor / devicePixelRatio (never enlarged) and marked with that ratio, so
// that it keeps its size on screen and stays sharp at a scale factor above 1. Throws std::runtime_error naming the
// file when it cannot be read.
QPixmap loadPicture(const QString& path, int factor = 1, qreal devicePixelRatio = 1.0);

} // namespace window_pictures
