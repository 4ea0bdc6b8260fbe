#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <QSize>

#include "Control.h"
#include "MenuItem.h"

class QEventLoop;
class QMenuBar;
class QTimer;
class QWidget;
class WindowWidget;

// A window of the application, built from its definition: Layout() applies the window's
// settings, CreateControls() creates its controls by name; then each control's Open and
// the window's Open event follow.
//
// Geometry: Left and Top place the window's client area on the screen; Width and Height are
// those of the content area, where the controls stand (a menu bar shown inside the window
// adds to the window's height but not to Height).
//
// A window lives from Create() until it closes; closing discards it (the object is deleted
// once control is back in the event loop).
//
// Activation follows the application's own windows: the window that takes the focus gets
// Activate, after the one that had it got Deactivate. Dialogs of the framework that are not
// windows (message boxes, the folder chooser, pop-up menus) change nothing about which window
// is active, and the focus returns to it when they close. When the active window closes, the
// next open window is activated (and gets Activate). Another application taking the focus
// deactivates the active window; coming back activates the window that takes the focus.
class Window {
public:
    enum class Frame { Document, MovableModal, Sheet };
    enum class Placement { Default, CentredOnParentScreen };

    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The one open instance of a window class, created (and built) on first use.
    template <class W>
    static W& SingleInstance();

    // Builds the window: Layout, CreateControls, the controls' Open, AddMenuHandlers, Open.
    void Create();

    // Settings.
    Frame GetFrame() const { return frame_; }
    void SetFrame(Frame frame);
    std::string Title() const;
    void SetTitle(const std::string& title);
    void SetCloseBox(bool on);
    void SetMinimizeBox(bool on);
    void SetZoomBox(bool on);
    void SetPlacement(Placement placement) { placement_ = placement; }
    bool Resizable() const { return resizable_; }
    void SetResizable(bool resizable);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);    // held within the width limits
    void SetHeight(int height);  // held within the height limits
    int MinWidth() const { return minWidth_; }
    int MaxWidth() const { return maxWidth_; }
    int MinHeight() const { return minHeight_; }
    int MaxHeight() const { return maxHeight_; }
    void SetMinWidth(int w);
    void SetMaxWidth(int w);
    void SetMinHeight(int h);
    void SetMaxHeight(int h);

    // The menu bar shown with this window (not owned); nullptr: none of its own.
    MenuBar* GetMenuBar() const { return menuBar_; }
    void SetMenuBar(MenuBar* menuBar);
    // The item of that name in the window's menu bar, or nullptr.
    MenuItem* MenuBarItem(const std::string& name) const;

    // Showing and closing.
    // Shows the window, brings it to the front and activates it. While a sheet attached to
    // it, or a modal window, is open, that one stays in front of it and keeps the focus. A
    // sheet shows only once ShowWithin has attached it to its window; until then Show does
    // nothing.
    void Show();
    // Shows the window modally and returns when it has closed.
    void ShowModal();
    // Shows the window as a sheet attached to `parent`.
    void ShowWithin(Window& parent);
    // Asks CancelClose (a refusal keeps the window open and returns false), then raises
    // Close and discards the window. The sheets attached to it are asked first and close
    // with it.
    bool Close();
    bool Visible() const;
    bool IsClosed() const { return closed_; }
    // Redraws the whole window; `immediately` paints it before returning.
    void Refresh(bool immediately = false);

    // Controls, in creation order. `in` names the control to place it in.
    template <class C>
    C& Add(const std::string& name, Bounds bounds = {}, int locks = kLockNone,
           const std::string& in = {});
    // The control of that name and kind; throws std::out_of_range when there is none.
    template <class C>
    C& Control(const std::string& name) const;
    ::Control* FindControl(const std::string& name) const;
    const std::vector<std::unique_ptr<::Control>>& Controls() const { return controls_; }

    // Menu handlers that act while this window is in front; true: handled.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
    bool HandleMenuCommand(const std::string& itemName);

    // Events.
    virtual void Event_Open() {}
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    virtual void Event_Resizing() {}
    virtual void Event_Resized() {}
    // True refuses the close; appQuitting tells whether the application is quitting.
    virtual bool Event_CancelClose(bool /*appQuitting*/) { return false; }
    virtual void Event_Close() {}
    // The key as text: a letter (upper case with Shift), "\r" for Return and Enter, "\x1b"
    // for Escape, otherwise the character typed. True consumes the key.
    virtual bool Event_KeyDown(const std::string& /*key*/) { return false; }
    // A press on the window's background; true consumes it.
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }
    virtual void Event_EnableMenuItems() {}

    // The open windows, front to back.
    static std::vector<Window*> OpenWindows();
    // The active window, or else the frontmost visible one.
    static Window* Front();
    // The window that got Activate last and no Deactivate since; nullptr for none.
    static Window* Active();
    // Closes every window without asking and without Close events, and deletes them.
    static void DiscardAll();

    QWidget* Widget() const;   // the top-level widget
    QWidget* Content() const;  // the content area

    // Test seam: ShowModal calls the responder (which presses a button, say) instead of
    // running a modal loop; a window still open afterwards is closed as by its close box.
    // An empty function restores the real modal loop.
    static void SetModalResponderForTesting(std::function<void(Window&)> responder);

protected:
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}

private:
    friend class Application;
    friend class WindowWidget;
    friend class RectControl;
    friend class DialogScope;
    friend class ActivationHold;
    friend struct Activation;

    ::Control& AddControl(std::unique_ptr<::Control> control, const std::string& name,
                          Bounds bounds, int locks, const std::string& in);
    void SetContentSize(int width, int height);
    // The content size nearest to the one given that the window's limits allow (its designed
    // size when it cannot be resized).
    QSize LimitedContentSize(int width, int height) const;
    void ContentResized(bool byUser);
    void ApplyFlags();
    void ApplySizeLimits();
    // Applies the locks of every control placed (at any depth) in `within`; nullptr: all.
    void FollowContainers(const RectControl* within);
    void UpdateControlsShown();
    void BringToFront();
    void Present();  // shows, raises and activates
    // The open window that keeps this one from the user: an application-modal window, or a
    // sheet attached to this one.
    Window* Blocker() const;
    // Gives the focus to this window, or to its blocker (raised in front of it); returns the
    // window that got it.
    Window* TakeFocus();
    std::vector<Window*> Sheets() const;
    bool CloseWindow(bool appQuitting, bool ask, bool raiseClose);
    bool HandleKey(class QKeyEvent* event);
    // A window without a menu bar of its own (a sheet, a dialog) runs the command of the
    // application's menu bar item whose shortcut the key is, as the window in front: its own
    // menu handlers, then the application's (Quit among them); an item disabled for it does
    // nothing. True when the key is such a shortcut.
    bool RunMenuShortcut(const class QKeyEvent* event);
    int MenuBarHeight() const;
    static void FlushDiscarded();

    std::unique_ptr<WindowWidget> widget_;
    QWidget* content_ = nullptr;
    QMenuBar* qmenuBar_ = nullptr;
    QTimer* resizedTimer_ = nullptr;
    MenuBar* menuBar_ = nullptr;
    std::vector<std::unique_ptr<::Control>> controls_;
    MenuHandlers menuHandlers_;
    std::function<void()> discardHook_;
    QEventLoop* modalLoop_ = nullptr;
    Frame frame_ = Frame::Document;
    Placement placement_ = Placement::Default;
    bool closeBox_ = true, minimizeBox_ = false, zoomBox_ = false;
    bool resizable_ = true;
    bool created_ = false;
    bool closed_ = false;
    bool shownOnce_ = false;
    int laidOutWidth_ = 0, laidOutHeight_ = 0;
    // The size code (or the user) last gave the content area; a window that is not
    // resizable keeps it whatever its limits.
    int designedWidth_ = 0, designedHeight_ = 0;
    int minWidth_ = 0, maxWidth_ = 32000, minHeight_ = 0, maxHeight_ = 32000;
};

// Marks a dialog of the framework that is not a Window (a message box, the folder chooser, a
// pop-up menu) for as long as it is open: meanwhile no window is activated or deactivated,
// and when it closes the focus returns to the window that was active (or, when that one has
// closed, to the next open window, which is activated).
class DialogScope {
public:
    DialogScope();
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

private:
    Window* active_;
};

// Holds back every change of the active window for as long as it lives (while the GUI thread
// waits for a long work, see LongWorkWaiter): focus changes and the activation of the next
// window after a close are recorded, not acted on, and closed windows are not deleted. When
// the last hold ends, the changes are settled: the window that has the focus then becomes the
// active one (or none, when another application has it), the next window is activated when
// the active one closed meanwhile, and the closed windows are deleted once control is back in
// the event loop.
class ActivationHold {
public:
    ActivationHold();
    ~ActivationHold();
    ActivationHold(const ActivationHold&) = delete;
    ActivationHold& operator=(const ActivationHold&) = delete;
};

template <class W>
W& Window::SingleInstance() {
    static W* instance = nullptr;
    if (!instance) {
        instance = new W();
        instance->discardHook_ = [] { instance = nullptr; };
        instance->Create();
    }
    return *instance;
}

template <class C>
C& Window::Add(const std::string& name, Bounds bounds, int locks, const std::string& in) {
    static_assert(std::is_base_of_v<::Control, C>);
    return static_cast<C&>(AddControl(std::make_unique<C>(), name, bounds, locks, in));
}

template <class C>
C& Window::Control(const std::string& name) const {
    if (auto* c = dynamic_cast<C*>(FindControl(name)))
        return *c;
    throw std::out_of_range("no control named " + name + " of that kind");
}
