// editor_textbox.cpp: the configurations editor's self-sizing text boxes and their sizing rules.
#include "editor_textbox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

std::optional<QString> boxValue(const std::optional<std::string>& value)
{
    if (!value) return std::nullopt;
    return QString::fromStdString(*value);
}

int txb_width(int window_width)
{
    // (w - 320) * 0.125 truncated towards zero, in integers.
    return (window_width - 320) / 8;
}

int usableTextboxWidth(int window_width)
{
    return std::max(1, txb_width(window_width));
}

int calculateTextboxHeight(const std::optional<QString>& text, int width)
{
    if (!text) return 1;
    const qsizetype columns = std::max(1, width);
    qsizetype lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text->indexOf(QLatin1Char('\n'), start);
        const qsizetype length = (end < 0 ? text->size() : end) - start;
        lines += length <= columns ? 1 : (length + columns - 1) / columns;
        if (end < 0) break;
        start = end + 1;
    }
    return static_cast<int>(lines - 1);
}

int wheelScrollUnits(int delta)
{
    // Floor division: +60 gives 0, -60 gives -1.
    const int quotient = delta / 120;
    const int floored = (delta % 120 != 0 && delta < 0) ? quotient - 1 : quotient;
    return -floored;
}

namespace {

// Every box uses the fixed-pitch font, given to the class once rather than to each box: setting a font on a widget
// sends font-change events through its viewport and scroll bars, which adds up over a thousand boxes.
const QFont& boxFont()
{
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Where the system's fixed font is not installed, the fallback must still be fixed-pitch: a box is sized and
        // wrapped in characters.
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
        if (!QFontInfo(fixed).fixedPitch()) {
            const QStringList families = QFontDatabase::families();
            const auto found = std::find_if(families.begin(), families.end(),
                                            [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
            if (found != families.end()) fixed.setFamily(*found);
        }
        QApplication::setFont(fixed, "EditorTextBox");
        return fixed;
    }();
    return font;
}

// The pixel size of a box of width characters and lines lines, computed once per font.
struct BoxMetrics
{
    double advance;
    int line_height;
    int chrome_width;
    int chrome_height;
};

const BoxMetrics& boxMetrics(const EditorTextBox* box)
{
    static const BoxMetrics metrics = [box] {
        const QFontMetricsF font_metrics(boxFont());
        const int margin = static_cast<int>(std::ceil(box->document()->documentMargin()));
        const int frame = box->frameWidth();
        // The cursor and rounding of glyph positions need a few pixels beyond the characters themselves.
        const int cursor_room = box->cursorWidth() + 2;
        return BoxMetrics{font_metrics.horizontalAdvance(QLatin1Char('0')),
                          static_cast<int>(std::ceil(font_metrics.lineSpacing())), 2 * (margin + frame) + cursor_room,
                          2 * (margin + frame) + 2};
    }();
    return metrics;
}

// The class font must be known before the first box is built, when the box takes its font.
QWidget* withBoxFont(QWidget* parent)
{
    boxFont();
    return parent;
}

} // namespace

EditorTextBox::EditorTextBox(const std::optional<QString>& value, QWidget* parent) : QPlainTextEdit(withBoxFont(parent))
{
    if (font() != boxFont()) setFont(boxFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A frame of two pixels that event() draws: room for the focus band.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    if (value) setPlainText(*value);
}

void EditorTextBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        insertPlainText(QStringLiteral("\t"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool EditorTextBox::event(QEvent* event)
{
    if (event->type() != QEvent::Paint) return QPlainTextEdit::event(event);
    // Filled bands rather than the style's lines: at a scale factor such as 1.25 a one-pixel line can fall between the
    // screen's pixels and leave a side without its border, while a band always covers at least one pixel.
    QPainter painter(this);
    const QRectF all(rect());
    const QPalette& colours = palette();
    if (hasFocus()) {
        painter.fillRect(all, colours.color(QPalette::Highlight));
        return true;
    }
    painter.fillRect(all, colours.color(QPalette::Base));
    const QColor line = colours.color(QPalette::Mid);
    painter.fillRect(QRectF(0, 0, all.width(), 1), line);
    painter.fillRect(QRectF(0, all.height() - 1, all.width(), 1), line);
    painter.fillRect(QRectF(0, 0, 1, all.height()), line);
    painter.fillRect(QRectF(all.width() - 1, 0, 1, all.height()), line);
    return true;
}

void EditorTextBox::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    update();
}

void EditorTextBox::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    update();
}

void EditorTextBox::setSizeInCharacters(int width, int lines)
{
    width = std::max(1, width);
    lines = std::max(1, lines);
    if (width == m_width && lines == m_lines) return;
    m_width = width;
    m_lines = lines;
    const BoxMetrics& metrics = boxMetrics(this);
    m_size = QSize(static_cast<int>(std::ceil(metrics.advance * width)) + metrics.chrome_width,
                   metrics.line_height * lines + metrics.chrome_height);
    if (isWindow())
        resize(m_size);
    else
        updateGeometry();
}

void EditorTextBox::replaceText(const QString& text)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

QString EditorTextBox::typedText() const
{
    // toPlainText would turn non-breaking spaces into blanks; the raw text keeps every character.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}
