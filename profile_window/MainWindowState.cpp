// The main window's events, its busy state and the Final Cut Pro watch.

#include <exception>
#include <utility>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "Application.h"
#include "BevelButton.h"
#include "Controls.h"
#include "Desktop.h"
#include "Globals.h"
#include "LibraryCheck.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "Prefs.h"
#include "ProcessManager.h"
#include "SpecialFolder.h"
#include "Text.h"

namespace {

// The place used when the stored one cannot be reached. StorePlacement compares the window against
// exactly these two values to tell whether the user has moved it since.
constexpr int kDefaultTop = 60;
constexpr int kDefaultLeft = 40;
constexpr const char* kHostAppName = "Final Cut Pro";
constexpr const char* kHostAppBundleName = "Final Cut Pro.app";

// True when the window's top edge, where the user takes hold of it, lies on some screen
// far enough to be reached.
bool ReachableOnAScreen(int left, int top, int width) {
    // The test strip is the top 20 pixels across the window's current width. One screen's
    // available area must hold at least 40 pixels of its width, so a strip split 30 and 30 over
    // two screens fails. For example, a window 600 wide at left -580 shares only 20 pixels with a
    // screen whose area starts at x 0, so it is not reachable there.
    const QRect topEdge(left, top, width, 20);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(topEdge);
        if (shared.width() >= 40 && shared.height() > 0)
            return true;
    }
    return false;
}

}  // namespace

// ---- placement

void MainWindow::RestorePlacement() {
    int top = Prefs::mWindowTop;
    int left = Prefs::mWindowLeft;
    // The result is remembered so that StorePlacement leaves the stored place untouched while the
    // window still sits at the fallback point.
    placedAtDefault_ = !ReachableOnAScreen(left, top, Width());
    if (placedAtDefault_) {
        top = kDefaultTop;
        left = kDefaultLeft;
    }
    SetTop(top);
    SetLeft(left);
}

// Called on deactivation, after a resize, on close and from the MORE click. Height and width are
// stored on every call; only the position can be held back.
void MainWindow::StorePlacement() {
    // Until the user moves it, a window put at the default place keeps the stored place (a
    // screen that is missing now may be back at the next start).
    if (placedAtDefault_ && Top() == kDefaultTop && Left() == kDefaultLeft) {
        // The stored place stays.
    } else {
        // After a move the flag is dropped for good, so later stores follow the window even if it
        // comes back to the default point.
        placedAtDefault_ = false;
        Prefs::mWindowTop = Top();
        Prefs::mWindowLeft = Left();
    }
    Prefs::mWindowHeight = Height();
    Prefs::mWindowWidth = Width();
}

// ---- events

void MainWindow::Event_Open() {
    // Final Cut Pro's user data folder is listed once for the opening and its first activation.
    Globals::TrashedTestReuse reuse;
    // Placement comes before the stored height. The contextual menu is built before any selection
    // change could pop it up. The host watch starts before the first listing.
    RestorePlacement();
    SetHeight(Prefs::mWindowHeight);
    Globals::mAreActivePrefsTrashed = Globals::AreActivePrefsTrashed();
    mCloseAllowed = true;
    BuildCMenuOptions();
    CheckHostApp(true);
    PopulateData();
    MoreIndicatorUpdate();
    RefreshManageButtonsStatus();
    // This is set after PopulateData, because PopulateData clears trashedAtOpen_ as it starts; it
    // stays only until the next refresh or activation.
    trashedAtOpen_ = reuse.Kept();
}

void MainWindow::Event_Activate() {
    // std::exchange leaves nullopt behind, so only the first activation can reuse the opening's
    // test; later ones test afresh.
    Globals::TrashedTestReuse reuse(std::exchange(trashedAtOpen_, std::nullopt));
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    // Clearing the running flag first makes the following check compare against false. A host that
    // is running is then applied again through DisableForFCP on every activation.
    EnableForFCP();
    CheckHostAppProcess();
    CheckHostApp(true);
    PopulateData();
    RefreshManageButtonsStatus();
    ShowHideFCPLaunchButton();
}

void MainWindow::Event_Deactivate() {
    // Stopping the watch also runs EnableForFCP, so the window leaves the host-running state while
    // in the background. The next activation checks the processes again.
    StorePlacement();
    CheckHostApp(false);
}

void MainWindow::Event_Resizing() {
    MoreIndicatorUpdate();
}

void MainWindow::Event_Resized() {
    MoreIndicatorUpdate();
    StorePlacement();
}

// A close is refused while a command is busy, between DisableBeforeAction and EnableAfterAction.
bool MainWindow::Event_CancelClose(bool) {
    return !mCloseAllowed;
}

void MainWindow::Event_Close() {
    // The place and the preferences are saved before the quit, which is asked only when an
    // Application object exists.
    StorePlacement();
    Prefs::SavePrefsFile();
    if (Application* app = Application::Current())
        app->Quit(0);
}

// ---- busy state

void MainWindow::DisableBeforeAction(const std::string& text) {
    // mCloseAllowed doubles as the idle flag: the close test, the menu enable tests and the host
    // timer all read it.
    mCloseAllowed = false;
    auto& status = Control<StaticText>("StatusLastAction");
    status.SetBold(true);
    status.SetText(text);
    status.Refresh(true);
    auto& wheel = Control<ProgressWheel>("StatusProgress");
    wheel.SetVisible(true);
    wheel.Refresh(true);
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate",
                             "ButtonOptions", "ButtonBackup", "ProfilesListbox"})
        Control<RectControl>(name).SetEnabled(false);
    if (MenuItem* recall = MenuBarItem("FileRecall"))
        recall->SetEnabled(false);
    // The disabled controls are on the screen, with the wheel, before the work starts.
    Refresh(true);
}

void MainWindow::EnableAfterAction() {
    mCloseAllowed = true;
    // The trashed test runs first because the finished command may have changed the active
    // preferences, and the button choices below depend on it.
    Globals::mAreActivePrefsTrashed = Globals::AreActivePrefsTrashed();
    Control<ProgressWheel>("StatusProgress").SetVisible(false);
    auto& status = Control<StaticText>("StatusLastAction");
    status.SetBold(false);
    status.SetText(Globals::GetLastActionText());
    status.Refresh(true);
    Control<ListBox>("ProfilesListbox").SetEnabled(true);
    Control<BevelButton>("ButtonRecall").SetEnabled(true);
    if (MenuItem* recall = MenuBarItem("FileRecall"))
        recall->SetEnabled(true);
    auto& store = Control<BevelButton>("ButtonStore");
    if (Globals::mAreActivePrefsTrashed) {
        // Trashed preferences forget the last profile copied before PopulateData lists the rows.
        Prefs::mLastFolderCopied.clear();
        Prefs::mLastFolderCopiedWasStored = false;
        store.SetEnabled(false);
        Control<BevelButton>("ButtonTrash").SetEnabled(false);
        Control<BevelButton>("ButtonCreate").SetEnabled(false);
    } else {
        if (Globals::mAnythingInFCPWorthStoring)
            store.SetEnabled(true);
        Control<BevelButton>("ButtonTrash").SetEnabled(true);
        Control<BevelButton>("ButtonCreate").SetEnabled(true);
    }
    Control<BevelButton>("ButtonBackup").SetEnabled(true);
    PopulateData();
    auto& list = Control<ListBox>("ProfilesListbox");
    // ButtonOptions follows the selection as it stands after the refresh.
    Control<BevelButton>("ButtonOptions").SetEnabled(list.SelCount() == 1);
    list.SetFocus();
    // This disables again the host-dependent buttons enabled just above.
    if (Globals::mIsHostAppRunning)
        DisableForFCP();
}

// The count of uncaught exceptions is taken now so the destructor can tell a normal exit from
// unwinding.
MainWindow::BusyState::BusyState(MainWindow& window, const std::string& statusText)
    : window_(window), exceptionsBefore_(std::uncaught_exceptions()) {
    window_.DisableBeforeAction(statusText);
}

// noexcept(false) lets an error from EnableAfterAction leave on a normal exit. During unwinding a
// second exception would end the program through std::terminate, so there it is swallowed.
MainWindow::BusyState::~BusyState() noexcept(false) {
    if (std::uncaught_exceptions() > exceptionsBefore_) {
        // Already leaving through an error, which goes on to whoever reports it; the window
        // is idle again either way, since that is the first thing the refresh does.
        try {
            window_.EnableAfterAction();
        } catch (...) {
        }
        return;
    }
    window_.EnableAfterAction();
}

// ---- enable tests

bool MainWindow::IsProfileSelected() const {
    // Each test is false while a command is busy. This one also needs exactly one selected row.
    return mCloseAllowed && Control<ListBox>("ProfilesListbox").SelCount() == 1;
}

bool MainWindow::IsEnableAllowed() const {
    return mCloseAllowed;
}

bool MainWindow::IsActiveTrashed() const {
    // True only when the host is not running and the active preferences are not trashed.
    return mCloseAllowed && !Globals::mIsHostAppRunning && !Globals::mAreActivePrefsTrashed;
}

bool MainWindow::IsHostRunning() const {
    // True only when the host is not running.
    return mCloseAllowed && !Globals::mIsHostAppRunning;
}

// All eight items built with auto-enable off are set here; an item whose lookup returns null is
// skipped.
void MainWindow::Event_EnableMenuItems() {
    const auto set = [this](const char* name, bool enabled) {
        if (MenuItem* item = MenuBarItem(name))
            item->SetEnabled(enabled);
    };
    set("LibraryRename", IsProfileSelected());
    set("LibraryDuplicate", IsProfileSelected());
    set("LibraryDelete", IsProfileSelected());
    set("FileRecall", IsHostRunning());
    set("FileStore", IsActiveTrashed());
    set("FileTrash", IsActiveTrashed());
    set("LibraryRefresh", IsEnableAllowed());
    set("LibraryBackup", IsEnableAllowed());
}

// ---- the Final Cut Pro watch

void MainWindow::CheckHostAppProcess() {
    FollowHostApp(ProcessManager::Process::OpenAppList());
}

bool MainWindow::RefusedWhileHostAppRuns() {
    // Commands call this just before acting and use OpenAppListFresh rather than the list the
    // timer reads. A true result means the caller should refuse.
    FollowHostApp(ProcessManager::Process::OpenAppListFresh());
    return Globals::mIsHostAppRunning;
}

void MainWindow::FollowHostApp(const std::vector<std::string>& processNames) {
    bool running = false;
    for (const std::string& name : processNames)
        if (Text::EqualsNoCase(name, kHostAppName))
            running = true;
    // State changes only on a transition, so a host that keeps running does not beep again every
    // second.
    if (running == Globals::mIsHostAppRunning)
        return;
    if (running)
        DisableForFCP();
    else
        EnableForFCP();
}

void MainWindow::CheckHostApp(bool start) {
    auto& timer = Control<Timer>("TimerHostApp");
    if (start) {
        // A repeating 1000 ms period; Reset restarts the count from this call.
        timer.SetPeriod(1000);
        timer.SetMode(Timer::kModeMultiple);
        timer.SetEnabled(true);
        timer.Reset();
        return;
    }
    timer.SetMode(Timer::kModeOff);
    timer.SetEnabled(false);
    EnableForFCP();
}

void MainWindow::TimerHostApp_Action() {
    // A command in the busy state waits for its file work while the event loop runs: the
    // watch waits too, and the command checks for itself before it acts.
    if (!mCloseAllowed)
        return;
    // Runs only while the window is idle.
    CheckHostAppProcess();
}

void MainWindow::EnableForFCP() {
    Globals::mIsHostAppRunning = false;
    Globals::mAreActivePrefsTrashed = Globals::AreActivePrefsTrashed();
    // Recall is always enabled here. Store, Trash and Create follow the trashed test just made.
    Control<BevelButton>("ButtonRecall").SetEnabled(true);
    const bool enable = !Globals::mAreActivePrefsTrashed;
    if (!enable) {
        Prefs::mLastFolderCopied.clear();
        Prefs::mLastFolderCopiedWasStored = false;
    }
    for (const char* name : {"ButtonStore", "ButtonTrash", "ButtonCreate"})
        Control<BevelButton>(name).SetEnabled(enable);
    auto& box = Control<Rectangle>("BoxStatus");
    box.SetFillColor(Color::RGB(204, 204, 204));
    box.SetBottomRightColor(Color::RGB(204, 204, 204));
    Control<Canvas>("FCPWarningGraphic").SetVisible(false);
    Control<BevelButton>("ButtonLaunchFCP").SetCaption("Launch FCP");
    auto& status = Control<StaticText>("StatusLastAction");
    status.SetBold(false);
    status.SetText(Globals::GetLastActionText());
}

void MainWindow::DisableForFCP() {
    // The flag is set first so the next FollowHostApp sees no change while the host keeps running.
    Globals::mIsHostAppRunning = true;
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash", "ButtonCreate"})
        Control<BevelButton>(name).SetEnabled(false);
    auto& box = Control<Rectangle>("BoxStatus");
    box.SetFillColor(Color::RGB(204, 153, 153));
    box.SetBottomRightColor(Color::RGB(204, 153, 153));
    auto& warning = Control<Canvas>("FCPWarningGraphic");
    // The warning is placed at (0, 64) on each call, keeping its own size.
    warning.SetBounds({0, 64, warning.Width(), warning.Height()});
    // Whole, with its "more info" link, also over the welcome picture of an empty list.
    warning.BringToFront();
    warning.SetVisible(true);
    Control<BevelButton>("ButtonLaunchFCP").SetCaption("Switch to FCP");
    auto& status = Control<StaticText>("StatusLastAction");
    status.SetBold(true);
    status.SetText("Final Cut Pro is Running!");
    Beep();
}

// ---- the launch button and the "more info" link

void MainWindow::ShowHideFCPLaunchButton() {
    auto& launch = Control<BevelButton>("ButtonLaunchFCP");
    try {
        // The button shows only when the host application's bundle exists in the Applications
        // folder. Any error while looking for it hides the button.
        launch.SetVisible(SpecialFolder::Applications().Child(kHostAppBundleName).Exists());
    } catch (const std::exception&) {
        launch.SetVisible(false);
    }
}

void MainWindow::ButtonLaunchFCP_Action() {
    try {
        // A failed launch, or one that throws, hides the button.
        if (!Desktop::Launch(SpecialFolder::Applications().Child(kHostAppBundleName), true))
            Control<BevelButton>("ButtonLaunchFCP").SetVisible(false);
    } catch (const std::exception&) {
        Control<BevelButton>("ButtonLaunchFCP").SetVisible(false);
    }
}

void MainWindow::FCPAlertMoreInfoHyperlink_MouseEnter() {
    Control<StaticText>("FCPAlertMoreInfoHyperlink").SetUnderline(true);
}

void MainWindow::FCPAlertMoreInfoHyperlink_MouseExit() {
    Control<StaticText>("FCPAlertMoreInfoHyperlink").SetUnderline(false);
}

bool MainWindow::FCPAlertMoreInfoHyperlink_MouseDown(int, int) {
    // A one-button caution alert, shown modally; the mouse-down returns false.
    MessageDialog d;
    d.SetIcon(MessageDialog::kIconCaution);
    d.actionButton = {"OK", true};
    d.cancelButton.visible = false;
    d.alternateActionButton.visible = false;
    d.message =
        "Unfortunately, it's not possible to access FCP's active preferences while FCP is still "
        "running.";
    d.explanation =
        "This is due to the fact that the configuration you're using in FCP at this moment "
        "hasn't (yet) been saved to the hard drive, but is held in RAM instead. ";
    d.ShowModal();
    return false;
}
