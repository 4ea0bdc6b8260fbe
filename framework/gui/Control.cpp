/*
 * Implements what every placed control shares, on top of the toolkit widget that its subclass
 * creates. Attach builds the widget and installs a filter that turns the widget's enter, leave and
 * press events into the MouseEnter, MouseExit and MouseDown callbacks. Geometry is given in window
 * coordinates and converted to and from the container widget's coordinates on each get and set.
 * Every geometry setter ends in SetBounds, which places the widget, records its gaps to the
 * container's right and bottom edges, then has the window move contained controls and recompute
 * which controls are shown. FollowContainer uses those recorded gaps with the locks when a
 * container is resized.
 */
#include "Control.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "Window.h"

namespace {

// One flag for all controls; only SetContextualClick changes it.
bool contextualClick = false;

// Routes a control widget's mouse events to its RectControl.
class MouseFilter : public QObject {
public:
    // The filter's parent is the widget, so the toolkit deletes it together with the widget.
    MouseFilter(QWidget* widget, std::function<bool(QObject*, QEvent*)> fn)
        : QObject(widget), fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return fn_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};

}  // namespace

bool IsContextualClick() {
    return contextualClick;
}

// Used by the list box while it handles a press.
void SetContextualClick(bool on) {
    contextualClick = on;
}

Control::~Control() = default;

void RectControl::Attach(QWidget* parent) {
    // Attach must run before any other member here, since they all dereference widget_.
    widget_ = CreateWidget(parent);
    widget_->installEventFilter(
        new MouseFilter(widget_, [this](QObject* w, QEvent* e) { return FilterEvent(w, e); }));
}

// Returning true keeps the event from reaching the widget; only MouseDown can do that, which is
// how a press is consumed before a button sees it.
bool RectControl::FilterEvent(QObject* watched, QEvent* event) {
    if (watched != widget_)
        return false;
    switch (event->type()) {
        case QEvent::Enter:
            if (MouseEnter)
                MouseEnter();
            break;
        case QEvent::Leave:
            if (MouseExit)
                MouseExit();
            break;
        case QEvent::MouseButtonPress:
            if (MouseDown) {
                // The position is relative to the widget, so a press 3 pixels inside the left edge
                // gives x = 3.
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                return MouseDown(p.x(), p.y());
            }
            break;
        default:
            break;
    }
    return false;
}

QWidget* RectControl::ContainerWidget() const {
    // A control placed in another one is a child of that control's widget; any other is a child of
    // the window's content.
    return container_ ? container_->widget_ : GetWindow().Content();
}

int RectControl::Left() const {
    // mapTo climbs through every container, so a control at 10,10 inside a container at 50,40
    // reports Left 60 and Top 50.
    return widget_->mapTo(GetWindow().Content(), QPoint(0, 0)).x();
}
int RectControl::Top() const {
    return widget_->mapTo(GetWindow().Content(), QPoint(0, 0)).y();
}
int RectControl::Width() const {
    return widget_->width();
}
int RectControl::Height() const {
    return widget_->height();
}

void RectControl::SetLeft(int left) {
    // Each single setter re-sends the whole rectangle, so every change takes the same follow and
    // show path.
    SetBounds({left, Top(), Width(), Height()});
}
void RectControl::SetTop(int top) {
    SetBounds({Left(), top, Width(), Height()});
}
void RectControl::SetWidth(int width) {
    SetBounds({Left(), Top(), width, Height()});
}
void RectControl::SetHeight(int height) {
    SetBounds({Left(), Top(), Width(), height});
}

void RectControl::SetBounds(Bounds b) {
    Place(b);
    // The controls placed in this one follow its new size; any control may now be inside
    // or outside the window.
    GetWindow().FollowContainers(this);
    GetWindow().UpdateControlsShown();
}

void RectControl::Place(Bounds b) {
    // Subtracting the container's window origin turns window into local coordinates: left 60 in a
    // container at 50 gives x 10.
    const QPoint origin = ContainerWidget()->mapTo(GetWindow().Content(), QPoint(0, 0));
    widget_->setGeometry(b.left - origin.x(), b.top - origin.y(), std::max(0, b.width),
                         std::max(0, b.height));
    RecordGaps();
}

void RectControl::SetLocks(int locks) {
    locks_ = locks;
    // The locks keep the distances as they are now, not as they were at placement.
    RecordGaps();
}

void RectControl::RecordGaps() {
    const QWidget* c = ContainerWidget();
    const QRect g = widget_->geometry();
    rightGap_ = c->width() - (g.x() + g.width());
    bottomGap_ = c->height() - (g.y() + g.height());
}

void RectControl::FollowContainer() {
    const QWidget* c = ContainerWidget();
    QRect g = widget_->geometry();
    // Example: container 300 wide, control at x 20, width 100, right gap 180; when the container
    // grows to 400, left and right locks give width 400 - 20 - 180 = 200, a right lock alone moves
    // it to x 120, and otherwise it stays put.
    if ((locks_ & kLockLeft) && (locks_ & kLockRight))
        g.setWidth(std::max(0, c->width() - g.x() - rightGap_));
    else if (locks_ & kLockRight)
        g.moveLeft(c->width() - g.width() - rightGap_);
    if ((locks_ & kLockTop) && (locks_ & kLockBottom))
        g.setHeight(std::max(0, c->height() - g.y() - bottomGap_));
    else if (locks_ & kLockBottom)
        g.moveTop(c->height() - g.height() - bottomGap_);
    widget_->setGeometry(g);
}

bool RectControl::IsParked() const {
    const QRect content(0, 0, GetWindow().Width(), GetWindow().Height());
    // An empty rectangle never intersects, so a control of zero width or height counts as parked.
    return !content.intersects(QRect(Left(), Top(), Width(), Height()));
}

void RectControl::UpdateShown() {
    // visible_ is kept apart from the widget's visibility so that moving a parked control back in
    // restores what Visible says.
    widget_->setVisible(visible_ && !IsParked());
}

void RectControl::SetVisible(bool visible) {
    visible_ = visible;
    UpdateShown();
}

bool RectControl::IsShown() const {
    // isVisibleTo also looks at hidden ancestors up to the content, which is how a hidden
    // container hides this control.
    return widget_->isVisibleTo(GetWindow().Content());
}

bool RectControl::Enabled() const {
    // The control's own setting, whatever its container's.
    return !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void RectControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}

void RectControl::SetHelpTag(const std::string& tag) {
    helpTag_ = tag;
    widget_->setToolTip(QString::fromStdString(tag));
}

void RectControl::SetMouseCursor(Cursor cursor) {
    // Every other cursor falls back to the inherited one.
    if (cursor == Cursor::FingerPointer)
        widget_->setCursor(Qt::PointingHandCursor);
    else
        widget_->unsetCursor();
}

void RectControl::BringToFront() {
    widget_->raise();
}

void RectControl::SetFocus() {
    widget_->setFocus(Qt::OtherFocusReason);
}

bool RectControl::HasFocus() const {
    return widget_->hasFocus();
}

void RectControl::Refresh(bool immediately) {
    // update schedules a paint that the toolkit may merge with others; repaint paints now.
    if (immediately)
        widget_->repaint();
    else
        widget_->update();
}
