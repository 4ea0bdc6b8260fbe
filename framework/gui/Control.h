#pragma once

#include <functional>
#include <string>

class QObject;
class QWidget;
class Window;

// Window edges whose distance a control keeps when its container (the window, or the
// control it is placed in) changes size. Top and bottom together: the control grows.
enum Lock : int {
    kLockNone = 0,
    kLockLeft = 1,
    kLockTop = 2,
    kLockRight = 4,
    kLockBottom = 8,
};

// Left, top, width and height in pixels. For controls: window coordinates (from the top-left
// corner of the window's content area), also for controls placed in another control.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Every object a window creates in its definition and finds by name.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Window& GetWindow() const { return *window_; }

    // Raised once the window has created all its controls, in creation order, before the
    // window's own Open event.
    std::function<void()> Open;

protected:
    Control() = default;

private:
    friend class Window;
    // Creates the toolkit objects; `parent` is the window's content or the container.
    virtual void Attach(QWidget* parent) = 0;

    std::string name_;
    Window* window_ = nullptr;
};

// A control with a place in the window.
//
// Geometry getters and setters use window coordinates. A control placed in another one
// moves with it. When the window's size changes, each control keeps its distances to the
// edges of its container that its locks name.
//
// A control whose rectangle lies wholly outside the window's content area is parked: it is
// never shown, whatever Visible says; Visible keeps its value, and the control shows once
// code moves it into the window.
class RectControl : public Control {
public:
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(Bounds bounds);

    int Locks() const { return locks_; }
    void SetLocks(int locks);

    // The control this one is placed in (nullptr: the window).
    RectControl* Container() const { return container_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool IsParked() const;
    // Whether the user can see it while the window is shown: visible, not parked, and its
    // container shown as well.
    bool IsShown() const;

    bool Enabled() const;
    void SetEnabled(bool enabled);

    // The tooltip.
    const std::string& HelpTag() const { return helpTag_; }
    void SetHelpTag(const std::string& tag);

    enum class Cursor { StandardPointer, FingerPointer };
    void SetMouseCursor(Cursor cursor);

    // Draws the control above every control it overlaps (until then, later controls stand
    // above earlier ones); the controls placed in it come along.
    void BringToFront();

    void SetFocus();
    bool HasFocus() const;
    // Redraws the control; `immediately` paints it before returning.
    void Refresh(bool immediately = false);

    QWidget* Widget() const { return widget_; }

    // Mouse events. MouseDown gets the point in control coordinates; returning true
    // consumes the press (a button's Action then does not follow).
    std::function<bool(int x, int y)> MouseDown;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;

protected:
    RectControl() = default;
    virtual QWidget* CreateWidget(QWidget* parent) = 0;

private:
    friend class Window;
    void Attach(QWidget* parent) override;
    void Place(Bounds windowBounds);  // sets the widget from window coordinates
    void RecordGaps();                // distances to the container's right and bottom edges
    void FollowContainer();           // applies the locks after the container's resize
    void UpdateShown();
    QWidget* ContainerWidget() const;
    bool FilterEvent(QObject* watched, class QEvent* event);

    QWidget* widget_ = nullptr;
    RectControl* container_ = nullptr;
    int locks_ = kLockNone;
    bool visible_ = true;
    int rightGap_ = 0;
    int bottomGap_ = 0;
    std::string helpTag_;
};

// True while a contextual click (secondary button, or Control-click on macOS) is being
// handled: a list's Change event can tell the click that changed its selection.
bool IsContextualClick();
