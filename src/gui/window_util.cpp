// window_util.cpp: conventions shared by every window.
#include "window_util.h"

#include "app_data.h"
#include "popups.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace window_util {

void applyWindowIcon(QWidget* window)
{
    const QString path = QString::fromUtf8(app_data::ICON_FILENAME);
    if (QFile::exists(path)) window->setWindowIcon(QIcon(path));
}

void setGrooved(QFrame* frame)
{
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setLineWidth(1);
}

QFrame* groovedFrame(QWidget* parent, const QString& name)
{
    auto* frame = new QFrame(parent);
    if (!name.isEmpty()) frame->setObjectName(name);
    setGrooved(frame);
    return frame;
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

std::optional<QString> shown(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

void setupSecondaryWindow(QWidget* window, const QString& title)
{
    window->setWindowTitle(title);
    applyWindowIcon(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
}

void setupMessageWindow(QWidget* window, const QString& title)
{
    setupSecondaryWindow(window, title);
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void keepTitleWhole(QWidget* window, QBoxLayout* layout)
{
    // Room for the icon on the left and the close button on the right of a title bar.
    constexpr int TITLE_BAR_ROOM = 100;
    const int title = QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle());
    layout->addSpacerItem(new QSpacerItem(title + TITLE_BAR_ROOM, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

int charsWidth(const QWidget* widget, double n)
{
    return static_cast<int>(std::lround(widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * n));
}

void setButtonWidthChars(QPushButton* button, double n)
{
    const int content = std::max(charsWidth(button, n), button->fontMetrics().horizontalAdvance(button->text()));
    // The style's own minimum button width (80 pixels in some styles) would make every button alike.
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    button->setFixedWidth(content + 2 * (frame + 6));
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

QRect availableScreenArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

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

void setKeyboardButtons(QWidget* window, QPushButton* defaultButton, const std::function<void()>& onEscape)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    defaultButton->setDefault(true);
    defaultButton->setFocus();
    const auto pressFocused = [window, defaultButton] {
        auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
        (focused && focused->window() == window ? focused : defaultButton)->click();
    };
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window);
        QObject::connect(enter, &QShortcut::activated, window, pressFocused);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, onEscape);
}

void showError(const QString& what, const QString& reason)
{
    new SimpleMessagePopup(QStringLiteral("Error"), what + QStringLiteral(" failed:\n") + reason);
}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error occurred");
    }
}

bool runReportingErrors(const QString& what, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        showError(what, exceptionText(std::current_exception()));
        return false;
    }
}

} // namespace window_util
