#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Application.h"
#include "Exceptions.h"
#include "LibraryCheck.h"
#include "Locations.h"
#include "MainWindowFixture.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "PrefsSheet.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;

class MainWindowEventsTest : public MainWindowFixture {
protected:
    void TearDown() override {
        Globals::SetPrefsSheetHook({});
        MainWindowFixture::TearDown();
    }
    fs::path SettingsFile() const { return preferences / Prefs::kPrefsFileName; }
};

// ---- opening and placement

TEST_F(MainWindowEventsTest, OpensAtTheStoredPlaceWithTheFixedWidth) {
    MakeProfile("Alpha");
    Prefs::mWindowTop = 120;
    Prefs::mWindowLeft = 90;
    Prefs::mWindowWidth = 700;
    Prefs::mWindowHeight = 400;
    EXPECT_EQ(Window().Top(), 120);
    EXPECT_EQ(Window().Left(), 90);
    EXPECT_EQ(Window().Width(), 518);
    // The first rebuild of the list sets the height again.
    EXPECT_EQ(Window().Height(), 542);
    EXPECT_TRUE(Window().CloseAllowed());
    ASSERT_TRUE(Window().cMenuOptions);
    EXPECT_EQ(Window().cMenuOptions->Count(), 6);
    EXPECT_TRUE(Get<Timer>("TimerHostApp").IsRunning());
}

// A place off every screen (a monitor that is gone, or nonsense) gives the default place for
// this run; the stored place stays until the user moves the window.
TEST_F(MainWindowEventsTest, PlaceOffEveryScreenFallsBackToTheDefault) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Prefs::mWindowTop = screen.bottom() + 500;
    Prefs::mWindowLeft = -5000;
    EXPECT_EQ(Window().Top(), 60);
    EXPECT_EQ(Window().Left(), 40);
    Window().Event_Deactivate();
    EXPECT_EQ(Prefs::mWindowTop, screen.bottom() + 500);
    EXPECT_EQ(Prefs::mWindowLeft, -5000);

    Window().SetLeft(70);
    Window().Event_Deactivate();
    EXPECT_EQ(Prefs::mWindowTop, 60);
    EXPECT_EQ(Prefs::mWindowLeft, 70);
}

// Deactivating stores the placement in memory; only closing writes the settings file.
TEST_F(MainWindowEventsTest, DeactivationStoresThePlacementInMemory) {
    MakeProfile("Alpha");
    Window().Show();
    const std::string before = ReadFile(SettingsFile());
    Window().SetTop(111);
    Window().SetLeft(77);
    Window().SetHeight(450);
    Window().Event_Deactivate();
    EXPECT_EQ(Prefs::mWindowTop, 111);
    EXPECT_EQ(Prefs::mWindowLeft, 77);
    EXPECT_EQ(Prefs::mWindowHeight, 450);
    EXPECT_EQ(Prefs::mWindowWidth, 518);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    EXPECT_FALSE(Get<Timer>("TimerHostApp").IsRunning());
}

TEST_F(MainWindowEventsTest, ClosingWritesTheSettingsAndQuits) {
    Application app;
    MakeProfile("Alpha");
    Window().Show();
    Window().SetTop(130);
    Window().SetLeft(55);
    ASSERT_TRUE(Window().Close());
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 0);
    const std::string settings = ReadFile(SettingsFile());
    EXPECT_NE(settings.find("<top value=\"130\"/>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<left value=\"55\"/>"), std::string::npos) << settings;
}

TEST_F(MainWindowEventsTest, BusyWindowRefusesToCloseAndToQuit) {
    Application app;
    MakeProfile("Alpha");
    {
        MainWindow::BusyState busy(Window(), "Loading Profile...");
        EXPECT_FALSE(Window().Close());
        EXPECT_FALSE(app.Quit(0));
        EXPECT_FALSE(Window().IsClosed());
    }
    EXPECT_TRUE(app.Quit(0));
}

// Each activation checks the library and refills the list, so that what the name-entry dialog
// or another user did meanwhile shows.
TEST_F(MainWindowEventsTest, ActivationChecksTheLibraryAndRefillsTheList) {
    std::vector<std::string> notices;
    Globals::SetPrefsSheetHook([&](const std::string& notice) { notices.push_back(notice); });
    MakeProfile("Alpha");
    Window();
    MakeProfile("Beta");
    Window().Event_Activate();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(notices.empty());

    // The library vanishes: the next activation turns to the default place and says so.
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere);
    Prefs::mLocationLibraryParent = FolderItem(elsewhere);
    Globals::GetFolderLibrary(Prefs::mLocationLibraryParent);
    Window().Event_Activate();
    EXPECT_TRUE(Rows().empty());
    fs::remove_all(elsewhere);
    Window().Event_Activate();
    EXPECT_EQ(notices, std::vector<std::string>{Globals::LibraryVanishedNotice()});
    EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), shared);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
}

// ---- busy state

TEST_F(MainWindowEventsTest, BusyStateDisablesTheCommandsAndShowsTheWheel) {
    MakeProfile("Alpha");
    Window().Show();
    Select("Alpha");
    {
        MainWindow::BusyState busy(Window(), "Storing Files...");
        auto& status = Get<StaticText>("StatusLastAction");
        EXPECT_EQ(status.Text(), "Storing Files...");
        EXPECT_TRUE(status.Bold());
        EXPECT_TRUE(Get<ProgressWheel>("StatusProgress").IsShown());
        for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate",
                                 "ButtonOptions", "ButtonBackup", "ProfilesListbox"})
            EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_FALSE(Window().MenuBarItem("FileRecall")->Enabled());
        // The manage buttons are left as they were.
        EXPECT_TRUE(Enabled("ButtonRename"));
        // Every enable test says no.
        EXPECT_FALSE(Window().IsProfileSelected());
        EXPECT_FALSE(Window().IsEnableAllowed());
        EXPECT_FALSE(Window().IsActiveTrashed());
        EXPECT_FALSE(Window().IsHostRunning());
    }
    EXPECT_TRUE(Window().CloseAllowed());
    EXPECT_FALSE(Get<ProgressWheel>("StatusProgress").Visible());
    EXPECT_FALSE(Get<StaticText>("StatusLastAction").Bold());
    EXPECT_TRUE(Enabled("ButtonRecall"));
    EXPECT_TRUE(Enabled("ButtonBackup"));
    EXPECT_TRUE(Enabled("ProfilesListbox"));
    // The list has the keyboard focus (of the window, which need not be active here).
    EXPECT_EQ(Window().Widget()->focusWidget(), List().Widget());
    EXPECT_TRUE(Window().MenuBarItem("FileRecall")->Enabled());
    // The rebuild lost the selection, so Options follows it.
    EXPECT_FALSE(Enabled("ButtonOptions"));
}

// Leaving the busy state with the active preferences trashed: save, trash and create go
// off and the record is emptied in memory (the file keeps it until the next write); the
// status line shows the text taken before.
TEST_F(MainWindowEventsTest, LeavingTheBusyStateWhenTrashed) {
    MakeProfile("Alpha");
    Window();
    Prefs::mLastFolderCopied = "Alpha";
    Prefs::mLastFolderCopiedWasStored = true;
    Prefs::SavePrefsFile();
    { MainWindow::BusyState busy(Window(), "Deleting Files..."); }
    EXPECT_TRUE(Globals::mAreActivePrefsTrashed);
    for (const char* name : {"ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "Last Saved: Alpha");
    EXPECT_EQ(Prefs::mLastFolderCopied, "");
    EXPECT_FALSE(Prefs::mLastFolderCopiedWasStored);
    EXPECT_NE(ReadFile(SettingsFile()).find("name=\"Alpha\""), std::string::npos);
}

TEST_F(MainWindowEventsTest, LeavingTheBusyStateWithOnlyCacheFiles) {
    MakeProfile("Alpha");
    WriteFile(userData / "Render.fcpch");
    Window();
    { MainWindow::BusyState busy(Window(), "Deleting Files..."); }
    EXPECT_FALSE(Globals::mAreActivePrefsTrashed);
    EXPECT_FALSE(Enabled("ButtonStore"));
    EXPECT_TRUE(Enabled("ButtonTrash"));
    EXPECT_TRUE(Enabled("ButtonCreate"));
}

// A command that ends while Final Cut Pro runs leaves the running state, with its beep.
TEST_F(MainWindowEventsTest, LeavingTheBusyStateWhileFinalCutProRuns) {
    MakeProfile("Alpha");
    WriteFile(userData / "Window Layouts");
    Window();
    Window().DisableForFCP();
    dialogs.Clear();
    { MainWindow::BusyState busy(Window(), "Saving Profiles Backup..."); }
    EXPECT_EQ(dialogs.Beeps(), 1);
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "Final Cut Pro is Running!");
}

// An error in the middle of a command leaves the window idle all the same.
TEST_F(MainWindowEventsTest, BusyStateIsLeftWhenACommandFails) {
    MakeProfile("Alpha");
    Window();
    EXPECT_THROW(
        {
            MainWindow::BusyState busy(Window(), "Loading Profile...");
            throw IOException("disk full");
        },
        IOException);
    EXPECT_TRUE(Window().CloseAllowed());
    EXPECT_TRUE(Enabled("ProfilesListbox"));
    EXPECT_FALSE(Get<ProgressWheel>("StatusProgress").Visible());
}

// ---- enable tests and the menus

TEST_F(MainWindowEventsTest, MenuItemsFollowTheEnableTests) {
    MakeProfile("Alpha");
    WriteFile(userData / "Window Layouts");
    Window().Show();
    const auto enabled = [this](const char* name) {
        Application::RefreshMenuEnabling();
        return Window().MenuBarItem(name)->Enabled();
    };
    struct Row {
        const char* what;
        bool selected, running, trashed;
        bool rename, recall, store, refresh;
    };
    const Row rows[] = {
        {"idle, nothing selected", false, false, false, false, true, true, true},
        {"idle, one selected", true, false, false, true, true, true, true},
        {"Final Cut Pro runs", true, true, false, true, false, false, true},
        {"preferences trashed", true, false, true, true, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Select(r.selected ? "Alpha" : "");
        Globals::mIsHostAppRunning = r.running;
        Globals::mAreActivePrefsTrashed = r.trashed;
        EXPECT_EQ(enabled("LibraryRename"), r.rename);
        EXPECT_EQ(enabled("LibraryDuplicate"), r.rename);
        EXPECT_EQ(enabled("LibraryDelete"), r.rename);
        EXPECT_EQ(enabled("FileRecall"), r.recall);
        EXPECT_EQ(enabled("FileStore"), r.store);
        EXPECT_EQ(enabled("FileTrash"), r.store);
        EXPECT_EQ(enabled("LibraryRefresh"), r.refresh);
        EXPECT_EQ(enabled("LibraryBackup"), r.refresh);
        EXPECT_TRUE(enabled("LibraryReveal"));
        EXPECT_TRUE(enabled("LibraryCustomize"));
    }
}

}  // namespace
