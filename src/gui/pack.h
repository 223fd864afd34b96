// pack.h: stacking a window's frames one below the other with per-frame margins, hiding and re-showing them.
// A page packs its frames in order; hiding a page un-packs them again; a frame packed to the bottom stays there.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QWidget;

namespace pack {

struct Options
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool fill_x = false;                     // stretch to the width of the window
    Qt::Alignment anchor = Qt::AlignHCenter; // where a frame that keeps its own width sits
    bool at_bottom = false;                  // against the bottom of the window, below everything else
};

// Margins padx left and right, pady above and below.
Options padded(int padx, int pady, bool fill_x = false);

// Shows widget in its parent (the first time: the widget's parent at that moment) after the frames already packed.
void pack(QWidget* widget, const Options& options);
// Hides a packed widget; does nothing for a widget that is not packed (or null).
void packForget(QWidget* widget);
bool isPacked(const QWidget* widget);
// Hides widget and deletes it (later, so that a handler of its own may still be running).
void discard(QWidget* widget);

// What a window shows, to show it again: its packed frames in order, each with the margins it was packed with.
struct Snapshot
{
    QList<QPointer<QWidget>> top;
    QList<QPointer<QWidget>> bottom;
};
Snapshot snapshot(QWidget* master);
// Un-packs whatever master shows now and packs the frames of the snapshot again, as they were. Frames discarded
// since are left out.
void restore(QWidget* master, const Snapshot& snapshot);

// A frame built on an earlier visit goes; its replacement takes the member.
template <class W> W* renew(W*& member, W* fresh)
{
    discard(member);
    member = fresh;
    return fresh;
}

} // namespace pack

// A frame whose children can be placed at a fraction of its size, on top of what its layout shows.
class PlaceFrame : public QFrame
{
    Q_OBJECT
  public:
    using QFrame::QFrame;

    // Places child with its top edge at rely of the frame's height, centred on relx of its width.
    void placeTopCentre(QWidget* child, double relx, double rely);

    // At least as wide as every placed child needs to lie wholly inside the frame where it is placed.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Placement
    {
        QWidget* child;
        double relx;
        double rely;
    };
    void placeAll();
    int placedWidth() const;
    QList<Placement> m_placed;
};
