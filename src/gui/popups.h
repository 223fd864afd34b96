// popups.h: the message window and the busy window.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QTimer;

// Wraps a message for display: each line (split at line feeds) on its own; tabs expanded to the next multiple of 8
// columns, other white space turned into blanks; words filled greedily into lines of at most width characters,
// breaking at blanks or after a hyphen between letters; overlong words cut; all-blank lines become empty.
QString wrapMessage(const QString& message, int width = 150);

// What a message window needs beside its message: the button row and the window's frame and title bar.
inline constexpr QSize MESSAGE_ROOM(40, 120);

// The parts that every message window shares, in the order they are built: begin sets the window up and gives its
// outer layout; addMessageText adds the wrapped, selectable text (margins left and right, top, bottom), bound to the
// screen; addOkButton makes the "&Ok" button that closes the window; finish keeps the title whole, fixes the size,
// binds Enter and Esc and shows the window over the main window.
namespace message_window {
QVBoxLayout* begin(QWidget* window, const QString& title);
QLabel* addMessageText(QWidget* window, QVBoxLayout* layout, const QString& message, int sides, int top, int bottom);
QPushButton* addOkButton(QWidget* window);
void finish(QWidget* window, QVBoxLayout* layout, QPushButton* ok);
} // namespace message_window

// A plain message with an "Ok" button.
class SimpleMessagePopup : public QWidget
{
    Q_OBJECT
  public:
    SimpleMessagePopup(const QString& title, const QString& message);

    QLabel* lbl_message = nullptr;
    QPushButton* btn_ok = nullptr;
};

// The busy window shown while a background task runs, with a line saying what runs. A dialog of its parent's
// window, so that the window manager keeps it above that window; it holds that window's input: no click or key
// reaches it while the busy window is open, and activating it (a click on its title bar) brings the busy window to
// the front. Its close button, and the parent window's, do nothing until destroy() is called, unless the task can be
// stopped (offerStop): then they ask whether to stop it.
class LoadingPopup : public QWidget
{
    Q_OBJECT
  public:
    LoadingPopup(QWidget* parent, const QString& title, const QString& text = QString());
    ~LoadingPopup() override;
    LoadingPopup(const LoadingPopup&) = delete;
    LoadingPopup& operator=(const LoadingPopup&) = delete;

    // Adds the "Stop" button; it, Esc and closing this window or its parent's window ask StopTaskPopup(title,
    // question); "Yes" runs stop. Asked by closing the parent's window, "Yes" also closes that window once the task
    // has ended (endsProgram()).
    void offerStop(const QString& title, const QString& question, std::function<void()> stop);
    bool canStop() const { return static_cast<bool>(m_stop); }
    // Opens the question (once: a second request shows the open one); closing_parent: asked by the parent's close.
    void askToStop(bool closing_parent = false);
    // The user closed the parent's window and then stopped the task: the window goes when the task has ended.
    bool endsProgram() const { return m_ends_program; }
    bool isClosing() const { return m_closing; }
    // Raises and activates the window, or its stop question when that is open.
    void bringToFront();

    // Shows the next frame of the animation, going back to the first after the last.
    void advanceFrame();
    // Stops the animation and closes the window.
    void destroy();

    int currentFrame() const { return m_frame; }
    int frameCount() const { return static_cast<int>(m_frames.size()); }

    QLabel* lbl_animation = nullptr;
    QLabel* lbl_text = nullptr;
    QPushButton* btn_stop = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> m_stop;
    QString m_stop_title;
    QString m_stop_question;
    QPointer<QWidget> m_question;
    QHBoxLayout* m_text_row = nullptr;
    // Holds the parent window's input; goes first, before this window is taken apart.
    QObject* m_input_guard = nullptr;
    std::vector<QPixmap> m_frames;
    int m_frame = 0;
    bool m_closing = false;
    bool m_ends_program = false;
    bool m_asked_by_parent_close = false;
    QTimer* m_timer = nullptr;
};
