// window_placement.cpp: placing windows over the main window and within their screen.
#include "window_placement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace window_placement {

namespace {

QPointer<QWidget>& registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The window manager's frame around window, as far as it is known: nothing before the window is first shown.
QMargins frameMargins(const QWidget* window)
{
    if (!window) return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

} // namespace

QRect availableScreenArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void setMainWindow(QWidget* window)
{
    registeredMainWindow() = window;
}

QWidget* mainWindow()
{
    return registeredMainWindow();
}

QRect placedOver(const QRect& owner, QSize frameSize, const QRect& available)
{
    QRect placed(QPoint(0, 0), frameSize.boundedTo(available.size()));
    placed.moveCenter(owner.center());
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.x() + available.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.y() + available.height() - placed.height()));
    return placed;
}

void showOverMainWindow(QWidget* window)
{
    QWidget* owner = mainWindow();
    if (owner == window) owner = nullptr;
    if (owner && !window->parentWidget()) {
        // A child window of the main window: the window manager keeps it with the main window and above it.
        window->setParent(owner, window->windowFlags() | Qt::Window);
    } else if (!owner && window->parentWidget()) {
        owner = window->parentWidget()->window();
    }
    if (owner && !owner->isVisible()) owner = nullptr;

    // The size it will show with: a window that takes its content's size takes it when shown, so ask for it now.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();

    const QRect available = availableScreenArea(owner ? owner : window);
    // Before it is shown a window has no frame yet; it will get the same as the main window.
    const QMargins frame = frameMargins(owner);
    const QSize frameSize = window->size().grownBy(frame);
    const QRect placed = placedOver(owner ? owner->frameGeometry() : available, frameSize, available);
    if (placed.size() != frameSize) window->resize(placed.size().shrunkBy(frame));
    window->move(placed.topLeft());
    window->show();
}

QWidget* screenBoundArea(QLabel* label, QWidget* window, QSize room)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(label->objectName() + QStringLiteral("_area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(label);
    const QSize wanted = label->sizeHint();
    const QSize most = (availableScreenArea(window).size() - room).expandedTo(QSize(100, 50));
    QSize size = wanted.boundedTo(most);
    // A scroll bar that has to appear takes room from the other direction.
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    if (size.width() < wanted.width()) size.setHeight(std::min(most.height(), size.height() + bar));
    if (size.height() < wanted.height()) size.setWidth(std::min(most.width(), size.width() + bar));
    area->setFixedSize(size);
    return area;
}

} // namespace window_placement
