// window_util.h: conventions shared by every window: icon, secondary-window set-up, sizes in characters, pictures,
// and the "Error" window for failures that reach a user.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

class QBoxLayout;
class QFrame;
class QLabel;
class QWidget;
class QPushButton;

namespace window_util {

// The icon of every window (images/import_export_icon.ico); a missing file leaves the window without an icon.
void applyWindowIcon(QWidget* window);

// Title, icon, application-wide modality and deletion on close: what every secondary window needs before show().
void setupSecondaryWindow(QWidget* window, const QString& title);

// setupSecondaryWindow for a message or question: a title bar with the close button only (a message is neither
// minimised nor maximised).
void setupMessageWindow(QWidget* window, const QString& title);
// Makes layout (the window's own, of fixed size) at least as wide as the window's title needs on its title bar, with
// the icon and the close button beside it, so that a short message never cuts the title.
void keepTitleWhole(QWidget* window, QBoxLayout* layout);

// The width of n average characters (the width of "0") in the widget's font, in pixels.
int charsWidth(const QWidget* widget, double n);

// Gives a button the width of n characters, or of its text when that is wider, plus the style's padding.
void setButtonWidthChars(QPushButton* button, double n);

// The pages' and blocks' border: a one-pixel sunken box.
void setGrooved(QFrame* frame);
// A new frame with that border.
QFrame* groovedFrame(QWidget* parent, const QString& name = {});

// A label that shows its text as it is (never as rich text).
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name = {});

// A stored value as a text box shows it; absent stays absent.
std::optional<QString> shown(const std::optional<std::string>& text);

// The picture at path shrunk by an integer factor (each side divided by factor), for a screen with the given device
// pixel ratio: shrunk from the source by factor / devicePixelRatio (never enlarged) and marked with that ratio, so
// that it keeps its size on screen and stays sharp at a scale factor above 1. Throws std::runtime_error naming the
// file when it cannot be read.
QPixmap loadPicture(const QString& path, int factor = 1, qreal devicePixelRatio = 1.0);

// The part of the screen that window is on (the primary screen before it has one) that windows may take.
QRect availableScreenArea(const QWidget* window);

// The wizard's main window, over which every secondary window opens; MainApplication registers it. Null when there
// is none (yet or any more).
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Where a window whose frame has frameSize goes: centred over owner (both in screen coordinates), then moved, and
// shrunk when larger, until it lies wholly inside available. Returns the frame's rectangle.
QRect placedOver(const QRect& owner, QSize frameSize, const QRect& available);

// Shows a secondary window as a window of the main window: transient to it (a parentless window becomes its child
// window), centred over it and wholly on the screen it is on. Without a main window, the window's parent window or,
// failing that, the window's screen takes the main window's place.
void showOverMainWindow(QWidget* window);

// Puts a message label into a frameless scroll area of the label's size, but never larger than fits on window's
// screen beside room (the rest of the window and its frame): on a small screen a long message scrolls instead of
// pushing the window and its buttons off the screen.
QWidget* screenBoundArea(QLabel* label, QWidget* window, QSize room);

// Keyboard use of a window with buttons: Enter presses the focused button (defaultButton when the focus is on none
// of them) and Esc runs onEscape. defaultButton is drawn as the default and takes the focus; every button shows when
// it has the focus.
void setKeyboardButtons(QWidget* window, QPushButton* defaultButton, const std::function<void()>& onEscape);

// Opens SimpleMessagePopup("Error", "<what> failed:\n<reason>").
void showError(const QString& what, const QString& reason);

// Runs action; any exception it raises is shown with showError(what, its message). True when it ran through.
bool runReportingErrors(const QString& what, const std::function<void()>& action);

// The message of an exception caught with catch (...), for showing to the user.
QString exceptionText(const std::exception_ptr& error);

} // namespace window_util
