#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

#include "Desktop.h"
#include "FakeProcess.h"
#include "MainWindowFixture.h"
#include "PreferenceItems.h"
#include "Prefs.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;
using testsupport::FakeProcess;

class WatchTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        MakeProfile("Alpha");
        WriteFile(userData / "Window Layouts");
    }

    // Runs the event loop (the watch's timer among it) until `done` holds; false when it never
    // does within a generous wait.
    static bool RunUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    bool RunningState() {
        return Globals::mIsHostAppRunning && Get<Canvas>("FCPWarningGraphic").IsShown();
    }

    fs::path bin() const { return root / "bin"; }
};

TEST_F(WatchTest, RunningStateFollowsFinalCutPro) {
    Window().Show();
    ASSERT_FALSE(Globals::mIsHostAppRunning);
    dialogs.Clear();

    FakeProcess fcp(bin(), "Final Cut Pro");
    ASSERT_TRUE(fcp.Running());
    ASSERT_TRUE(RunUntil([&] { return RunningState(); }));
    EXPECT_EQ(dialogs.Beeps(), 1);
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_FALSE(Enabled(name)) << name;
    auto& warning = Get<Canvas>("FCPWarningGraphic");
    EXPECT_EQ(warning.Left(), 0);
    EXPECT_EQ(warning.Top(), 64);
    EXPECT_TRUE(Get<StaticText>("FCPAlertMoreInfoHyperlink").IsShown());
    EXPECT_EQ(Get<StaticText>("FCPAlertMoreInfoHyperlink").Left(), 21);
    EXPECT_EQ(Get<BevelButton>("ButtonLaunchFCP").Caption(), "Switch to FCP");
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "Final Cut Pro is Running!");
    EXPECT_TRUE(Get<StaticText>("StatusLastAction").Bold());
    EXPECT_EQ(Get<Rectangle>("BoxStatus").FillColor(), Color::RGB(204, 153, 153));
    // The list, the manage buttons and the backups stay usable.
    EXPECT_TRUE(Enabled("ProfilesListbox"));
    EXPECT_TRUE(Enabled("ButtonBackup"));

    // Later checks change nothing while it keeps running.
    Window().CheckHostAppProcess();
    Window().CheckHostAppProcess();
    EXPECT_EQ(dialogs.Beeps(), 1);

    fcp.End();
    ASSERT_TRUE(RunUntil([&] { return !Globals::mIsHostAppRunning; }));
    EXPECT_EQ(dialogs.Beeps(), 1);
    EXPECT_FALSE(Get<Canvas>("FCPWarningGraphic").Visible());
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_EQ(Get<BevelButton>("ButtonLaunchFCP").Caption(), "Launch FCP");
    EXPECT_FALSE(Get<StaticText>("StatusLastAction").Bold());
    EXPECT_EQ(Get<Rectangle>("BoxStatus").FillColor(), Color::RGB(204, 204, 204));
}

TEST_F(WatchTest, OnlyTheWholeNameCountsIgnoringCase) {
    Window();
    {
        FakeProcess helper(bin(), "Final Cut Pro Helper");
        FakeProcess other(bin(), "Final Cut");
        Window().CheckHostAppProcess();
        EXPECT_FALSE(Globals::mIsHostAppRunning);
    }
    FakeProcess variant(bin(), "final cut PRO");
    Window().CheckHostAppProcess();
    EXPECT_TRUE(Globals::mIsHostAppRunning);
}

// The ticks list only the processes started since the ticks before: one that starts between two
// ticks is seen at the second, and its end at the tick after it ends.
TEST_F(WatchTest, FinalCutProThatStartsOrEndsIsSeenAtTheNextTick) {
    Window().Show();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i) Window().TimerHostApp_Action();
        ASSERT_FALSE(Globals::mIsHostAppRunning);
        FakeProcess fcp(bin(), "Final Cut Pro");
        ASSERT_TRUE(fcp.Running());
        Window().TimerHostApp_Action();
        EXPECT_TRUE(RunningState());
        fcp.End();
        Window().TimerHostApp_Action();
        EXPECT_FALSE(Globals::mIsHostAppRunning);
    }
}

TEST_F(WatchTest, ALauncherThatBecameFinalCutProIsSeenAtTheNextTick) {
    Window().Show();
    FakeProcess launcher(bin(), "Final Cut Pro", FakeProcess::Launcher{});
    for (int i = 0; i < 4; ++i) Window().TimerHostApp_Action();
    ASSERT_FALSE(Globals::mIsHostAppRunning);
    ASSERT_TRUE(launcher.Become());
    Window().TimerHostApp_Action();
    EXPECT_TRUE(RunningState());
}

// Another account's process named "Final Cut Pro" (listed in the tests' scope) is not the
// user's Final Cut Pro: Load, Save and Trash stay enabled and act.
TEST_F(WatchTest, AnotherAccountsFinalCutProChangesNothing) {
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process of another account needs root";
    WriteFile(preferences / "com.apple.FinalCutPro.plist", "active plist");
    FakeProcess other("Final Cut Pro", FakeProcess::OtherAccount{});
    ASSERT_TRUE(other.Running());
    ASSERT_TRUE(FakeProcess::Started(other.Id()));
    Window().Show();
    Window().Event_Activate();
    for (int i = 0; i < 2; ++i) Window().TimerHostApp_Action();
    EXPECT_FALSE(Globals::mIsHostAppRunning);
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash"})
        EXPECT_TRUE(Enabled(name)) << name;
    dialogs.Clear();
    Select("Alpha");
    Get<BevelButton>("ButtonRecall").Push();
    EXPECT_FALSE(Globals::mIsHostAppRunning);
    EXPECT_EQ(dialogs.Beeps(), 0);
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
}

// While the window is inactive no check runs and it shows the not-running state; back in front
// it enters the running state again, with a beep.
TEST_F(WatchTest, EachActivationEntersTheRunningStateAgain) {
    FakeProcess fcp(bin(), "Final Cut Pro");
    Window().Event_Activate();
    ASSERT_TRUE(Globals::mIsHostAppRunning);
    dialogs.Clear();

    Window().Event_Deactivate();
    EXPECT_FALSE(Globals::mIsHostAppRunning);
    EXPECT_FALSE(Get<Timer>("TimerHostApp").IsRunning());
    EXPECT_FALSE(Get<Canvas>("FCPWarningGraphic").Visible());
    EXPECT_EQ(dialogs.Beeps(), 0);

    Window().Event_Activate();
    EXPECT_TRUE(Globals::mIsHostAppRunning);
    EXPECT_TRUE(Get<Timer>("TimerHostApp").IsRunning());
    EXPECT_EQ(dialogs.Beeps(), 1);
}

// Entering the not-running state with the preferences trashed empties the record in memory, so
// the list rebuilt next marks no row.
TEST_F(WatchTest, NotRunningStateWhenTrashed) {
    fs::remove(userData / "Window Layouts");
    Prefs::mLastFolderCopied = "Alpha";
    Window().EnableForFCP();
    EXPECT_TRUE(Globals::mAreActivePrefsTrashed);
    EXPECT_EQ(Prefs::mLastFolderCopied, "");
    for (const char* name : {"ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("ButtonRecall"));
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "[FCP preferences have been Trashed]");
}

// With an empty list the welcome picture covers the window; the warning of the running state
// lies over it whole, and its "more info" link takes the click.
TEST_F(WatchTest, WarningIsWholeOverTheWelcomePicture) {
    fs::remove_all(profiles / "Alpha");
    FakeProcess fcp(bin(), "Final Cut Pro");
    Window().Show();
    ASSERT_TRUE(RunUntil([&] { return RunningState(); }));
    auto& welcome = Get<Canvas>("WelcomeOrientationGfx");
    ASSERT_TRUE(welcome.IsShown());
    auto& warning = Get<Canvas>("FCPWarningGraphic");
    auto& link = Get<StaticText>("FCPAlertMoreInfoHyperlink");
    QWidget* content = Window().Content();
    // The picture's inside (its rim is transparent and shows what lies beneath).
    for (int x = warning.Left() + 8; x < warning.Left() + warning.Width() - 8; x += 10)
        for (int y = warning.Top() + 8; y < warning.Top() + warning.Height() - 8; y += 10) {
            QWidget* hit = content->childAt(x, y);
            EXPECT_TRUE(hit == warning.Widget() || hit == link.Widget()) << x << ", " << y;
        }
    EXPECT_EQ(content->childAt(link.Left() + link.Width() / 2, link.Top() + link.Height() / 2),
              link.Widget());
    // The rest of the window stays the welcome picture's.
    EXPECT_EQ(content->childAt(300, 300), welcome.Widget());
}

// A launcher that turns into Final Cut Pro in place (the same process ID) is seen at the next
// tick; load, save and trash do not wait for it: they look right before they act, and refuse
// as the running state does.
TEST_F(WatchTest, LoadSaveAndTrashLookForFinalCutProRightBeforeTheyAct) {
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Load",
         [this] {
             Select("Alpha");
             Get<BevelButton>("ButtonRecall").Push();
         }},
        {"Save", [this] { Window().HandleMenuCommand("FileStore"); }},
        {"Trash", [this] { Get<BevelButton>("ButtonTrash").Push(); }},
    };
    WriteFile(preferences / "com.apple.FinalCutPro.plist", "active plist");
    for (const auto& [command, run] : commands) {
        SCOPED_TRACE(command);
        Window().Show();
        FakeProcess launcher(bin(), "Final Cut Pro", FakeProcess::Launcher{});
        for (int i = 0; i < 4; ++i) Window().CheckHostAppProcess();
        ASSERT_FALSE(Globals::mIsHostAppRunning);
        ASSERT_TRUE(launcher.Become());
        const auto userDataBefore = Tree(userData);
        const auto libraryBefore = Tree(library);
        dialogs.Clear();

        run();
        EXPECT_TRUE(RunningState());
        EXPECT_EQ(dialogs.Beeps(), 1);
        EXPECT_TRUE(dialogs.Dialogs().empty());
        EXPECT_EQ(Tree(userData), userDataBefore);
        EXPECT_EQ(ReadFile(preferences / "com.apple.FinalCutPro.plist"), "active plist");
        EXPECT_EQ(Tree(library), libraryBefore);
        EXPECT_EQ(::Window::OpenWindows().size(), 1u) << "a dialog opened";
        EXPECT_TRUE(Window().CloseAllowed());
        Window::DiscardAll();
        Globals::mIsHostAppRunning = false;
    }
}

// While a command is busy (here with its notice up), the watch's ticks do nothing; the next
// tick once it has ended sees Final Cut Pro.
TEST_F(WatchTest, TicksRestWhileACommandIsBusy) {
    Window().Show();
    FakeProcess fcp(bin(), "Final Cut Pro");
    bool runningDuringCommand = true;
    int beepsDuringCommand = -1;
    dialogs.onShow = [&](const MessageDialog&) {
        Window().TimerHostApp_Action();
        runningDuringCommand = Globals::mIsHostAppRunning;
        beepsDuringCommand = dialogs.Beeps();
    };
    dialogs.Clear();
    Get<BevelButton>("ButtonBackup").Push();
    dialogs.onShow = {};
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.message, "Backup of your Profiles was Successful.");
    EXPECT_FALSE(runningDuringCommand);
    EXPECT_EQ(beepsDuringCommand, 1);  // the notice's own
    Window().TimerHostApp_Action();
    EXPECT_TRUE(RunningState());
}

TEST_F(WatchTest, LaunchButtonShowsWhenFinalCutProIsInstalled) {
    auto& launch = Get<BevelButton>("ButtonLaunchFCP");
    Window().Show();
    Window().ShowHideFCPLaunchButton();
    EXPECT_FALSE(launch.Visible());  // no Applications folder at all

    fs::create_directories(applications / "Utilities/Final Cut Pro.app");
    Window().ShowHideFCPLaunchButton();
    EXPECT_FALSE(launch.Visible());  // not directly in Applications

    fs::create_directories(applications / "Final Cut Pro.app");
    Window().ShowHideFCPLaunchButton();
    EXPECT_TRUE(launch.IsShown());

    std::vector<std::string> opened;
    Desktop::SetOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    launch.Push();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + (applications / "Final Cut Pro.app").string());
    EXPECT_TRUE(launch.Visible());

    // A launch that fails hides the button, silently.
    Desktop::SetOpenerForTesting([](const std::string&) { return false; });
    launch.Push();
    EXPECT_FALSE(launch.Visible());
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(WatchTest, MoreInfoExplainsTheRestrictionWithoutABeep) {
    Window();
    dialogs.Clear();
    auto& link = Get<StaticText>("FCPAlertMoreInfoHyperlink");
    Window().FCPAlertMoreInfoHyperlink_MouseEnter();
    EXPECT_TRUE(link.Underline());
    Window().FCPAlertMoreInfoHyperlink_MouseExit();
    EXPECT_FALSE(link.Underline());

    EXPECT_FALSE(Window().FCPAlertMoreInfoHyperlink_MouseDown(3, 3));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const MessageDialog& d = dialogs.Dialogs()[0].dialog;
    EXPECT_EQ(d.icon, MessageDialog::kIconCaution);
    EXPECT_EQ(d.actionButton.caption, "OK");
    EXPECT_FALSE(d.cancelButton.visible);
    EXPECT_FALSE(d.alternateActionButton.visible);
    EXPECT_EQ(d.message,
              "Unfortunately, it's not possible to access FCP's active preferences while FCP is "
              "still running.");
    EXPECT_EQ(d.explanation,
              "This is due to the fact that the configuration you're using in FCP at this moment "
              "hasn't (yet) been saved to the hard drive, but is held in RAM instead. ");
    EXPECT_EQ(dialogs.Beeps(), 0);
}

}  // namespace
