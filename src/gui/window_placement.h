// window_placement.h: where windows open: over the main window, wholly on its screen, and content that would not fit
// the screen scrolls instead.
#pragma once

#include <QRect>
#include <QSize>

class QLabel;
class QWidget;

namespace window_placement {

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

} // namespace window_placement
