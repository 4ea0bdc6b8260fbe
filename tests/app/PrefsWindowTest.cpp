/*
 * Exercises the preferences sheet shown on the main window: its layout, choosing a library folder
 * with Customize, Reset to the default place, the ways it closes, and the notice the library check
 * puts on it. Each test runs on MainWindowFixture, whose folders (root, shared, documents,
 * preferences, profiles) and helpers such as Messages, Rows and Entries are used as given. SetUp
 * starts the app, shows the main window, opens the sheet and then clears the recorded dialogs.
 * Folder choices are scripted by installing a SelectFolderDialog responder before pushing the
 * Customize button. Results are then read back from Prefs and the settings file.
 */
#include <QWidget>

#include <functional>

#include "Desktop.h"
#include "Dialogs.h"
#include "Keyboard.h"
#include "LibraryCheck.h"
#include "MainApp.h"
#include "MainWindowFixture.h"
#include "Prefs.h"
#include "PrefsWindow.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;

constexpr const char* kLibrary = "Harrowby Vantrell Library";
constexpr const char* kHint = "Make sure to select a location that is valid and writeable.";

class PrefsWindowTest : public MainWindowFixture {
protected:
    // Dialogs are cleared last, so alerts raised during start-up never count against a test.
    void SetUp() override {
        MainWindowFixture::SetUp();
        app = Startup::NewAppInstance();  // installs the sheet for the library check
        Window().Show();
        Globals::ShowPrefsWindow();
        dialogs.Clear();
    }
    // Windows are discarded before the app is reset, so none is left open when the app goes.
    void TearDown() override {
        Window::DiscardAll();
        app.reset();
        MainWindowFixture::TearDown();
    }

    // PrefsWindow names both a class and a function here. The class keyword picks the type, while
    // the call returns the sheet.
    class PrefsWindow& Sheet() {
        return PrefsWindow();
    }
    bool SheetOpen() {
        // Looks through the open windows for one of the sheet's class, so it reports whether the
        // sheet is shown without going through PrefsWindow(). The leading :: is needed because the
        // fixture's Window() member hides the type.
        for (::Window* w : ::Window::OpenWindows())
            if (dynamic_cast<class PrefsWindow*>(w))
                return true;
        return false;
    }
    // The label shows the folder that holds the library, not the library itself. With the default,
    // that is shared, not shared/kLibrary.
    std::string ShownPath() { return Sheet().Control<StaticText>("StatusLocation").Text(); }

    // "Customize", answered with the folder (a Nil item: cancelled).
    void Customize(const FolderItem& chosen) {
        // Stands in for the folder chooser. It records the chooser's title and its starting folder
        // (empty when Nil) and returns the chosen item as the user's answer.
        SelectFolderDialog::SetResponderForTesting([chosen, this](const SelectFolderDialog& d) {
            chooserTitle = d.title;
            chooserStart = d.initialDirectory.IsNil() ? "" : d.initialDirectory.POSIXPath();
            return chosen;
        });
        Sheet().Control<PushButton>("ButtonChange").Push();
    }
    void Customize(const fs::path& chosen) { Customize(FolderItem(chosen)); }

    // Library is the library folder and Parent the folder holding it. Settings reads the saved
    // preferences file, so a test can tell whether anything was written.
    fs::path Library() const { return Prefs::mLocationLibrary.NativePath(); }
    fs::path Parent() const { return Prefs::mLocationLibraryParent.NativePath(); }
    std::string Settings() const { return ReadFile(preferences / Prefs::kPrefsFileName); }

    std::unique_ptr<MainApp> app;
    // Set by the responder; they keep the values of the last chooser shown.
    std::string chooserTitle, chooserStart;
};

TEST_F(PrefsWindowTest, SheetOnTheMainWindow) {
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(Sheet().GetFrame(), Window::Frame::Sheet);
    EXPECT_EQ(Sheet().Title(), "Preferences");
    EXPECT_EQ(Sheet().Width(), 582);
    EXPECT_EQ(Sheet().Height(), 212);
    EXPECT_FALSE(Sheet().Resizable());
    // The sheet's widget is parented to the main window's widget.
    EXPECT_EQ(Sheet().Widget()->parentWidget(), Window().Widget());
    auto& heading = Sheet().Control<StaticText>("LabelLocation");
    EXPECT_EQ(heading.Text(), "Library Folder Location");
    EXPECT_TRUE(heading.Bold());
    EXPECT_EQ(ShownPath(), shared.string());
    EXPECT_EQ(Sheet().Control<StaticText>("LabelInfo").Text(),
              "Click \"Customize\" to point to a Vantrell Library in a different location (such "
              "as a shared network drive). \rClick \"Reset\" to point to the default local "
              "Library location within /Users/Shared/\r\rTo Reveal the Library folder: close "
              "the Preferences window, then choose Library > Reveal Library in Finder.");
    EXPECT_EQ(Sheet().Control<PushButton>("ButtonChange").Caption(), "Customize");
    EXPECT_EQ(Sheet().Control<PushButton>("ButtonReset").Caption(), "Reset");
    EXPECT_TRUE(Sheet().Control<PushButton>("PushButton1").Default());
    EXPECT_TRUE(Sheet().Control<PushButton>("ButtonReveal").IsParked());
    // A second request shows the same sheet.
    class PrefsWindow* first = &Sheet();
    Globals::ShowPrefsWindow();
    EXPECT_EQ(&Sheet(), first);
}

// Where the chosen folder lies decides which library is taken; a library is taken as it is and
// nothing of the former one moves.
TEST_F(PrefsWindowTest, CustomizeAdoptsTheLibraryTheFolderDesignates) {
    const fs::path volume = root / "Volume";
    fs::create_directories(volume / kLibrary / "Profiles/Shared Look");
    struct Case {
        const char* what;
        fs::path chosen;
    };
    const Case cases[] = {
        {"the library itself", volume / kLibrary},
        {"the folder holding it", volume},
        {"its Profiles folder", volume / kLibrary / "Profiles"},
        {"a profile inside it", volume / kLibrary / "Profiles/Shared Look"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the default library, so none inherits the previous adoption and
        // the chooser starts in shared.
        Prefs::SetDefaultLibraryLocation();
        Customize(c.chosen);
        // All four choices resolve to one library. For example, the Profiles/Shared Look choice
        // walks up to volume/kLibrary, and the shown path becomes volume.
        EXPECT_EQ(Library(), volume / kLibrary);
        EXPECT_EQ(Parent(), volume);
        EXPECT_EQ(ShownPath(), volume.string());
        // Adopting writes a library entry to the settings file without any alert.
        EXPECT_NE(Settings().find("<library>"), std::string::npos);
        EXPECT_TRUE(dialogs.Dialogs().empty());
    }
    // Only Profiles exists: adopting adds no Backups or Deleted folders to an existing library,
    // unlike the new library made in the next test.
    EXPECT_EQ(Entries(volume / kLibrary), std::vector<std::string>{"Profiles"});
    EXPECT_EQ(chooserTitle, "Change Library Folder Location");
    EXPECT_EQ(chooserStart, shared.string());
    // The list shows the adopted library's profiles.
    Window().Event_Activate();
    EXPECT_EQ(Rows(), std::vector<std::string>{"Shared Look"});
}

TEST_F(PrefsWindowTest, CustomizeElsewhereMakesANewEmptyLibrary) {
    MakeProfile("Old");
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere);
    Customize(elsewhere);
    EXPECT_EQ(Library(), elsewhere / kLibrary);
    // A new library gets Backups, Deleted and Profiles, with the library and its Profiles folder
    // at mode 0777.
    EXPECT_EQ(Entries(elsewhere / kLibrary),
              (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
    EXPECT_EQ(ModeOf(elsewhere / kLibrary), 0777);
    EXPECT_EQ(ModeOf(elsewhere / kLibrary / "Profiles"), 0777);
    EXPECT_EQ(ShownPath(), elsewhere.string());
    // Once the build is over, the sheet may close again and Customize is enabled.
    EXPECT_TRUE(Sheet().CloseAllowed());
    EXPECT_TRUE(Sheet().Control<PushButton>("ButtonChange").Enabled());
    // The former library stays where it was.
    EXPECT_TRUE(fs::is_directory(profiles / "Old"));
    Window().Event_Activate();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(PrefsWindowTest, CancellingTheChooserChangesNothing) {
    const std::string before = Settings();
    // A Nil FolderItem is the responder's way of cancelling. The settings file must then be
    // unchanged byte for byte.
    Customize(FolderItem());
    EXPECT_EQ(Library(), shared / kLibrary);
    EXPECT_EQ(Settings(), before);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// A file of the library's name is never taken for a library.
TEST_F(PrefsWindowTest, FileOfTheLibrarysNameIsRefused) {
    const fs::path volume = root / "Volume";
    // A plain file sits exactly where the library folder would be made.
    WriteFile(volume / kLibrary);
    const std::string before = Settings();
    Customize(volume);
    // The refusal uses the creation message rather than the change message, with kHint as the
    // explanation, and leaves the settings untouched.
    ASSERT_EQ(Messages(), std::vector<std::string>{"The new Library folder could not be created."});
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation, kHint);
    EXPECT_EQ(Library(), shared / kLibrary);
    EXPECT_EQ(Settings(), before);
}

// On a file system that tells case apart, a folder whose name differs from the library's only
// in case is no library: making it one would have every later command create an empty library
// beside it. Its path names the library only inside a longer name elsewhere: nothing is taken.
TEST_F(PrefsWindowTest, LookalikeLibraryIsNotTaken) {
    const fs::path lookalike = root / "Volume/harrowby vantrell library";
    fs::create_directories(lookalike / "Profiles");
    const std::string before = Settings();
    // Choosing the lookalike's Profiles folder is refused rather than adopted or used as a place
    // for a new library.
    Customize(lookalike / "Profiles");
    ASSERT_EQ(Messages(), std::vector<std::string>{"The Library location could not be changed."});
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation, kHint);
    EXPECT_EQ(Library(), shared / kLibrary);
    EXPECT_EQ(Settings(), before);

    const fs::path longer = root / "My Harrowby Vantrell Library Stuff";
    fs::create_directories(longer);
    // Dialogs are cleared so that Messages holds only the second alert.
    dialogs.Clear();
    Customize(longer);
    EXPECT_EQ(Messages(), std::vector<std::string>{"The Library location could not be changed."});
    // Nothing is created inside the longer-named folder.
    EXPECT_FALSE(fs::exists(longer / kLibrary));
}

TEST_F(PrefsWindowTest, NewLibraryThatCannotBeMade) {
    const fs::path locked = root / "Locked";
    fs::create_directories(locked);
    // Skipped when the fixture cannot make the folder read-only, since the failure could not then
    // be produced.
    if (!MakeReadOnly(locked))
        GTEST_SKIP() << "cannot make a folder read-only here";
    Customize(locked);
    EXPECT_EQ(Messages(), std::vector<std::string>{"The new Library folder could not be created."});
    EXPECT_EQ(Library(), shared / kLibrary);
    // A failed build still leaves the sheet closable, and the library is unchanged.
    EXPECT_TRUE(Sheet().CloseAllowed());
}

TEST_F(PrefsWindowTest, ResetTakesTheDefaultPlace) {
    Customize(root);  // a new library elsewhere first
    // Later steps rely on starting away from the default place, so the test stops here if
    // Customize did not move the library.
    ASSERT_EQ(Library(), root / kLibrary);

    // A library in the shared folder is adopted.
    Sheet().Control<PushButton>("ButtonReset").Push();
    EXPECT_EQ(Library(), shared / kLibrary);

    // Without one, a new one is made there.
    fs::remove_all(shared / kLibrary);
    Sheet().Control<PushButton>("ButtonReset").Push();
    EXPECT_EQ(Library(), shared / kLibrary);
    EXPECT_TRUE(fs::is_directory(shared / kLibrary / "Profiles"));

    // The shared folder cannot be written to: the user's Documents folder instead.
    fs::remove_all(shared / kLibrary);
    // With no library in shared and shared unwritable, Reset falls back to documents without any
    // alert.
    if (!MakeReadOnly(shared))
        GTEST_SKIP() << "cannot make a folder read-only here";
    Sheet().Control<PushButton>("ButtonReset").Push();
    EXPECT_EQ(Library(), documents / kLibrary);
    EXPECT_EQ(ShownPath(), documents.string());
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(PrefsWindowTest, ResetWithoutADefaultPlace) {
    // Empty paths for both special folders leave Reset nowhere to go, so it alerts and keeps the
    // current library.
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, fs::path());
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, fs::path());
    Sheet().Control<PushButton>("ButtonReset").Push();
    ASSERT_EQ(Messages(), std::vector<std::string>{"The default location could not be accessed."});
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation,
              "Make sure /Users/Shared/ is valid and writeable.");
    EXPECT_EQ(Library(), shared / kLibrary);
}

TEST_F(PrefsWindowTest, OkEscapeAndCommandWClose) {
    // The four closers are the OK button, Escape, Control+w and Control+Shift+W. Qt presents
    // ControlModifier as Command on macOS. The modifiers are set only around the key press and
    // reset to nullopt so that later key events are unaffected.
    const std::vector<std::function<void()>> closers = {
        [this] { Sheet().Control<PushButton>("PushButton1").Push(); },
        [this] { Sheet().Event_KeyDown("\x1b"); },
        [this] {
            Keyboard::SetModifiersForTesting(Qt::ControlModifier);
            Sheet().Event_KeyDown("w");
            Keyboard::SetModifiersForTesting(std::nullopt);
        },
        [this] {
            Keyboard::SetModifiersForTesting(Qt::ControlModifier | Qt::ShiftModifier);
            Sheet().Event_KeyDown("W");
            Keyboard::SetModifiersForTesting(std::nullopt);
        },
    };
    // The sheet is reopened before each closer so that each is tried alone. The streamed index
    // names the closer that failed.
    for (size_t i = 0; i < closers.size(); ++i) {
        Globals::ShowPrefsWindow();
        ASSERT_TRUE(SheetOpen());
        closers[i]();
        EXPECT_FALSE(SheetOpen()) << i;
    }
    // "w" alone does nothing.
    Globals::ShowPrefsWindow();
    Sheet().Event_KeyDown("w");
    EXPECT_TRUE(SheetOpen());
}

// While a new library is being built the sheet refuses to close: an alert of the settings
// writer in the middle of it is the moment a user could try.
TEST_F(PrefsWindowTest, RefusesToCloseWhileALibraryIsBeingBuilt) {
    bool closed = true;
    // The hook tries to close the sheet the moment an alert appears mid-build. Close returns
    // whether the sheet actually closed.
    dialogs.onShow = [&](const MessageDialog&) { closed = PrefsWindow().Close(); };
    // A read-only preferences folder makes the settings write fail, which raises the alert during
    // the build.
    if (!MakeReadOnly(preferences))
        GTEST_SKIP() << "cannot make a folder read-only here";
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere);
    Customize(elsewhere);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(SheetOpen());
    // After the build ends, closing is allowed again, and the library has moved to the new place
    // even though saving the settings failed.
    EXPECT_TRUE(Sheet().CloseAllowed());
    EXPECT_EQ(Library(), elsewhere / kLibrary);
}

// The library check opens the sheet with its notice in dark red at 10 points; opening the sheet
// again brings the heading back.
TEST_F(PrefsWindowTest, LibraryCheckShowsItsNoticeOnTheSheet) {
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere);
    Customize(elsewhere);
    // The sheet is closed and the custom library deleted, so the next activation's check finds it
    // gone.
    PrefsWindow().Close();
    fs::remove_all(elsewhere);

    // Activating the main window runs the library check. It falls back to the default library and
    // reopens the sheet with the notice in place of the heading.
    Window().Event_Activate();
    ASSERT_TRUE(SheetOpen());
    auto& heading = Sheet().Control<StaticText>("LabelLocation");
    EXPECT_EQ(heading.Text(), Globals::LibraryVanishedNotice());
    EXPECT_EQ(heading.TextSize(), 10);
    EXPECT_EQ(heading.TextColor(), Color::RGB(128, 0, 0));
    EXPECT_EQ(Library(), shared / kLibrary);
    EXPECT_EQ(ShownPath(), shared.string());

    Sheet().Close();
    Globals::ShowPrefsWindow();
    EXPECT_EQ(Sheet().Control<StaticText>("LabelLocation").Text(), "Library Folder Location");
    // A normal reopen restores the heading's text and puts its text size back to 0 rather than 10.
    EXPECT_EQ(Sheet().Control<StaticText>("LabelLocation").TextSize(), 0);
}

TEST_F(PrefsWindowTest, PathIsEmptyWithoutALocation) {
    PrefsWindow().Close();
    // With no parent location set, the path label is shown empty.
    Prefs::mLocationLibraryParent = {};
    Globals::ShowPrefsWindow();
    EXPECT_EQ(ShownPath(), "");
}

}  // namespace
