// widget_style.h: how the wizard's widgets look: sizes in characters, the sunken borders of pages and blocks, plain
// labels and the editor's headings.
#pragma once

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace widget_style {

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

// The configurations editor's heading of a group (size 20, grey) and of a paragraph (size 12, bold, underlined).
QLabel* groupHeading(const QString& text, QWidget* parent);
QLabel* paragraphHeading(const QString& text, QWidget* parent);

} // namespace widget_style
