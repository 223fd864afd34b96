// window_setup.cpp: setting up secondary and message windows and their keyboard.
#include "window_setup.h"

#include "window_pictures.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QWidget>

namespace window_setup {

// Prepares a window's title, icon, modality, flags and keys before it is shown. setupMessageWindow
// builds on setupSecondaryWindow, and keepTitleWhole reads the title they set, so it has to come
// after them. Enter is handled in two separate ways: by shortcuts on the window in
// setKeyboardButtons, and by an application-wide event filter in enterPressesFocusedButton. The
// shortcuts and the filter are children of the window and end with it.
void setupSecondaryWindow(QWidget* window, const QString& title)
{
    window->setWindowTitle(title);
    window_pictures::applyWindowIcon(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
}

void setupMessageWindow(QWidget* window, const QString& title)
{
    setupSecondaryWindow(window, title);
    // setWindowFlags replaces the whole set, so Qt::Window is named again; CustomizeWindowHint
    // drops the default title bar buttons.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void keepTitleWhole(QWidget* window, QBoxLayout* layout)
{
    // Room for the icon on the left and the close button on the right of a title bar.
    constexpr int TITLE_BAR_ROOM = 100;
    const int title = QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle());
    // A title 180 pixels wide asks for 280; in a vertical layout the spacer sets a least width and
    // adds no height.
    layout->addSpacerItem(new QSpacerItem(title + TITLE_BAR_ROOM, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

void setKeyboardButtons(QWidget* window, QPushButton* defaultButton, const std::function<void()>& onEscape)
{
    // Finds only buttons that already exist, at whatever depth, so the call belongs after the
    // window is filled.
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

namespace {

class EnterPressesButton : public QObject
{
  public:
    // Installed on the application, the filter sees a key press before the button does.
    explicit EnterPressesButton(QWidget* window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }
    ~EnterPressesButton() override { qApp->removeEventFilter(this); }
    EnterPressesButton(const EnterPressesButton&) = delete;
    EnterPressesButton& operator=(const EnterPressesButton&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || button->window() != m_window) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter passes
        // through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A disabled button is not clicked, but the key is still consumed.
        if (button->isEnabled()) button->click();
        return true;
    }

  private:
    QWidget* m_window;
};

} // namespace

void enterPressesFocusedButton(QWidget* window)
{
    new EnterPressesButton(window);
}

void openMenuBarOnF10(QWidget* window, QMenuBar* bar)
{
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setObjectName(QStringLiteral("sc_menu"));
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
    });
}

} // namespace window_setup
