// pack.cpp: stacking a window's frames one below the other.
#include "pack.h"

#include <QBoxLayout>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pack {
namespace {

// Stacks frames by wrapping each one in a slot, a plain widget whose layout margins and alignment
// hold the packing options. Dynamic properties link a widget to its slot and a master to its two
// stacks, so no separate table is kept. Packing, hiding, snapshots and restoring all move or hide
// slots, and a slot outlives being un-packed. PlaceFrame works apart from this and sets its
// children's geometry by fractions of its own size.
const char* const SLOT_PROPERTY = "tarvik_pack_slot";
const char* const TOP_PROPERTY = "tarvik_pack_top";
const char* const BOTTOM_PROPERTY = "tarvik_pack_bottom";
const char* const DISCARDED_PROPERTY = "tarvik_pack_discarded";

QWidget* slotOf(const QWidget* widget)
{
    return widget ? qobject_cast<QWidget*>(widget->property(SLOT_PROPERTY).value<QObject*>()) : nullptr;
}

// The master's two stacks: packed-to-top frames, a stretch, packed-to-bottom frames.
QBoxLayout* stack(QWidget* master, bool bottom)
{
    // Built on first use, even by a mere snapshot. The master must not have another layout by
    // then, because Qt installs only one per widget.
    if (!master->property(TOP_PROPERTY).isValid()) {
        auto* outer = new QVBoxLayout(master);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* top = new QVBoxLayout;
        top->setSpacing(0);
        auto* low = new QVBoxLayout;
        low->setSpacing(0);
        outer->addLayout(top);
        // Takes up the spare height, which keeps the two stacks at opposite ends.
        outer->addStretch(1);
        outer->addLayout(low);
        master->setProperty(TOP_PROPERTY, QVariant::fromValue<QObject*>(top));
        master->setProperty(BOTTOM_PROPERTY, QVariant::fromValue<QObject*>(low));
    }
    return qobject_cast<QBoxLayout*>(master->property(bottom ? BOTTOM_PROPERTY : TOP_PROPERTY).value<QObject*>());
}

void takeOut(QWidget* slot)
{
    QWidget* master = slot->parentWidget();
    for (const bool bottom : {false, true}) {
        QBoxLayout* layout = stack(master, bottom);
        const int index = layout->indexOf(slot);
        // Deletes only the layout item; the slot widget stays a child of the master.
        if (index >= 0) delete layout->takeAt(index);
    }
}

} // namespace

Options padded(int padx, int pady, bool fill_x)
{
    Options options;
    options.left = options.right = padx;
    options.top = options.bottom = pady;
    options.fill_x = fill_x;
    return options;
}

void pack(QWidget* widget, const Options& options)
{
    QWidget* slot = slotOf(widget);
    if (!slot) {
        // Adding the widget to the slot's layout reparents it, so only the first call can find the
        // master through the widget; later ones use the slot's parent.
        slot = new QWidget(widget->parentWidget());
        slot->setObjectName(widget->objectName() + QStringLiteral("_slot"));
        auto* layout = new QHBoxLayout(slot);
        layout->setSpacing(0);
        layout->addWidget(widget);
        widget->setProperty(SLOT_PROPERTY, QVariant::fromValue<QObject*>(slot));
    } else {
        // Packing again moves the frame to the end of its order, with the new options.
        takeOut(slot);
    }
    auto* layout = static_cast<QHBoxLayout*>(slot->layout());
    layout->setContentsMargins(options.left, options.top, options.right, options.bottom);
    // An empty alignment lets the widget fill the slot.
    layout->setAlignment(widget, options.fill_x ? Qt::Alignment() : (options.anchor | Qt::AlignVCenter));

    QBoxLayout* target = stack(slot->parentWidget(), options.at_bottom);
    if (options.at_bottom) {
        // The frame packed to the bottom first stays lowest; later ones go above it.
        target->insertWidget(0, slot);
    } else {
        target->addWidget(slot);
    }
    widget->show();
    slot->show();
}

void packForget(QWidget* widget)
{
    QWidget* slot = slotOf(widget);
    if (!slot) return;
    takeOut(slot);
    slot->hide();
}

bool isPacked(const QWidget* widget)
{
    const QWidget* slot = slotOf(widget);
    // Tests the slot's own hidden flag, so a packed frame counts even while its window is not
    // shown.
    return slot && !slot->isHidden();
}

void discard(QWidget* widget)
{
    if (!widget) return;
    if (QWidget* slot = slotOf(widget)) {
        takeOut(slot);
        slot->hide();
        // Deletion waits for the event loop, so a snapshot's pointer is not null yet; the mark
        // makes restore() skip the slot meanwhile. The widget dies with its slot.
        slot->setProperty(DISCARDED_PROPERTY, true);
        slot->deleteLater();
    } else {
        widget->hide();
        widget->deleteLater();
    }
}

Snapshot snapshot(QWidget* master)
{
    Snapshot shown;
    for (const bool bottom : {false, true}) {
        QBoxLayout* layout = stack(master, bottom);
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* slot = layout->itemAt(i)->widget()) (bottom ? shown.bottom : shown.top).append(slot);
        }
    }
    return shown;
}

void restore(QWidget* master, const Snapshot& snapshot)
{
    for (const bool bottom : {false, true}) {
        QBoxLayout* layout = stack(master, bottom);
        // Frames packed since the snapshot are hidden, not deleted.
        while (layout->count() > 0) {
            QLayoutItem* item = layout->takeAt(0);
            if (QWidget* slot = item->widget()) slot->hide();
            delete item;
        }
        // The slots keep the margins and alignment they were packed with.
        for (const QPointer<QWidget>& slot : bottom ? snapshot.bottom : snapshot.top) {
            if (!slot || slot->property(DISCARDED_PROPERTY).toBool()) continue;
            // Appends in both stacks, since the snapshot lists slots in layout order; inserting at
            // 0 would reverse the bottom one.
            layout->addWidget(slot);
            slot->show();
        }
    }
}

} // namespace pack

void PlaceFrame::placeTopCentre(QWidget* child, double relx, double rely)
{
    // Keeps a plain pointer: the child must live as long as the frame measures or places it.
    m_placed.append({child, relx, rely});
    child->raise();
    placeAll();
}

namespace {

QSize placedSize(const QWidget* child)
{
    // The maximum is applied last, so it wins over hint and minimum.
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

} // namespace

int PlaceFrame::placedWidth() const
{
    int width = 0;
    for (const Placement& placement : m_placed) {
        // Centred on relx of the width: the half of the child on each side must fit on that side.
        const double half = placedSize(placement.child).width() / 2.0;
        // A child 100 wide at relx 0.25 needs 50 / 0.25 = 200 on the left and 50 / 0.75, about 67,
        // on the right, giving 201 with the spare pixel for rounding. The tests avoid dividing by
        // zero at 0 and 1.
        const double left = placement.relx > 0 ? half / placement.relx : 0;
        const double right = placement.relx < 1 ? half / (1 - placement.relx) : 0;
        width = std::max(width, static_cast<int>(std::ceil(std::max(left, right))) + 1);
    }
    return width;
}

QSize PlaceFrame::sizeHint() const
{
    const QSize own = QFrame::sizeHint();
    return {std::max(own.width(), placedWidth()), own.height()};
}

QSize PlaceFrame::minimumSizeHint() const
{
    const QSize own = QFrame::minimumSizeHint();
    return {std::max(own.width(), placedWidth()), own.height()};
}

void PlaceFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeAll();
}

void PlaceFrame::placeAll()
{
    for (const Placement& placement : m_placed) {
        const QSize size = placedSize(placement.child);
        // In a frame 400 wide, a child 100 wide at relx 0.5 starts at 200 - 50 = 150.
        const int x = static_cast<int>(placement.relx * width()) - size.width() / 2;
        const int y = static_cast<int>(placement.rely * height());
        placement.child->setGeometry(x, y, size.width(), size.height());
    }
}
