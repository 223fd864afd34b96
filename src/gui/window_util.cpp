// window_util.cpp: conventions shared by every window.
#include "window_util.h"

#include "app_data.h"
#include "popups.h"

#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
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

QPixmap loadPicture(const QString& path, int factor)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("The picture \"" + path.toStdString() +
                                 "\" cannot be read: " + reader.errorString().toStdString());
    }
    if (factor > 1) {
        image = image.scaled(std::max(1, image.width() / factor), std::max(1, image.height() / factor),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap::fromImage(image);
}

QRect availableScreenArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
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
