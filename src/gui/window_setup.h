// window_setup.h: what each kind of window is set up with before it shows: title, icon, modality, the title bar's
// buttons, and the keyboard as Windows users expect it (Enter, Esc, F10).
#pragma once

#include <QString>

#include <functional>

class QBoxLayout;
class QMenuBar;
class QPushButton;
class QWidget;

namespace window_setup {

// Title, icon, application-wide modality and deletion on close: what every secondary window needs before show().
void setupSecondaryWindow(QWidget* window, const QString& title);

// setupSecondaryWindow for a message or question: a title bar with the close button only (a message is neither
// minimised nor maximised).
void setupMessageWindow(QWidget* window, const QString& title);
// Makes layout (the window's own, of fixed size) at least as wide as the window's title needs on its title bar, with
// the icon and the close button beside it, so that a short message never cuts the title.
void keepTitleWhole(QWidget* window, QBoxLayout* layout);

// Keyboard use of a window with buttons: Enter presses the focused button (defaultButton when the focus is on none
// of them) and Esc runs onEscape. defaultButton is drawn as the default and takes the focus; every button shows when
// it has the focus.
void setKeyboardButtons(QWidget* window, QPushButton* defaultButton, const std::function<void()>& onEscape);

// Enter (and the keypad's Enter) presses the focused button of window, as Space does, as Windows users expect; for
// windows that are not message windows (those have setKeyboardButtons).
void enterPressesFocusedButton(QWidget* window);
// F10 opens the first menu of bar, as on Windows.
void openMenuBarOnF10(QWidget* window, QMenuBar* bar);

} // namespace window_setup
