/*
 * Tests the application-level commands (About, Preferences, Help support and tutorials), the
 * handling of uncaught errors and the quit shortcut. It drives them by menu item name, by calling
 * the handler methods directly, and by simulated key presses. Each test starts from
 * MainWindowFixture with a fresh MainApp and its menu handlers installed. Desktop's opener is
 * replaced by a recorder that reports failure, so web-page requests land in `opened` without a
 * browser. Tests that rebuild the app reset the old one first, so only one application object
 * exists at a time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "Controls.h"
#include "Desktop.h"
#include "Exceptions.h"
#include "InputWindow.h"
#include "LibraryCheck.h"
#include "Locations.h"
#include "MainApp.h"
#include "MainWindowFixture.h"
#include "MenuBar1.h"
#include "Prefs.h"
#include "PrefsSheet.h"
#include "PrefsWindow.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;

// Expected URLs for HelpSupport and HelpTutorials, compared in the order the commands are chosen.
constexpr const char* kHome = "https://www.harrowby.example";
constexpr const char* kTutorials = "https://www.harrowby.example/tutorials/tutorials.html";

// Counts open windows whose dynamic type is W; the tests use it to prove a command reuses a window
// rather than opening a second one.
template <class W>
int OpenCount() {
    int n = 0;
    for (::Window* w : ::Window::OpenWindows())
        if (dynamic_cast<W*>(w))
            ++n;
    return n;
}

class AppCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The menu handlers are installed after the app exists, since Choose looks items up on the
        // menu bar and expects them to reach this app.
        app = Startup::NewAppInstance();
        Startup::ApplicationAddMenuHandlers();
        Desktop::SetOpenerForTesting([this](const std::string& url) {
            opened.push_back(url);
            // Every open attempt looks like a failed browser launch, so the tests also show the
            // commands still succeed then.
            return false;  // no browser could be started
        });
    }
    void TearDown() override {
        // Windows go before the app object, the reverse of the order SetUp built them in.
        Window::DiscardAll();
        app.reset();
        MainWindowFixture::TearDown();
    }

    static void Choose(const char* item) { MenuBar1().Lookup(item)->Choose(); }

    std::unique_ptr<MainApp> app;
    std::vector<std::string> opened;
};

// Every command acts by its item's name, whichever of our windows is in front.
TEST_F(AppCommandsTest, CommandsActWhateverWindowIsInFront) {
    // Each entry pairs a trace label with a lambda that brings that window up; the sheet case
    // shows the main window first, because the sheet is parented to it.
    const std::pair<const char*, std::function<void()>> fronts[] = {
        {"about window", [] { Globals::ShowAboutWindow(); }},
        {"preferences sheet",
         [this] {
             Window().Show();
             Globals::ShowPrefsWindow();
         }},
    };
    for (const auto& [front, show] : fronts) {
        SCOPED_TRACE(front);
        // Each round starts with no windows and no recorded URLs, so the counts and URL order
        // reflect only this round.
        Window::DiscardAll();
        opened.clear();
        show();

        Choose("HelpSupport");
        Choose("HelpTutorials");
        EXPECT_EQ(opened, (std::vector<std::string>{kHome, kTutorials}));

        Choose("AppAbout");
        ASSERT_EQ(OpenCount<class AboutWindow>(), 1);
        // The elaborated `class` keyword is needed because the fixture's AboutWindow() accessor
        // hides the type name in this scope.
        class AboutWindow* about = &AboutWindow();
        Choose("AppAbout");
        EXPECT_EQ(&AboutWindow(), about);
        EXPECT_EQ(OpenCount<class AboutWindow>(), 1);

        // Preferences needs a shown main window to attach to; the test below covers the case
        // without one.
        Window().Show();
        Choose("AppPrefs");
        ASSERT_EQ(OpenCount<class PrefsWindow>(), 1);
        class PrefsWindow* sheet = &PrefsWindow();
        // The preferences window is a sheet: its widget's parent is the main window's widget.
        EXPECT_EQ(sheet->Widget()->parentWidget(), Window().Widget());
        // Bringing About forward first checks that AppPrefs still finds the existing sheet while a
        // different window is in front.
        Choose("AppAbout");  // the about window in front again
        Choose("AppPrefs");
        EXPECT_EQ(&PrefsWindow(), sheet);
        EXPECT_EQ(OpenCount<class PrefsWindow>(), 1);
    }
}

TEST_F(AppCommandsTest, HandlersReturnTrueInEveryCase) {
    Window().Show();
    const std::pair<const char*, bool (MainApp::*)()> handlers[] = {
        {"AppAbout", &MainApp::AppAbout_Action},
        {"AppPrefs", &MainApp::AppPrefs_Action},
        {"HelpSupport", &MainApp::HelpSupport_Action},
        {"HelpTutorials", &MainApp::HelpTutorials_Action},
    };
    // Calls each handler through a pointer to member on the app; the streamed name identifies any
    // handler that returned false.
    for (const auto& [name, handler] : handlers) EXPECT_TRUE(((*app).*handler)()) << name;
    // The web pages were asked for although no browser could be started.
    EXPECT_EQ(opened, (std::vector<std::string>{kHome, kTutorials}));
}

// Before start-up has shown the main window (the agreement still open, say), Preferences
// builds nothing: the main window needs the settings first.
TEST_F(AppCommandsTest, PreferencesBeforeTheMainWindowDoesNothing) {
    // No main window has been shown, so both the menu path and the direct call must return true
    // yet leave no window open.
    Choose("AppPrefs");
    EXPECT_TRUE(app->AppPrefs_Action());
    EXPECT_TRUE(Window::OpenWindows().empty());
}

// An error nothing caught: the library check runs first, and the framework's report follows
// (shown while whatever the check opened is up), ending the program with exit code 1.
TEST_F(AppCommandsTest, UnhandledErrorRunsTheLibraryCheckBeforeTheReport) {
    // Snapshot taken when the report appears: its text, whether the preferences sheet is open, and
    // the library location then in effect.
    struct Seen {
        std::string message, explanation;
        bool sheetOpen = false;
        fs::path library;
    };
    class RecordingHost : public DialogHost {
    public:
        std::vector<Seen> seen;
        // Records the dialog instead of displaying it, and answers with the action button so the
        // report ends without user input.
        MessageDialog::Pressed ShowMessageDialog(const MessageDialog& d) override {
            seen.push_back({d.message, d.explanation, OpenCount<class PrefsWindow>() == 1,
                            Prefs::mLocationLibrary.NativePath()});
            return MessageDialog::Pressed::Action;
        }
        void Beep() override {}
    };
    struct Case {
        const char* what;
        bool vanished;
    };
    // In the first case the library exists and the check opens nothing; in the second the library
    // points into a folder under root that was never made, so the check opens the preferences
    // sheet before the report.
    for (const Case& c : {Case{"library present", false}, Case{"library vanished", true}}) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        SetDialogHost(&host);
        // The old app is reset before the new one is created, so two MainApp instances never
        // coexist.
        app.reset();  // one application object at a time
        app = Startup::NewAppInstance();
        Startup::ApplicationAddMenuHandlers();
        Window().Show();
        if (c.vanished) {
            Prefs::mLocationLibrary = FolderItem(root / "Gone" / Globals::kLibraryName);
            Prefs::mLocationLibraryParent = FolderItem(root / "Gone");
        }
        app->HandleUnhandledException(RuntimeException("Something broke."));

        ASSERT_EQ(host.seen.size(), 1u);
        EXPECT_EQ(host.seen[0].message,
                  "An unexpected error occurred, and the application must close.");
        EXPECT_EQ(host.seen[0].explanation, "Something broke.");
        // The sheet is open at report time only when the library had vanished, which proves the
        // check ran before the report.
        EXPECT_EQ(host.seen[0].sheetOpen, c.vanished);
        // Even in the vanished case, the library location is back to the fixture's library by
        // report time, and its parent is shared afterwards.
        EXPECT_EQ(host.seen[0].library, library);
        EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), shared);
        EXPECT_TRUE(app->QuitRequested());
        EXPECT_EQ(app->ExitCode(), 1);
        // Restores the fixture's recorder, since host goes out of scope at the end of this
        // iteration.
        SetDialogHost(&dialogs);
    }
}

// Command-Q quits from every window: those with a menu bar of their own, and the sheet and the
// name-entry dialog, which have none.
TEST_F(AppCommandsTest, QuitShortcutWorksFromEveryWindow) {
    const std::pair<const char*, std::function<::Window&()>> fronts[] = {
        {"main window", [this]() -> ::Window& { return Window(); }},
        {"about window",
         []() -> ::Window& {
             Globals::ShowAboutWindow();
             return AboutWindow();
         }},
        {"preferences sheet",
         []() -> ::Window& {
             Globals::ShowPrefsWindow();
             return PrefsWindow();
         }},
        {"name-entry dialog",
         []() -> ::Window& {
             // The name-entry dialog is taken from TakeInputWindow and filled in create mode
             // before it is shown.
             InputWindow& dialog = TakeInputWindow();
             dialog.PopulateCreate();
             dialog.Show();
             return dialog;
         }},
    };
    for (const auto& [name, show] : fronts) {
        SCOPED_TRACE(name);
        // Several passes of processEvents let show and activation events settle; a single pass may
        // leave follow-up events queued.
        const auto settle = [] {
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        };
        Window().Show();
        settle();
        ::Window& front = show();
        settle();
        // Stops early if the intended window is not in front, since the key press would then test
        // a different window.
        ASSERT_EQ(::Window::Front(), &front);
        // Sends the key to the focused widget when there is one, as a real key press would arrive,
        // else to the window itself.
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : front.Widget();
        // Qt maps the Control modifier to the Command key on macOS, so this is Command-Q there.
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(app->QuitRequested());
        EXPECT_TRUE(::Window::OpenWindows().empty());
        // Quitting closed every window, so a fresh app is built for the next front window.
        app.reset();
        app = Startup::NewAppInstance();
        Startup::ApplicationAddMenuHandlers();
    }
}

TEST_F(AppCommandsTest, UnhandledErrorWithTheLibraryCheckFailingCloses) {
    // The library has vanished and the sheet that would say so cannot be shown.
    const auto breakTheCheck = [this] {
        // The library points into a folder that does not exist, and the sheet hook throws, so the
        // check itself fails.
        Prefs::mLocationLibrary = FolderItem(root / "Gone" / Globals::kLibraryName);
        Globals::SetPrefsSheetHook([](const std::string&) { throw RuntimeException("No sheet."); });
    };
    Window().Show();
    breakTheCheck();

    // Called directly, the event returns false and shows its own closing message with no cancel
    // button; the app quits with exit code 0 and every window closes.
    EXPECT_FALSE(app->Event_UnhandledException(RuntimeException("Something broke.")));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const MessageDialog& shown = dialogs.Dialogs()[0].dialog;
    EXPECT_EQ(shown.message,
              "Sorry, but the application has encountered an error and needs to close.\n\n"
              "Error: MainApp.UnhandledException");
    EXPECT_EQ(shown.explanation, "");
    EXPECT_FALSE(shown.cancelButton.visible);
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_EQ(app->ExitCode(), 0);
    EXPECT_TRUE(Window::OpenWindows().empty());

    // Through the framework: no report of its own follows, and the exit code stays 0.
    app.reset();
    // A fresh app repeats the failure through HandleUnhandledException, the framework's path.
    app = Startup::NewAppInstance();
    Window().Show();
    breakTheCheck();
    // Clears the first report so the count below covers only this second path.
    dialogs.Clear();
    app->HandleUnhandledException(RuntimeException("Something broke."));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    // The message matches the direct call, and the exit code stays 0, unlike the 1 in the earlier
    // test where the check succeeded.
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.message, shown.message);
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_EQ(app->ExitCode(), 0);
}

}  // namespace
