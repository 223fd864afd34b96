// widget_style.cpp: sizes in characters, borders, labels and headings.
#include "widget_style.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace widget_style {

namespace {

// Starts from the label's own font, so the family stays and only size, weight and underline
// change. One flag switches bold and underline together.
QLabel* heading(const QString& text, QWidget* parent, int point_size, bool bold_underlined)
{
    auto* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(bold_underlined);
    font.setUnderline(bold_underlined);
    label->setFont(font);
    return label;
}

} // namespace

// Multiplies before rounding so that fractions of a character count: with a "0" 7 pixels wide, n =
// 2.5 gives 17.5, rounded to 18.
int charsWidth(const QWidget* widget, double n)
{
    return static_cast<int>(std::lround(widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * n));
}

void setButtonWidthChars(QPushButton* button, double n)
{
    const int content = std::max(charsWidth(button, n), button->fontMetrics().horizontalAdvance(button->text()));
    // The style's own minimum button width (80 pixels in some styles) would make every button alike.
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // Six pixels and the style's frame are added on each side: content of 70 with a frame of 2
    // gives 70 + 2 * 8 = 86. The width is fixed, so layouts can't stretch or squeeze the button.
    button->setFixedWidth(content + 2 * (frame + 6));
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
    // QLabel's default format guesses from the text, so a message containing tags could be shown
    // as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* groupHeading(const QString& text, QWidget* parent)
{
    QLabel* label = heading(text, parent, 20, false);
    // This is a copy; the new colour reaches the label only through setPalette. WindowText is the
    // role a label draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(190, 190, 190));
    label->setPalette(palette);
    return label;
}

QLabel* paragraphHeading(const QString& text, QWidget* parent)
{
    return heading(text, parent, 12, true);
}

} // namespace widget_style
