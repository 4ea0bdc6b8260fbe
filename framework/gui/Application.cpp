/*
 * Keeps one Application reachable through a file-scope pointer and sends menu commands, shortcuts
 * and quits through it. A chosen menu item goes to the front window's handler, then to the
 * application's handlers, then to Quit or the focused text field's edit command. Quit asks the
 * application and then each open window whether it refuses, and only then closes the windows and
 * ends the loop. GuiApplication::notify hands exceptions from event handlers to
 * HandleUnhandledException. SingleInstance keeps one copy per user: the first start holds a file
 * lock and listens on a local socket, and a later start sends a line that fires AnotherStart.
 */
#include "Application.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

#include "Exceptions.h"
#include "LongWorkWaiter.h"
#include "MenuItem.h"
#include "MessageDialog.h"
#include "Window.h"

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that object;
// the static menu functions reach the application through it and skip the application's part when
// it is null.
Application* current = nullptr;

// Refreshes the menu items' enabled state before a shortcut is matched, so that a
// shortcut acts exactly when its item would be enabled in the menu.
class ShortcutFilter : public QObject {
public:
    // Returning false lets the event go on to normal shortcut matching; the filter only refreshes
    // the enabled state first.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride)
            Application::RefreshMenuEnabling();
        return false;
    }
};

// A loop level above zero means exec() is running on this thread; QCoreApplication::exit is only
// called then.
bool InEventLoop() {
    return QThread::currentThread()->loopLevel() > 0;
}

// The Edit menu's commands when no handler takes them: the focused text field's own.
void EditCommand(const std::string& name) {
    using Command = void (*)(QLineEdit*);
    // Names are compared without regard to case, so an item named "editcopy" also runs copy; when
    // the focus is not a QLineEdit, nothing runs.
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

// helper_ is both the event filter and the context of the connection below, so deleting it in the
// destructor ends the lambda that captures this.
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
    // Each call replaces the QMenuBar built from the previous bar; a null argument leaves none.
    // The QMenuBar is owned, the MenuBar is not.
    delete globalMenuBar_;
    // Without a parent, the toolkit shows it only where the platform has a menu bar of the
    // application's own (macOS); elsewhere each window shows its menu bar.
    globalMenuBar_ = menuBar ? menuBar->CreateQMenuBar(nullptr) : nullptr;
}

void Application::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
    handlers_.Add(itemName, std::move(handler));
}

int Application::Run() {
    // A zero-delay timer queues Open to run once the loop starts. RaiseOpen checks quitting_
    // because a quit may come before it runs.
    QTimer::singleShot(0, helper_, [this] { RaiseOpen(); });
    // When Quit ran before Run, exec() is skipped entirely.
    const int code = quitting_ ? exitCode_ : QCoreApplication::exec();
    Window::DiscardAll();
    // After a quit the stored code wins over exec's result; HandleUnhandledException relies on
    // this to return 1.
    return quitting_ ? exitCode_ : code;
}

void Application::RaiseOpen() {
    if (!quitting_)
        Event_Open();
}

void Application::BringForward() {
    Window* front = Window::Front();
    if (!front || quitting_)
        return;
    QWidget* widget = front->Widget();
    // Only the minimized bit is cleared, so a maximized or full-screen state is kept.
    if (widget->isMinimized())
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    front->Present();
}

bool Application::Quit(int exitCode) {
    // Windows closed below may call Quit again from their Close events; that call returns true
    // without asking again.
    if (quitting_)
        return true;
    if (Event_CancelClose())
        return false;
    // The first refusal stops the quit; the windows already asked stay open and quitting_ stays
    // false.
    for (Window* w : Window::OpenWindows())
        if (w->Event_CancelClose(true))
            return false;
    // Set before the windows close so that any nested Quit returns at once.
    quitting_ = true;
    exitCode_ = exitCode;
    for (Window* w : Window::OpenWindows()) w->CloseWindow(true, false, true);
    if (InEventLoop())
        QCoreApplication::exit(exitCode);
    return true;
}

void Application::HandleUnhandledException(const std::exception& error) {
    bool handled = false;
    // A handler that throws counts as not handled, so nothing escapes from here.
    try {
        handled = Event_UnhandledException(error);
    } catch (...) {
        handled = false;
    }
    // With a quit already under way, no report is shown.
    if (handled || quitting_)
        return;
    MessageDialog report;
    report.SetIcon(MessageDialog::kIconStop);
    report.message = "An unexpected error occurred, and the application must close.";
    report.explanation = error.what();
    report.ShowModal();
    // Reached after the user dismisses the report; the windows are discarded without asking them.
    quitting_ = true;
    exitCode_ = 1;
    Window::DiscardAll();
    if (InEventLoop())
        QCoreApplication::exit(exitCode_);
}

void Application::DispatchMenuCommand(MenuItem& item) {
    // Order: front window, then application handlers, then the Quit item, then the edit commands;
    // the first that reports handled stops the chain.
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
    // Each item's enabled state is reset to its AutoEnable value.
    const auto reset = [](MenuItem& item) { item.SetEnabled(item.AutoEnable()); };
    if (current && current->menuBar_)
        current->menuBar_->ForEach(reset);
    // The front window's own bar is reset unless it is the application's bar, which was just
    // reset; Event_EnableMenuItems runs last so the window's choices override the resets.
    if (front && front->GetMenuBar() && (!current || front->GetMenuBar() != current->menuBar_))
        front->GetMenuBar()->ForEach(reset);
    if (front)
        front->Event_EnableMenuItems();
}

// ---- GuiApplication

bool GuiApplication::notify(QObject* receiver, QEvent* event) {
    // A std::exception goes to the application; anything else is wrapped as a RuntimeException;
    // with no Application the exception is rethrown. After handling, false is returned for the
    // event.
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

// ---- one running copy per user

namespace {

// The whole request line; readLine keeps the newline, so the comparison in Accept matches this
// exact text.
constexpr const char kForward[] = "forward\n";

// A folder that is this user's alone: a real folder (not a link), owned by the user, that no
// one else may enter.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    // lstat does not follow a link, so a symbolic link fails S_ISDIR. The mask 077 demands no
    // group or other bits: 0700 passes, 0755 fails.
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The user ID of the process at the other end of a local socket.
bool PeerUserId(int fd, uid_t& uid) {
#ifdef __APPLE__
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0;
#else
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    uid = credentials.uid;
    return true;
#endif
}

QString SocketName(const std::filesystem::path& socket) {
    return QFile::decodeName(QByteArray::fromStdString(socket.string()));
}

}  // namespace

std::filesystem::path SingleInstance::PrivateFolder(const std::string& name) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime == '/' && IsPrivateFolder(runtime))
        return runtime;
    // For name "app" and user ID 501 this gives /tmp/app-501. A failed mkdir is ignored because
    // the check below decides; a folder owned by someone else yields an empty path.
    const std::filesystem::path folder = "/tmp/" + name + "-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::filesystem::path();
}

SingleInstance::SingleInstance(const std::string& name) {
    const std::filesystem::path folder = PrivateFolder(name);
    // Without a folder no lock is taken and first_ stays true.
    if (folder.empty())
        return;
    const std::filesystem::path lock = folder / (name + ".lock");
    const std::filesystem::path socket = folder / (name + ".socket");
    // O_NOFOLLOW refuses a link at the lock's name; O_CLOEXEC keeps child processes from
    // inheriting the descriptor and with it the lock.
    lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0)
        return;
    // LOCK_NB fails at once instead of waiting. The lock lasts as long as lock_ is open, until the
    // destructor closes it.
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        Listen(socket);
        return;
    }
    ::close(lock_);
    lock_ = -1;
    // False even if the first copy is never reached below.
    first_ = false;
    // The first copy may not be listening yet: it is asked for a few seconds.
    for (int attempt = 0; attempt < 30; ++attempt) {
        struct stat st {};
        // Connects only to a real socket owned by this user; up to 30 tries, each a connect wait
        // of up to a second and a 100 ms pause.
        if (::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
            QLocalSocket peer;
            peer.connectToServer(SocketName(socket));
            if (peer.waitForConnected(1000)) {
                peer.write(kForward);
                peer.waitForBytesWritten(1000);
                peer.disconnectFromServer();
                return;
            }
        }
        ::usleep(100 * 1000);
    }
}

SingleInstance::~SingleInstance() {
    delete server_;
    if (lock_ >= 0)
        ::close(lock_);
}

void SingleInstance::Listen(const std::filesystem::path& socket) {
    // Whatever stands at the socket's name was left by a copy that has ended: the lock was
    // free.
    ::unlink(socket.c_str());
    server_ = new QLocalServer();
    // UserAccessOption restricts the socket file to this user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { Accept(); });
    // On failure there is no server while the lock is still held, so later starts try to connect,
    // fail each time, and return with First() false.
    if (!server_->listen(SocketName(socket))) {
        delete server_;
        server_ = nullptr;
    }
}

void SingleInstance::Accept() {
    // One newConnection signal may cover several peers, so all pending ones are taken.
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Only this user's own starts are answered.
        uid_t uid = 0;
        if (!PeerUserId(int(peer->socketDescriptor()), uid) || uid != ::getuid()) {
            peer->abort();
            continue;
        }
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
            // readyRead may come before the newline; the handler waits for a whole line.
            if (!peer->canReadLine())
                return;
            const QByteArray line = peer->readLine();
            peer->disconnectFromServer();
            // AnotherStart is optional; without it the request is read and ignored.
            if (line == kForward && AnotherStart)
                AnotherStart();
        });
    }
}
