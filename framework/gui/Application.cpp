#include "Application.h"

#include <QAbstractEventDispatcher>
#include <QLineEdit>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

#include "Exceptions.h"
#include "LongWorkWaiter.h"
#include "MenuItem.h"
#include "MessageDialog.h"
#include "Window.h"

namespace {

Application* current = nullptr;

// Refreshes the menu items' enabled state before a shortcut is matched, so that a
// shortcut acts exactly when its item would be enabled in the menu.
class ShortcutFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride)
            Application::RefreshMenuEnabling();
        return false;
    }
};

bool InEventLoop() {
    return QThread::currentThread()->loopLevel() > 0;
}

// The Edit menu's commands when no handler takes them: the focused text field's own.
void EditCommand(const std::string& name) {
    using Command = void (*)(QLineEdit*);
    static const std::pair<const char*, Command> commands[] = {
        {"EditUndo", [](QLineEdit* e) { e->undo(); }},
        {"EditCut", [](QLineEdit* e) { e->cut(); }},
        {"EditCopy", [](QLineEdit* e) { e->copy(); }},
        {"EditPaste", [](QLineEdit* e) { e->paste(); }},
        {"EditSelectAll", [](QLineEdit* e) { e->selectAll(); }},
    };
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    for (const auto& [itemName, command] : commands)
        if (edit && QString::fromLatin1(itemName).compare(QString::fromStdString(name),
                                                          Qt::CaseInsensitive) == 0)
            command(edit);
}

}  // namespace

Application::Application() : helper_(new ShortcutFilter()) {
    current = this;
    // Quitting is explicit (Quit, or a window's Close event that calls it).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(helper_);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, helper_,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             Event_Activate();
                     });
    // Long file work runs beside the event loop, which keeps the windows painted.
    LongWorkWaiter::Install();
}

Application::~Application() {
    LongWorkWaiter::Uninstall();
    if (current == this)
        current = nullptr;
    delete globalMenuBar_;
    delete helper_;
}

Application* Application::Current() {
    return current;
}

void Application::SetMenuBar(MenuBar* menuBar) {
    menuBar_ = menuBar;
    delete globalMenuBar_;
    // Without a parent, the toolkit shows it only where the platform has a menu bar of the
    // application's own (macOS); elsewhere each window shows its menu bar.
    globalMenuBar_ = menuBar ? menuBar->CreateQMenuBar(nullptr) : nullptr;
}

void Application::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    handlers_.Add(itemName, std::move(handler));
}

int Application::Run() {
    QTimer::singleShot(0, helper_, [this] { RaiseOpen(); });
    const int code = quitting_ ? exitCode_ : QCoreApplication::exec();
    Window::DiscardAll();
    return quitting_ ? exitCode_ : code;
}

void Application::RaiseOpen() {
    if (!quitting_)
        Event_Open();
}

bool Application::Quit(int exitCode) {
    if (quitting_)
        return true;
    if (Event_CancelClose())
        return false;
    for (Window* w : Window::OpenWindows())
        if (w->Event_CancelClose(true))
            return false;
    quitting_ = true;
    exitCode_ = exitCode;
    for (Window* w : Window::OpenWindows()) w->CloseWindow(true, false, true);
    if (InEventLoop())
        QCoreApplication::exit(exitCode);
    return true;
}

void Application::HandleUnhandledException(const std::exception& error) {
    bool handled = false;
    try {
        handled = Event_UnhandledException(error);
    } catch (...) {
        handled = false;
    }
    if (handled || quitting_)
        return;
    MessageDialog report;
    report.SetIcon(MessageDialog::kIconStop);
    report.message = "An unexpected error occurred, and the application must close.";
    report.explanation = error.what();
    report.ShowModal();
    quitting_ = true;
    exitCode_ = 1;
    Window::DiscardAll();
    if (InEventLoop())
        QCoreApplication::exit(exitCode_);
}

void Application::DispatchMenuCommand(MenuItem& item) {
    if (Window* front = Window::Front(); front && front->HandleMenuCommand(item.Name()))
        return;
    if (current && current->handlers_.Run(item.Name()))
        return;
    if (item.GetKind() == MenuItem::Kind::Quit) {
        if (current)
            current->Quit(0);
        return;
    }
    EditCommand(item.Name());
}

void Application::RefreshMenuEnabling() {
    Window* front = Window::Front();
    const auto reset = [](MenuItem& item) { item.SetEnabled(item.AutoEnable()); };
    if (current && current->menuBar_)
        current->menuBar_->ForEach(reset);
    if (front && front->GetMenuBar() && (!current || front->GetMenuBar() != current->menuBar_))
        front->GetMenuBar()->ForEach(reset);
    if (front)
        front->Event_EnableMenuItems();
}

// ---- GuiApplication

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (Application* app = Application::Current())
            app->HandleUnhandledException(e);
        else
            throw;
    } catch (...) {
        const RuntimeException unknown("An unknown error occurred.");
        if (Application* app = Application::Current())
            app->HandleUnhandledException(unknown);
        else
            throw;
    }
    return false;
}
