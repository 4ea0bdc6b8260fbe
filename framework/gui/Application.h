#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>

#include "MenuItem.h"

// The one application object: the event loop, the shared menu bar, the application-level
// menu handlers (bound by item name), quitting with an exit code through the chain of
// close refusals, and the event for an error that nothing caught.
//
// A QApplication must exist first (GuiApplication in the program, any QApplication in
// tests). At most one Application exists at a time; Current() returns it. While it lives,
// long file work (LongWork.h) runs on a worker thread while the event loop paints the
// windows and discards the user's input (LongWorkWaiter.h).
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();

    MenuBar* GetMenuBar() const { return menuBar_; }
    // The menu bar shown while no window of the application shows one of its own (on
    // platforms with a global menu bar). Not owned.
    void SetMenuBar(MenuBar* menuBar);

    // Binds the handler to the menu item of that name; it returns true when it handled
    // the command. Application handlers act whatever window is in front, after the front
    // window's own handlers.
    void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);

    // The application's build number.
    int NonReleaseVersion() const { return nonReleaseVersion_; }
    void SetNonReleaseVersion(int build) { nonReleaseVersion_ = build; }

    // Raises Open from the event loop, runs the loop until the application quits and
    // returns the exit code.
    int Run();

    // Asks the application object and every open window (front to back) whether they
    // refuse; when none does, closes every window and ends the event loop with the code.
    // Returns false when the quit was refused. A quit requested while one is under way
    // (from a window's Close event, say) just returns true.
    bool Quit(int exitCode = 0);
    bool QuitRequested() const { return quitting_; }
    int ExitCode() const { return exitCode_; }

    // Events.
    virtual void Event_Open() {}
    virtual bool Event_CancelClose() { return false; }  // true refuses a quit
    virtual void Event_Activate() {}
    // True marks the error as handled; false leaves it to the framework's report.
    virtual bool Event_UnhandledException(const std::exception&) { return false; }

    // Brings the application's front window (or what keeps it from the user: a modal window,
    // a sheet) forward, shown and activated: what a later start of the program asks for.
    void BringForward();

    // Framework entry points.
    void RaiseOpen();
    // Raises Event_UnhandledException; unless it handled the error or quit the
    // application, shows the framework's report and quits with exit code 1.
    void HandleUnhandledException(const std::exception& error);
    // Runs the command of a chosen menu item: the front window's handler, the
    // application's, or the framework's own (Quit; Undo, Cut, Copy, Paste and Select All
    // of the Edit menu act on the focused text field).
    static void DispatchMenuCommand(MenuItem& item);
    // Before menus show or a shortcut is looked up: items whose AutoEnable is false are
    // disabled, the others enabled, then the front window's EnableMenuItems runs.
    static void RefreshMenuEnabling();

private:
    MenuBar* menuBar_ = nullptr;
    class QMenuBar* globalMenuBar_ = nullptr;
    MenuHandlers handlers_;
    class QObject* helper_ = nullptr;  // event filter and signal context
    int nonReleaseVersion_ = 0;
    bool quitting_ = false;
    int exitCode_ = 0;
};

// The program's QApplication: hands an error that escapes an event handler to
// Application::HandleUnhandledException instead of letting it end the program.
class GuiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// One running copy of the program per user. The first copy holds a lock in a folder private
// to the user ($XDG_RUNTIME_DIR when it is the user's own and closed to others, else
// /tmp/<name>-<uid>, made 0700) for as long as it runs, and listens on a local socket beside
// it; the kernel drops the lock when the copy ends, however it ends. A later start finds the
// lock taken, asks the first copy through the socket (owned by this user, the peer checked
// by its user ID) to come forward, and should end without doing anything else.
// Needs a QCoreApplication; the first copy answers from the event loop.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another copy runs: it has been asked to come forward. True also where no
    // private folder can be had (nothing then keeps a second copy out).
    bool First() const { return first_; }
    // In the first copy: a later start asks to come forward.
    std::function<void()> AnotherStart;

    // The folder that holds the lock and the socket; empty when there is none that is the
    // user's alone.
    static std::filesystem::path PrivateFolder(const std::string& name);

private:
    void Listen(const std::filesystem::path& socket);
    void Accept();

    bool first_ = true;
    int lock_ = -1;
    class QLocalServer* server_ = nullptr;
};
