// editor_textbox.h: the configurations editor's self-sizing text boxes and the pure rules that size them and turn
// mouse-wheel turns into scrolling.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <optional>
#include <string>

// A stored value as a text box shows it; absent stays absent.
std::optional<QString> boxValue(const std::optional<std::string>& value);

// The width, in characters, of every text box of the editor: (window width - 320) / 8, truncated towards zero.
// A window narrower than 328 pixels gives zero or less; see usableTextboxWidth.
int txb_width(int window_width);

// The width the boxes are actually given: txb_width, but at least one character, so that a very narrow window (or
// one that has no real size yet) shows one-character boxes instead of failing on a division by zero.
int usableTextboxWidth(int window_width);

// The number of display lines of text minus one, at width characters per line (width below 1 counts as 1). An
// absent text gives 1. Otherwise every piece between line feeds adds 1 when it is at most width characters long,
// else its length divided by width, rounded up. A stored value (no trailing line feed) needs this plus 1 lines; a
// box's content (which ends with the box's own line feed, see EditorTextBox::content) needs exactly this.
int calculateTextboxHeight(const std::optional<QString>& text, int width);

// How many scroll units a wheel turn of delta (120 per notch, positive away from the user) moves the content:
// -(delta / 120), the division rounding towards minus infinity. Negative means up.
int wheelScrollUnits(int delta);

// A multi-line text box with undo, sized in characters and lines of a fixed-pitch font, with a border that marks it
// while it has the focus. Text wraps at any
// character, so that a line of exactly `width` characters fills one display line, as the height rule counts.
// Tab and Shift+Tab move to the next and previous box; Ctrl+Tab types a tab character (values may hold tabs).
class EditorTextBox : public QPlainTextEdit
{
    Q_OBJECT
  public:
    // Filled with value when there is one.
    EditorTextBox(const std::optional<QString>& value, QWidget* parent = nullptr);

    // Fixes the box to width characters and lines lines (each at least 1). The layout gives the box that size on
    // its next pass (a fixed size policy around the size hint), so a resize of many boxes costs one pass.
    void setSizeInCharacters(int width, int lines);
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }
    int widthInCharacters() const { return m_width; }
    int heightInLines() const { return m_lines; }

    // Replaces the whole text as one step that Ctrl+Z can undo.
    void replaceText(const QString& text);

    // What the user sees and typed, exactly (no character replaced); line breaks as "\n".
    QString typedText() const;
    // typedText followed by the box's own trailing line feed, as the height rule counts it.
    QString content() const { return typedText() + QLatin1Char('\n'); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Draws the border: a thin grey line round a white margin, or, while the box has the keyboard focus, a band in
    // the highlight colour, so that the focused box is seen at once.
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    int m_width = 0;
    int m_lines = 0;
    QSize m_size;
};
