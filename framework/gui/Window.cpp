#include "Window.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "Application.h"
#include "Controls.h"
#include "Keyboard.h"
#include "MenuItem.h"

namespace {

std::vector<Window*>& Registry() {  // open windows, front to back
    static std::vector<Window*> windows;
    return windows;
}

std::vector<Window*>& Discarded() {  // closed, waiting to be deleted
    static std::vector<Window*> windows;
    return windows;
}

std::function<void(Window&)>& ModalResponder() {
    static std::function<void(Window&)> responder;
    return responder;
}

bool IsOpen(const Window* w) {
    const auto& reg = Registry();
    return w && std::find(reg.begin(), reg.end(), w) != reg.end();
}

// The frontmost open window that is shown.
Window* NextShown() {
    for (Window* w : Registry())
        if (w->Visible())
            return w;
    return nullptr;
}

// The content area: the window's background, where its controls stand.
class ContentWidget : public QWidget {
public:
    ContentWidget(QWidget* parent, Window& owner) : QWidget(parent), owner_(owner) {
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        owner_.Event_MouseDown(p.x(), p.y());
    }

private:
    Window& owner_;
};

// The key as the window's KeyDown event sees it.
std::string KeyText(const QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return "\r";
    if (key == Qt::Key_Escape)
        return "\x1b";
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char c = char('a' + (key - Qt::Key_A));
        return std::string(1, (e->modifiers() & Qt::ShiftModifier) ? char(c - 'a' + 'A') : c);
    }
    return e->text().toStdString();
}

}  // namespace

// Which window is active, as the application's own windows decide it (see Window.h).
struct Activation {
    Window* active = nullptr;
    int dialogs = 0;  // dialogs of the framework open (DialogScope)
    int holds = 0;    // ActivationHold objects alive
    // What came while held: a change of the focus, the active window closed.
    bool focusMoved = false;
    bool nextWanted = false;

    static Activation& Get() {
        static Activation state;
        static QPointer<QCoreApplication> connectedTo;
        if (qApp && connectedTo != qApp) {
            connectedTo = qApp;
            QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp,
                             [](QWindow* focus) { Get().FocusChanged(focus); });
        }
        return state;
    }

    // The toolkit moved the focus to `focus` (nullptr: to no window of this application).
    void FocusChanged(QWindow* focus) {
        if (holds > 0) {
            focusMoved = true;  // settled when the hold ends
            return;
        }
        if (dialogs > 0)
            return;  // settled when the dialog closes
        if (!focus) {
            SetActive(nullptr);  // another application is active
            return;
        }
        for (Window* w : Registry())
            if (w->Widget()->windowHandle() == focus) {
                SetActive(w);
                return;
            }
        // A top-level widget of the toolkit's own: the active window stays.
    }

    void SetActive(Window* w) {
        if (active == w)
            return;
        Window* old = active;
        active = w;
        // A closed window (hidden, waiting to be deleted) raises no more events.
        if (IsOpen(old))
            old->Event_Deactivate();
        if (w && active == w) {
            w->BringToFront();
            w->Event_Activate();
        }
    }

    // After the active window closed: unless something took its place meanwhile, the next
    // open window is activated.
    void ActivateNext() {
        if (holds > 0) {
            nextWanted = true;
            return;
        }
        if (active || dialogs > 0)
            return;
        if (Window* next = NextShown())
            SetActive(next->TakeFocus());
    }
};

ActivationHold::ActivationHold() {
    ++Activation::Get().holds;
}

ActivationHold::~ActivationHold() {
    Activation& a = Activation::Get();
    if (--a.holds > 0)
        return;
    if (std::exchange(a.focusMoved, false))
        a.FocusChanged(QGuiApplication::focusWindow());
    if (std::exchange(a.nextWanted, false))
        a.ActivateNext();
    if (!Discarded().empty())
        QMetaObject::invokeMethod(qApp, &Window::FlushDiscarded, Qt::QueuedConnection);
}

DialogScope::DialogScope() : active_(Activation::Get().active) {
    ++Activation::Get().dialogs;
}

DialogScope::~DialogScope() {
    Activation& a = Activation::Get();
    if (--a.dialogs > 0)
        return;
    Window* back = IsOpen(active_) && active_->Visible() ? active_ : NextShown();
    if (!back)
        return;
    a.SetActive(back->TakeFocus());
}

// The top-level widget: holds the menu bar and the content area and turns the toolkit's
// window events into the Window's events.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window& owner) : owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Without a window manager any client may give the window a size outside its limits:
        // the content keeps a size within them, and the window is asked back to it.
        const int bar = owner_.MenuBarHeight();
        const QSize given(width(), height() - bar);
        const QSize limited =
            isWindow() ? owner_.LimitedContentSize(given.width(), given.height()) : given;
        if (owner_.qmenuBar_)
            owner_.qmenuBar_->setGeometry(0, 0, limited.width(), bar);
        owner_.content_->setGeometry(0, bar, limited.width(), limited.height());
        owner_.ContentResized(true);
        if (limited != given)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const QSize size = owner_.LimitedContentSize(owner_.Width(), owner_.Height());
                    owner_.SetContentSize(size.width(), size.height());
                },
                Qt::QueuedConnection);
    }

    void closeEvent(QCloseEvent* e) override {
        if (owner_.IsClosed() || owner_.Close())
            e->accept();
        else
            e->ignore();
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (!owner_.HandleKey(e))
            QWidget::keyPressEvent(e);
    }

private:
    Window& owner_;
};

Window::Window() : widget_(std::make_unique<WindowWidget>(*this)) {
    content_ = new ContentWidget(widget_.get(), *this);
    resizedTimer_ = new QTimer(widget_.get());
    resizedTimer_->setSingleShot(true);
    resizedTimer_->setInterval(150);
    QObject::connect(resizedTimer_, &QTimer::timeout, resizedTimer_, [this] { Event_Resized(); });
    ApplyFlags();
    designedWidth_ = Width();
    designedHeight_ = Height();
    Activation::Get();
}

Window::~Window() {
    auto& reg = Registry();
    reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
    if (Activation::Get().active == this)
        Activation::Get().active = nullptr;
    // A sheet's widget is a child of its window's widget but belongs to the sheet.
    for (QObject* child : widget_->children())
        if (auto* sheet = dynamic_cast<WindowWidget*>(child))
            sheet->setParent(nullptr);
    // The widgets go first, so that no toolkit event reaches a control being deleted.
    widget_.reset();
    controls_.clear();
}

QWidget* Window::Widget() const {
    return widget_.get();
}

QWidget* Window::Content() const {
    return content_;
}

void Window::Create() {
    Registry().push_back(this);
    Layout();
    CreateControls();
    for (auto& c : controls_)
        if (c->Open)
            c->Open();
    AddMenuHandlers();
    created_ = true;
    Event_Open();
}

// ---- settings

void Window::SetFrame(Frame frame) {
    frame_ = frame;
    ApplyFlags();
}

void Window::SetCloseBox(bool on) {
    closeBox_ = on;
    ApplyFlags();
}

void Window::SetMinimizeBox(bool on) {
    minimizeBox_ = on;
    ApplyFlags();
}

void Window::SetZoomBox(bool on) {
    zoomBox_ = on;
    ApplyFlags();
}

void Window::ApplyFlags() {
    Qt::WindowFlags f = frame_ == Frame::Document ? Qt::Window : Qt::Dialog;
    if (frame_ == Frame::Sheet && widget_->parentWidget())
        f = Qt::Sheet;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (closeBox_)
        f |= Qt::WindowCloseButtonHint;
    if (minimizeBox_)
        f |= Qt::WindowMinimizeButtonHint;
    if (zoomBox_ && resizable_)
        f |= Qt::WindowMaximizeButtonHint;
    if (widget_->windowFlags() == f)
        return;
    // New flags hide a shown window.
    const bool shown = widget_->isVisible();
    widget_->setWindowFlags(f);
    if (shown)
        widget_->show();
}

std::string Window::Title() const {
    return widget_->windowTitle().toStdString();
}

void Window::SetTitle(const std::string& title) {
    widget_->setWindowTitle(QString::fromStdString(title));
}

void Window::SetResizable(bool resizable) {
    resizable_ = resizable;
    ApplyFlags();
    ApplySizeLimits();
}

int Window::MenuBarHeight() const {
    if (!qmenuBar_ || qmenuBar_->isNativeMenuBar())
        return 0;
    return qmenuBar_->sizeHint().height();
}

void Window::SetMenuBar(MenuBar* menuBar) {
    menuBar_ = menuBar;
    delete qmenuBar_;
    qmenuBar_ = menuBar ? menuBar->CreateQMenuBar(widget_.get()) : nullptr;
    SetContentSize(Width(), Height());
}

MenuItem* Window::MenuBarItem(const std::string& name) const {
    return menuBar_ ? menuBar_->Lookup(name) : nullptr;
}

// ---- geometry

int Window::Left() const {
    return widget_->geometry().x();
}
int Window::Top() const {
    return widget_->geometry().y();
}
int Window::Width() const {
    return content_->width();
}
int Window::Height() const {
    return content_->height();
}

void Window::SetLeft(int left) {
    QRect g = widget_->geometry();
    g.moveLeft(left);
    widget_->setGeometry(g);
}

void Window::SetTop(int top) {
    QRect g = widget_->geometry();
    g.moveTop(top);
    widget_->setGeometry(g);
}

void Window::SetWidth(int width) {
    designedWidth_ = width;
    SetContentSize(width, resizable_ ? Height() : designedHeight_);
}

void Window::SetHeight(int height) {
    designedHeight_ = height;
    SetContentSize(resizable_ ? Width() : designedWidth_, height);
}

void Window::SetMinWidth(int w) {
    minWidth_ = w;
    ApplySizeLimits();
}
void Window::SetMaxWidth(int w) {
    maxWidth_ = w;
    ApplySizeLimits();
}
void Window::SetMinHeight(int h) {
    minHeight_ = h;
    ApplySizeLimits();
}
void Window::SetMaxHeight(int h) {
    maxHeight_ = h;
    ApplySizeLimits();
}

void Window::ApplySizeLimits() {
    const int bar = MenuBarHeight();
    if (!resizable_) {
        // The limits play no part: the window keeps its designed size.
        SetContentSize(designedWidth_, designedHeight_);
        return;
    }
    widget_->setMinimumSize(minWidth_, minHeight_ + bar);
    widget_->setMaximumSize(std::max(minWidth_, maxWidth_), std::max(minHeight_, maxHeight_) + bar);
    // A size outside new limits comes back within them.
    SetContentSize(Width(), Height());
}

QSize Window::LimitedContentSize(int width, int height) const {
    if (!resizable_)
        return {designedWidth_, designedHeight_};
    return {std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_)),
            std::clamp(height, minHeight_, std::max(minHeight_, maxHeight_))};
}

void Window::SetContentSize(int width, int height) {
    if (resizable_) {
        const QSize limited = LimitedContentSize(width, height);
        width = limited.width();
        height = limited.height();
    }
    const int bar = MenuBarHeight();
    if (!resizable_)
        widget_->setFixedSize(width, height + bar);
    // Only the size: the position stays the platform's until code sets one.
    widget_->resize(width, height + bar);
    // The toolkit delivers resize events only to shown widgets; lay out at once.
    if (qmenuBar_)
        qmenuBar_->setGeometry(0, 0, width, bar);
    content_->setGeometry(0, bar, width, height);
    ContentResized(false);
}

void Window::ContentResized(bool byUser) {
    if (byUser && resizable_) {
        designedWidth_ = Width();
        designedHeight_ = Height();
    }
    const bool changed = Width() != laidOutWidth_ || Height() != laidOutHeight_;
    laidOutWidth_ = Width();
    laidOutHeight_ = Height();
    if (changed)
        FollowContainers(nullptr);
    UpdateControlsShown();
    if (!changed || !created_)
        return;
    if (byUser) {
        Event_Resizing();
        resizedTimer_->start();
    } else {
        Event_Resized();
    }
}

void Window::FollowContainers(const RectControl* within) {
    // Containers come before the controls placed in them, so each control follows a
    // container that has already taken its new size.
    for (auto& c : controls_) {
        auto* rc = dynamic_cast<RectControl*>(c.get());
        if (!rc)
            continue;
        const RectControl* up = rc->Container();
        while (within && up && up != within) up = up->Container();
        if (!within || up)
            rc->FollowContainer();
    }
}

void Window::UpdateControlsShown() {
    for (auto& c : controls_)
        if (auto* rc = dynamic_cast<RectControl*>(c.get()))
            rc->UpdateShown();
}

// ---- controls

::Control& Window::AddControl(std::unique_ptr<::Control> control, const std::string& name,
                              Bounds bounds, int locks, const std::string& in) {
    if (FindControl(name))
        throw std::invalid_argument("a control named " + name + " exists already");
    ::Control& c = *control;
    c.name_ = name;
    c.window_ = this;
    if (auto* rc = dynamic_cast<RectControl*>(&c)) {
        if (!in.empty()) {
            rc->container_ = dynamic_cast<RectControl*>(FindControl(in));
            if (!rc->container_)
                throw std::invalid_argument("no control named " + in + " to place " + name + " in");
        }
        rc->Attach(rc->ContainerWidget());
        rc->locks_ = locks;
        rc->Place(bounds);
        rc->widget_->raise();  // later controls stand above earlier ones
        rc->UpdateShown();
    } else {
        c.Attach(content_);
    }
    controls_.push_back(std::move(control));
    return c;
}

::Control* Window::FindControl(const std::string& name) const {
    for (auto& c : controls_)
        if (QString::fromStdString(c->Name()).compare(QString::fromStdString(name),
                                                      Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// ---- menus

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    menuHandlers_.Add(itemName, std::move(handler));
}

bool Window::HandleMenuCommand(const std::string& itemName) {
    return menuHandlers_.Run(itemName);
}

// ---- showing and closing

void Window::BringToFront() {
    auto& reg = Registry();
    const auto it = std::find(reg.begin(), reg.end(), this);
    if (it != reg.end())
        std::rotate(reg.begin(), it, it + 1);
}

void Window::Show() {
    // A sheet waits for ShowWithin to attach it, rather than flash as a free window.
    if (closed_ || (frame_ == Frame::Sheet && !widget_->parentWidget()))
        return;
    if (!shownOnce_ && placement_ == Placement::CentredOnParentScreen) {
        const QWidget* parent = widget_->parentWidget();
        QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect g = widget_->frameGeometry();
            g.moveCenter(screen->availableGeometry().center());
            widget_->move(g.topLeft());
        }
    }
    // A movable modal dialog keeps the other windows from input while it is open, but
    // Show returns at once.
    if (frame_ == Frame::MovableModal && !widget_->isVisible())
        widget_->setWindowModality(Qt::ApplicationModal);
    Present();
}

void Window::Present() {
    shownOnce_ = true;
    widget_->show();
    widget_->raise();
    BringToFront();
    TakeFocus();
}

Window* Window::Blocker() const {
    // A modal window shown after another one goes in front of it.
    const bool modal = widget_->windowModality() == Qt::ApplicationModal;
    for (Window* w : Registry()) {
        if (w == this || !w->Visible())
            continue;
        const Qt::WindowModality m = w->widget_->windowModality();
        if ((m == Qt::ApplicationModal && !modal) ||
            (m == Qt::WindowModal && w->widget_->parentWidget() == widget_.get()))
            return w;
    }
    return nullptr;
}

Window* Window::TakeFocus() {
    Window* target = this;
    // A sheet of a sheet, or a modal window over a sheet, comes first (a few levels at most).
    for (int depth = 0; depth < 4; ++depth) {
        Window* blocker = target->Blocker();
        if (!blocker || blocker == this)
            break;
        target = blocker;
    }
    if (target != this) {
        target->widget_->raise();
        target->BringToFront();
    }
    target->widget_->activateWindow();
    return target;
}

std::vector<Window*> Window::Sheets() const {
    std::vector<Window*> sheets;
    for (Window* w : Registry())
        if (w != this && w->widget_->parentWidget() == widget_.get())
            sheets.push_back(w);
    return sheets;
}

void Window::ShowModal() {
    if (closed_)
        return;
    if (widget_->isVisible())
        widget_->hide();
    widget_->setWindowModality(Qt::ApplicationModal);
    Show();
    if (ModalResponder()) {
        ModalResponder()(*this);
        if (!closed_)
            CloseWindow(false, true, true);
        return;
    }
    // Close() ends the loop. The window may be deleted while the loop still runs, so
    // nothing of it is touched after exec().
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
}

void Window::ShowWithin(Window& parent) {
    if (closed_)
        return;
    if (widget_->parentWidget() != parent.Widget()) {
        widget_->setParent(parent.Widget());
        ApplyFlags();
    }
    widget_->setWindowModality(Qt::WindowModal);
    // Attached to the parent: centred across it, just below its top edge.
    const QRect p = parent.Widget()->geometry();
    widget_->move(p.x() + (p.width() - widget_->width()) / 2, p.y() + parent.MenuBarHeight());
    Present();
}

void Window::Refresh(bool immediately) {
    if (immediately)
        widget_->repaint();
    else
        widget_->update();
}

bool Window::Visible() const {
    return !closed_ && widget_->isVisible();
}

bool Window::Close() {
    return CloseWindow(false, true, true);
}

bool Window::CloseWindow(bool appQuitting, bool ask, bool raiseClose) {
    if (closed_)
        return true;
    const std::vector<Window*> sheets = Sheets();
    if (ask)
        for (Window* sheet : sheets)
            if (sheet->Event_CancelClose(appQuitting))
                return false;
    if (ask && Event_CancelClose(appQuitting))
        return false;
    for (Window* sheet : sheets) sheet->CloseWindow(appQuitting, false, raiseClose);
    closed_ = true;
    Activation& activation = Activation::Get();
    if (activation.active == this) {
        // Closed windows raise no Deactivate; the next window is activated once control is
        // back in the event loop (after this window's Close event). Windows discarded
        // without events activate none.
        activation.active = nullptr;
        if (raiseClose)
            QMetaObject::invokeMethod(
                qApp, [] { Activation::Get().ActivateNext(); }, Qt::QueuedConnection);
    }
    auto& reg = Registry();
    reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
    resizedTimer_->stop();
    widget_->hide();
    if (modalLoop_) {
        modalLoop_->quit();
        modalLoop_ = nullptr;
    }
    Discarded().push_back(this);
    QMetaObject::invokeMethod(qApp, &Window::FlushDiscarded, Qt::QueuedConnection);
    if (raiseClose)
        Event_Close();
    // Only now may the accessor create a new instance.
    if (discardHook_)
        discardHook_();
    return true;
}

void Window::FlushDiscarded() {
    // Not while a hold is on: the code that closed a window may still be running beneath it.
    if (Activation::Get().holds > 0)
        return;
    auto windows = std::move(Discarded());
    Discarded().clear();
    for (Window* w : windows) delete w;
}

std::vector<Window*> Window::OpenWindows() {
    return Registry();
}

Window* Window::Front() {
    if (Window* active = Active())
        return active;
    if (Window* shown = NextShown())
        return shown;
    return Registry().empty() ? nullptr : Registry().front();
}

Window* Window::Active() {
    return Activation::Get().active;
}

void Window::DiscardAll() {
    for (Window* w : OpenWindows()) w->CloseWindow(false, false, false);
    FlushDiscarded();
}

void Window::SetModalResponderForTesting(std::function<void(Window&)> responder) {
    ModalResponder() = std::move(responder);
}

// ---- keys

bool Window::HandleKey(QKeyEvent* e) {
    const Keyboard::EventScope scope(e->modifiers());
    if (Event_KeyDown(KeyText(e)))
        return true;
    const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool isEscape = e->key() == Qt::Key_Escape;
    if (!isReturn && !isEscape)
        return RunMenuShortcut(e);
    for (auto& c : controls_) {
        auto* b = dynamic_cast<PushButton*>(c.get());
        if (b && (isReturn ? b->Default() : b->Cancel()) && b->Enabled() && b->IsShown()) {
            b->Push();
            return true;
        }
    }
    return false;
}

bool Window::RunMenuShortcut(const QKeyEvent* e) {
    // A window with a menu bar of its own gets its shortcuts from the toolkit.
    const Application* app = Application::Current();
    if (menuBar_ || !app || !app->GetMenuBar())
        return false;
    const QKeySequence pressed(e->keyCombination().toCombined() & ~int(Qt::KeypadModifier));
    MenuItem* item = nullptr;
    app->GetMenuBar()->ForEach([&](MenuItem& candidate) {
        if (!item && !candidate.KeyboardShortcut().empty() &&
            candidate.Action()->shortcut() == pressed)
            item = &candidate;
    });
    if (!item)
        return false;
    Application::RefreshMenuEnabling();
    item->Choose();
    return true;
}
