// popups.cpp: the message window and the busy window.
#include "popups.h"

#include "app_data.h"
#include "stop_task_popup.h"
#include "window_placement.h"
#include "window_setup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

// Tabs to blanks at the next multiple of 8 columns (a carriage return starts the count anew), then every other
// kind of white space to a blank.
std::u32string mungeWhitespace(const std::u32string& line)
{
    std::u32string out;
    std::size_t column = 0;
    for (const char32_t c : line) {
        if (c == U'\t') {
            const std::size_t blanks = 8 - column % 8;
            out.append(blanks, U' ');
            column += blanks;
        } else if (c == U'\r') {
            out += U' ';
            column = 0;
        } else {
            out += (c == U'\v' || c == U'\f') ? U' ' : c;
            ++column;
        }
    }
    return out;
}

// Runs of blanks and words; a word is split after every hyphen that follows two letters and precedes a letter.
std::vector<std::u32string> splitChunks(const std::u32string& text)
{
    std::vector<std::u32string> chunks;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        if (text[i] == U' ') {
            while (j < text.size() && text[j] == U' ')
                ++j;
        } else {
            while (j < text.size() && text[j] != U' ') {
                ++j;
                const std::size_t hyphen = j - 1;
                if (text[hyphen] == U'-' && hyphen >= i + 2 && isLetter(text[hyphen - 1]) &&
                    isLetter(text[hyphen - 2]) && j < text.size() && isLetter(text[j])) {
                    break;
                }
            }
        }
        chunks.push_back(text.substr(i, j - i));
        i = j;
    }
    return chunks;
}

bool isBlank(const std::u32string& chunk)
{
    return chunk.find_first_not_of(U' ') == std::u32string::npos;
}

// The pieces of one output line and the columns they take.
struct LinePieces
{
    std::vector<std::u32string> pieces;
    std::size_t length = 0;
};

// Takes the chunks from next on, as many as fit in width.
void takeFittingChunks(const std::vector<std::u32string>& chunks, std::size_t& next, std::size_t width,
                       LinePieces& line)
{
    while (next < chunks.size() && line.length + chunks[next].size() <= width) {
        line.length += chunks[next].size();
        line.pieces.push_back(chunks[next++]);
    }
}

// Where an overlong word is cut to fill room columns: after its last hyphen within them, unless nothing but hyphens
// comes before that hyphen.
std::size_t overlongWordCut(const std::u32string& word, std::size_t room)
{
    const std::size_t hyphen = word.rfind(U'-', room - 1);
    if (hyphen != std::u32string::npos && hyphen > 0 &&
        word.substr(0, hyphen).find_first_not_of(U'-') != std::u32string::npos) {
        return hyphen + 1;
    }
    return room;
}

// An overlong word fills the rest of the line (after its last hyphen there, if any) and goes on below.
void takeOverlongHead(std::u32string& word, std::size_t width, LinePieces& line)
{
    const std::size_t room = width - line.length;
    if (room == 0) return;
    const std::size_t end = overlongWordCut(word, room);
    line.pieces.push_back(word.substr(0, end));
    line.length += end;
    word.erase(0, end);
}

std::u32string join(const std::vector<std::u32string>& parts, std::u32string_view separator)
{
    std::u32string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += separator;
        out += parts[k];
    }
    return out;
}

std::u32string wrapLine(const std::u32string& line, std::size_t width)
{
    std::vector<std::u32string> chunks = splitChunks(mungeWhitespace(line));
    std::size_t next = 0;
    std::vector<std::u32string> lines;
    while (next < chunks.size()) {
        // Blanks that would start a continuation line are dropped; those at the start of the text stay.
        if (!lines.empty() && isBlank(chunks[next])) {
            ++next;
            continue;
        }
        LinePieces current;
        takeFittingChunks(chunks, next, width, current);
        if (next < chunks.size() && chunks[next].size() > width) takeOverlongHead(chunks[next], width, current);
        if (!current.pieces.empty() && isBlank(current.pieces.back())) current.pieces.pop_back();
        if (!current.pieces.empty()) {
            lines.push_back(join(current.pieces, U""));
        } else if (next >= chunks.size()) {
            break;
        }
    }
    return join(lines, U"\n");
}

// Keeps every click and key from a window while a busy window is open over it, as a modal window would, but lets
// the window's close button through to the busy window, which may ask whether to stop its task. (A window blocked by
// a modal window never hears of its close button: the program could not be left while PowerShell hung.)
class BusyInputGuard : public QObject
{
  public:
    BusyInputGuard(LoadingPopup* busy, QWidget* guarded) : QObject(busy), m_busy(busy), m_guarded(guarded)
    {
        qApp->installEventFilter(this);
    }
    ~BusyInputGuard() override { qApp->removeEventFilter(this); }
    BusyInputGuard(const BusyInputGuard&) = delete;
    BusyInputGuard& operator=(const BusyInputGuard&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_guarded || m_busy->isClosing() || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_guarded)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (watched != m_guarded) return false;
            event->ignore();
            if (m_busy->canStop()) m_busy->askToStop(true);
            return true;
        case QEvent::WindowActivate:
            // A click on the window's title bar or into it activates it: the busy window comes back to the front
            // instead of staying behind a window that takes no input.
            if (watched == m_guarded) bringBusyForward();
            return false;
        case QEvent::ShortcutOverride:
            // Taken, so that no shortcut of the window fires; the key itself is then dropped below.
            event->accept();
            return true;
        case QEvent::MouseButtonPress:
            bringBusyForward();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

  private:
    // After the window system has finished activating the guarded window.
    void bringBusyForward()
    {
        QTimer::singleShot(0, m_busy, [busy = m_busy] { busy->bringToFront(); });
    }

    LoadingPopup* m_busy;
    QPointer<QWidget> m_guarded;
};

} // namespace

QString wrapMessage(const QString& message, int width)
{
    const std::u32string text = message.toStdU32String();
    std::u32string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(U'\n', start);
        out += wrapLine(text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start),
                        static_cast<std::size_t>(width));
        if (end == std::u32string::npos) break;
        out += U'\n';
        start = end + 1;
    }
    return QString::fromStdU32String(out);
}

namespace message_window {

QVBoxLayout* begin(QWidget* window, const QString& title)
{
    window_setup::setupMessageWindow(window, title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QLabel* addMessageText(QWidget* window, QVBoxLayout* layout, const QString& message, int sides, int top, int bottom)
{
    // Wrapped: a text that names every parameter on one line would otherwise make the window wider than any screen.
    auto* label = new QLabel(wrapMessage(message), window);
    label->setObjectName(QStringLiteral("lbl_message"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(sides, top, sides, bottom);
    layout->addWidget(window_placement::screenBoundArea(label, window, MESSAGE_ROOM));
    return label;
}

QPushButton* addOkButton(QWidget* window)
{
    auto* button = new QPushButton(QStringLiteral("&Ok"), window);
    button->setObjectName(QStringLiteral("btn_ok"));
    QObject::connect(button, &QPushButton::clicked, window, &QWidget::close);
    return button;
}

void finish(QWidget* window, QVBoxLayout* layout, QPushButton* ok)
{
    window_setup::keepTitleWhole(window, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window_setup::setKeyboardButtons(window, ok, [window] { window->close(); });
    window_placement::showOverMainWindow(window);
}

} // namespace message_window

SimpleMessagePopup::SimpleMessagePopup(const QString& title, const QString& message)
{
    setObjectName(QStringLiteral("SimpleMessagePopup"));
    QVBoxLayout* layout = message_window::begin(this, title);
    lbl_message = message_window::addMessageText(this, layout, message, 25, 10, 10);
    btn_ok = message_window::addOkButton(this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->addWidget(btn_ok, 0, Qt::AlignHCenter);
    layout->addLayout(buttonRow);
    message_window::finish(this, layout, btn_ok);
}

LoadingPopup::LoadingPopup(QWidget* parent, const QString& title, const QString& text) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LoadingPopup"));
    window_setup::setupMessageWindow(this, title);
    // A dialog of the main window: window managers keep it above that window (Windows as an owned window), where a
    // window of its own could be put behind it by a click on the main window's title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The guard below holds the input instead of modality, which would hide the main window's close button from us.
    setWindowModality(Qt::NonModal);
    setFixedSize(370, 170);

    const QString path = QString::fromUtf8(app_data::LOADING_ANIMATION_FILENAME);
    QImageReader reader(path);
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        m_frames.push_back(QPixmap::fromImage(image));
        if (!reader.canRead()) break;
    }
    if (m_frames.empty()) {
        throw std::runtime_error("The picture \"" + path.toStdString() +
                                 "\" cannot be read: " + reader.errorString().toStdString());
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    outer->addWidget(border);
    auto* inner = new QVBoxLayout(border);
    inner->setContentsMargins(10, 8, 10, 8);
    inner->setSpacing(4);
    lbl_animation = new QLabel(border);
    lbl_animation->setObjectName(QStringLiteral("lbl_animation"));
    inner->addWidget(lbl_animation, 0, Qt::AlignHCenter | Qt::AlignTop);
    inner->addStretch();
    // What runs, and for a task that can be stopped the "Stop" button beside it.
    m_text_row = new QHBoxLayout;
    m_text_row->setSpacing(10);
    lbl_text = new QLabel(text, border);
    lbl_text->setObjectName(QStringLiteral("lbl_text"));
    lbl_text->setTextFormat(Qt::PlainText);
    m_text_row->addWidget(lbl_text, 1, Qt::AlignHCenter | Qt::AlignVCenter);
    inner->addLayout(m_text_row);

    // The first frame is replaced before anything is drawn, so the window opens on the file's second frame.
    lbl_animation->setPixmap(m_frames[0]);
    advanceFrame();
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &LoadingPopup::advanceFrame);
    m_timer->start();
    if (parent) m_input_guard = new BusyInputGuard(this, parent->window());
}

LoadingPopup::~LoadingPopup()
{
    delete m_input_guard;
}

void LoadingPopup::offerStop(const QString& title, const QString& question, std::function<void()> stop)
{
    m_stop_title = title;
    m_stop_question = question;
    m_stop = std::move(stop);
    if (btn_stop) return;
    btn_stop = new QPushButton(QStringLiteral("&Stop"), lbl_text->parentWidget());
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_stop->setAutoDefault(false);
    m_text_row->addWidget(btn_stop, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(btn_stop, &QPushButton::clicked, this, [this] { askToStop(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("sc_stop"));
    connect(escape, &QShortcut::activated, this, [this] { askToStop(); });
}

void LoadingPopup::askToStop(bool closing_parent)
{
    if (!m_stop || m_closing) return;
    // The latest way of asking counts: "Yes" after closing the main window ends the program too.
    m_asked_by_parent_close = closing_parent;
    if (m_question && m_question->isVisible()) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    const QPointer<LoadingPopup> self(this);
    m_question = new StopTaskPopup(m_stop_title, m_stop_question, [self] {
        if (!self || self->m_closing) return;
        self->m_ends_program = self->m_asked_by_parent_close;
        self->m_stop();
    });
}

void LoadingPopup::bringToFront()
{
    if (m_closing) return;
    QWidget* front = (m_question && m_question->isVisible()) ? m_question.data() : this;
    front->raise();
    front->activateWindow();
}

void LoadingPopup::advanceFrame()
{
    m_frame = (m_frame + 1) % static_cast<int>(m_frames.size());
    lbl_animation->setPixmap(m_frames[static_cast<std::size_t>(m_frame)]);
}

void LoadingPopup::destroy()
{
    m_timer->stop();
    m_closing = true;
    // The question has nothing left to stop.
    if (m_question) m_question->close();
    close();
}

void LoadingPopup::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    event->ignore();
    askToStop();
}
