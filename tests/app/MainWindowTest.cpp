/*
 * Checks the main window as built from its definition: its size settings, each control's name,
 * kind, bounds, locks and container in creation order, the stacking order, the controls' first
 * settings and pictures, and how bounds follow the locks on resizing. Each test runs in a sandbox
 * after the settings are loaded as at start-up. One profile folder is made before the window
 * opens, so the list has a row. kControls is the expected definition and kParked names the
 * controls expected to be parked.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "BevelButton.h"
#include "Controls.h"
#include "Images.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "Prefs.h"
#include "Sandbox.h"

namespace {

// One-letter aliases for the lock flags keep the rows of kControls on one line; a row's locks are
// the OR of them.
constexpr int L = kLockLeft, T = kLockTop, R = kLockRight, B = kLockBottom;

// One expected control: its name, its kind as KindOf spells it, the name of its container or ""
// for the window, its bounds as left, top, width, height, and its lock flags.
struct ControlRow {
    const char* name;
    const char* kind;
    const char* in;  // "" for the window
    Bounds bounds;
    int locks;
};

// The window's definition, in creation order.
const ControlRow kControls[] = {
    {"ProfilesListbox0", "ListBox", "", {-412, 92, 127, 368}, L | T | R | B},
    {"ButtonOptions", "BevelButton", "", {-192, -14, 120, 22}, B},
    {"ButtonBackup0", "BevelButton", "", {-251, 721, 120, 22}, B},
    {"ButtonRecall0", "BevelButton", "", {-251, 451, 120, 60}, 0},
    {"ButtonStore0", "BevelButton", "", {-251, 519, 120, 60}, L | T},
    {"ButtonTrash0", "BevelButton", "", {-251, 584, 120, 60}, L | T},
    {"TimerHostApp", "Timer", "", {}, 0},
    {"ProfilesListbox", "ListBox", "", {140, 64, 371, 440}, L | T | R | B},
    {"StatusProgress", "ProgressWheel", "ProfilesListbox", {484, 64, 10, 10}, L | T},
    {"Rectangle1", "Rectangle", "", {512, 61, 6, 1000}, 0},
    {"FCPBox", "Rectangle", "", {-1, 63, 141, 441}, L | T | B},
    {"MoreControlsArrows", "Canvas", "FCPBox", {34, 307, 77, 20}, L | T},
    {"ButtonStore", "BevelButton", "FCPBox", {11, 153, 120, 60}, L | T},
    {"ButtonTrash", "BevelButton", "FCPBox", {21, 232, 100, 55}, L | T},
    {"GroupBox1", "GroupBox", "FCPBox", {8, 321, 122, 130}, L | T},
    {"ButtonRename", "BevelButton", "GroupBox1", {22, 349, 95, 22}, T},
    {"ButtonDelete", "BevelButton", "GroupBox1", {22, 383, 95, 22}, T},
    {"ButtonDuplicate", "BevelButton", "GroupBox1", {22, 417, 95, 22}, T},
    {"ButtonRecall", "BevelButton", "FCPBox", {11, 75, 120, 60}, 0},
    {"ButtonBackup", "BevelButton", "FCPBox", {22, 463, 95, 22}, T},
    {"MoreControlsText", "StaticText", "FCPBox", {20, 303, 100, 20}, 0},
    {"Canvas2", "Canvas", "", {-1, 0, 519, 64}, T},
    {"Canvas3", "Canvas", "", {0, 503, 518, 40}, L | B},
    {"ButtonLaunchFCP", "BevelButton", "Canvas3", {399, 512, 95, 22}, T},
    {"Rectangle2", "Rectangle", "", {-1, 60, 6, 1000}, 0},
    {"StatusLastAction", "StaticText", "", {-412, -66, 340, 20}, L | T | R},
    {"BoxStatus", "Rectangle", "", {-336, 75, 132, 238}, L | T | R},
    {"ButtonCreate", "BevelButton", "", {-251, 687, 120, 22}, B},
    {"FCPWarningGraphic", "Canvas", "", {-184, 64, 139, 250}, 0},
    {"FCPAlertMoreInfoHyperlink", "StaticText", "FCPWarningGraphic", {-163, 275, 100, 20}, 0},
    {"WelcomeOrientationGfx", "Canvas", "", {539, 0, 519, 572}, 0},
};

// The controls that ParkedControlsAreNeverShown expects the window to report as parked and never
// show.
const char* const kParked[] = {"ProfilesListbox0", "ButtonOptions", "ButtonBackup0",
                               "ButtonRecall0",    "ButtonStore0",  "ButtonTrash0",
                               "StatusLastAction", "BoxStatus",     "ButtonCreate"};

// Names a control's kind by trying each class with dynamic_cast in this order and taking the first
// match. A control of none of these classes gives "?", which matches no row of kControls.
std::string KindOf(const Control* c) {
    if (dynamic_cast<const ListBox*>(c))
        return "ListBox";
    if (dynamic_cast<const BevelButton*>(c))
        return "BevelButton";
    if (dynamic_cast<const Timer*>(c))
        return "Timer";
    if (dynamic_cast<const ProgressWheel*>(c))
        return "ProgressWheel";
    if (dynamic_cast<const Rectangle*>(c))
        return "Rectangle";
    if (dynamic_cast<const Canvas*>(c))
        return "Canvas";
    if (dynamic_cast<const GroupBox*>(c))
        return "GroupBox";
    if (dynamic_cast<const StaticText*>(c))
        return "StaticText";
    return "?";
}

// Bounds in the same left, top, width, height order as the rows of kControls, so snapshots can be
// compared after a resize.
Bounds BoundsOf(const RectControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

// Checks the four values one by one and names the control in each failure, so a wrong control
// shows without the trace.
void ExpectBounds(const RectControl& c, Bounds b) {
    EXPECT_EQ(c.Left(), b.left) << c.Name();
    EXPECT_EQ(c.Top(), b.top) << c.Name();
    EXPECT_EQ(c.Width(), b.width) << c.Name();
    EXPECT_EQ(c.Height(), b.height) << c.Name();
}

// The window opens in a sandbox, after the settings are loaded, as at start-up, with one
// profile in the library (so that the list, not the welcome picture, is shown).
class MainWindowTest : public testsupport::SandboxTest {
protected:
    // StartupPrefs must run first, because it sets the library location whose Profiles folder gets
    // Alpha. The folder must exist before MainWindow() opens the window, since opening fills the
    // list.
    void SetUp() override {
        SandboxTest::SetUp();
        Prefs::StartupPrefs();
        std::filesystem::create_directory(Prefs::mLocationLibrary.NativePath() / "Profiles/Alpha");
        // WindowSettings calls MainWindow() again and gets this same object, so w is the window
        // every test sees.
        w = &MainWindow();
    }
    // Discards the window before the sandbox folders go.
    void TearDown() override {
        Window::DiscardAll();
        SandboxTest::TearDown();
    }

    class MainWindow* w = nullptr;

    template <class C>
    C& Get(const char* name) {
        return w->Control<C>(name);
    }
};

// Minimum and maximum width are both 518, so only the height can change, between 362 and 1000.
TEST_F(MainWindowTest, WindowSettings) {
    EXPECT_EQ(w->Width(), 518);
    EXPECT_EQ(w->Height(), 542);
    EXPECT_EQ(w->MinWidth(), 518);
    EXPECT_EQ(w->MaxWidth(), 518);
    EXPECT_EQ(w->MinHeight(), 362);
    EXPECT_EQ(w->MaxHeight(), 1000);
    EXPECT_EQ(w->GetFrame(), Window::Frame::Document);
    EXPECT_TRUE(w->Resizable());
    EXPECT_EQ(w->Title(), "");
    EXPECT_EQ(w->GetMenuBar(), &MenuBar1());
    EXPECT_EQ(w->MenuBarItem("FileRecall"), MenuBar1().Lookup("FileRecall"));
    EXPECT_EQ(&MainWindow(), w);
}

// Controls are compared by position, so the window must create them in exactly the order of
// kControls. Controls that are not rectangular, such as the timer, are checked by name and kind
// only.
TEST_F(MainWindowTest, ControlsAsDefined) {
    ASSERT_EQ(w->Controls().size(), std::size(kControls));
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const ControlRow& row = kControls[i];
        SCOPED_TRACE(row.name);
        const Control* c = w->Controls()[i].get();
        EXPECT_EQ(c->Name(), row.name);
        EXPECT_EQ(KindOf(c), row.kind);
        auto* rc = dynamic_cast<const RectControl*>(c);
        if (!rc)
            continue;
        // Opening filled the list, whose layout step moved the welcome picture to 0, 0 (it
        // stays hidden while the list has rows); every other control stands as defined.
        if (row.name == std::string("WelcomeOrientationGfx"))
            ExpectBounds(*rc, {0, 0, row.bounds.width, row.bounds.height});
        else
            ExpectBounds(*rc, row.bounds);
        EXPECT_EQ(rc->Locks(), row.locks);
        // A control placed straight in the window has no container and compares as "".
        EXPECT_EQ(rc->Container() ? rc->Container()->Name() : "", row.in);
    }
}

// Later controls stand above earlier ones, a control placed in another above that one.
TEST_F(MainWindowTest, CreationOrderIsStackingOrder) {
    // Only controls placed straight in the window are direct children of the content widget. Their
    // indexes must rise strictly in creation order, and a later Qt child stands above an earlier
    // one. A widget not found gives -1, which fails against the starting -1.
    const QObjectList children = w->Content()->children();
    int last = -1;
    for (const auto& c : w->Controls()) {
        auto* rc = dynamic_cast<RectControl*>(c.get());
        if (!rc || rc->Container())
            continue;
        const int at = int(children.indexOf(rc->Widget()));
        EXPECT_GT(at, last) << rc->Name();
        last = at;
    }
}

// This is the list that is shown; ProfilesListbox0 is a parked list with its own row height of 22.
TEST_F(MainWindowTest, InitialSettingsOfTheControls) {
    auto& list = Get<ListBox>("ProfilesListbox");
    EXPECT_EQ(list.ColumnCount(), 1);
    EXPECT_TRUE(list.HasHeading());
    EXPECT_EQ(list.HeadingIndex(), -1);
    EXPECT_EQ(list.RowHeight(), 20);
    EXPECT_TRUE(list.HasBorder());
    EXPECT_EQ(Get<ListBox>("ProfilesListbox0").RowHeight(), 22);

    auto& rename = Get<BevelButton>("ButtonRename");
    EXPECT_EQ(rename.Caption(), "Rename");
    EXPECT_TRUE(rename.Bold());
    EXPECT_EQ(rename.HelpTag(), "Renames selected profile");
    EXPECT_EQ(Get<BevelButton>("ButtonDelete").HelpTag(), "Deletes selected profile");
    EXPECT_EQ(Get<BevelButton>("ButtonDuplicate").HelpTag(), "Duplicates selected profile");
    EXPECT_EQ(Get<BevelButton>("ButtonBackup").Caption(), "Backups");
    EXPECT_EQ(Get<BevelButton>("ButtonRecall").HelpTag(), "Loads the selected profile into FCP");
    EXPECT_EQ(Get<BevelButton>("ButtonStore").HelpTag(), "");
    EXPECT_EQ(Get<BevelButton>("ButtonStore").Caption(), "");
    EXPECT_EQ(Get<GroupBox>("GroupBox1").Caption(), "Manage Profiles");

    auto& options = Get<BevelButton>("ButtonOptions");
    EXPECT_EQ(options.Caption(), "Options");
    // HasMenu gives an int, 1 for a button with a menu, as in the table of BevelButtonSettings.
    EXPECT_EQ(options.HasMenu(), 1);

    auto& launch = Get<BevelButton>("ButtonLaunchFCP");
    EXPECT_FALSE(launch.Visible());
    EXPECT_EQ(launch.Caption(), "");
    EXPECT_EQ(launch.TextSize(), 12);
    EXPECT_TRUE(launch.Bold());
    EXPECT_EQ(launch.HelpTag(), "Launches (or Switches to) Final Cut Pro");

    auto& more = Get<StaticText>("MoreControlsText");
    EXPECT_FALSE(more.Visible());
    EXPECT_EQ(more.Text(), "MORE");
    EXPECT_EQ(more.TextColor(), Color::RGB(125, 0, 0));
    EXPECT_EQ(more.TextSize(), 11);
    EXPECT_EQ(more.TextAlign(), StaticText::kAlignCenter);
    EXPECT_EQ(more.HelpTag(), "[click for more options]");

    auto& link = Get<StaticText>("FCPAlertMoreInfoHyperlink");
    EXPECT_EQ(link.Text(), "more info");
    EXPECT_EQ(link.HelpTag(), "[click for more info on this restriction]");

    auto& status = Get<StaticText>("StatusLastAction");
    EXPECT_EQ(status.TextSize(), 12);
    EXPECT_FALSE(status.Bold());

    auto& box = Get<Rectangle>("BoxStatus");
    EXPECT_FALSE(box.Visible());
    EXPECT_EQ(box.FillColor(), Color::RGB(204, 204, 204));
    EXPECT_EQ(box.TopLeftColor(), Color::RGB(153, 153, 153));
    EXPECT_EQ(Get<Rectangle>("FCPBox").FillColor(), Color::RGB(255, 255, 255));
    EXPECT_EQ(Get<Rectangle>("Rectangle1").FillColor(), Color::RGB(0, 0, 0));

    EXPECT_FALSE(Get<ProgressWheel>("StatusProgress").Visible());
    EXPECT_FALSE(Get<Canvas>("FCPWarningGraphic").Visible());
    // The list has a row, so the welcome picture is hidden, and opening started the watch.
    EXPECT_FALSE(Get<Canvas>("WelcomeOrientationGfx").Visible());
    // The host-app timer repeats with a period of 1000 and is already running once the window has
    // opened.
    auto& timer = Get<Timer>("TimerHostApp");
    EXPECT_EQ(timer.Mode(), Timer::kModeMultiple);
    EXPECT_EQ(timer.Period(), 1000);
    EXPECT_TRUE(timer.IsRunning());
}

// Each row gives the expected bevel, icon alignment, caption alignment, caption placement and menu
// flag as the numbers the BevelButton getters return. Each button also starts at menu value 0 and
// takes no keyboard focus.
TEST_F(MainWindowTest, BevelButtonSettings) {
    struct Row {
        const char* name;
        int bevel, iconAlign, captionAlign, captionPlacement, hasMenu;
    };
    const Row rows[] = {
        {"ButtonRecall", 3, 4, 3, 1, 0},  {"ButtonStore", 3, 4, 3, 4, 0},
        {"ButtonTrash", 3, 1, 3, 4, 0},   {"ButtonRename", 0, 1, 0, 0, 0},
        {"ButtonDelete", 0, 1, 0, 0, 0},  {"ButtonDuplicate", 0, 1, 0, 0, 0},
        {"ButtonBackup", 0, 1, 0, 0, 0},  {"ButtonLaunchFCP", 0, 1, 3, 0, 0},
        {"ButtonRecall0", 3, 1, 3, 4, 0}, {"ButtonStore0", 3, 1, 3, 4, 0},
        {"ButtonTrash0", 3, 1, 3, 4, 0},  {"ButtonBackup0", 3, 1, 0, 0, 0},
        {"ButtonCreate", 3, 1, 0, 0, 0},  {"ButtonOptions", 3, 1, 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto& b = Get<BevelButton>(r.name);
        EXPECT_EQ(b.GetBevel(), r.bevel);
        EXPECT_EQ(b.GetIconAlign(), r.iconAlign);
        EXPECT_EQ(b.GetCaptionAlign(), r.captionAlign);
        EXPECT_EQ(b.GetCaptionPlacement(), r.captionPlacement);
        EXPECT_EQ(b.HasMenu(), r.hasMenu);
        EXPECT_EQ(b.MenuValue(), 0);
        EXPECT_EQ(b.Widget()->focusPolicy(), Qt::NoFocus);
    }
}

// Each picture is compared with what its accessor returns when called here. The launch button has
// no icon at all.
TEST_F(MainWindowTest, PicturesComeFromTheirAccessors) {
    const std::pair<const char*, PicturePtr (*)()> icons[] = {
        {"ButtonOptions", iconoptions},
        {"ButtonBackup0", iconbackup},
        {"ButtonRecall0", iconrecall},
        {"ButtonStore0", iconstore},
        {"ButtonTrash0", icontrash},
        {"ButtonStore", UI_RedesignKX081123a4b_17},
        {"ButtonTrash", UI_RedesignKX081123a4b_21},
        {"ButtonRename", iconrename},
        {"ButtonDelete", icondelete},
        {"ButtonDuplicate", iconcreate},
        {"ButtonRecall", UI_RedesignKX081123a4b_07},
        {"ButtonBackup", iconbackup},
        {"ButtonCreate", iconcreate},
    };
    for (const auto& [name, accessor] : icons)
        EXPECT_EQ(Get<BevelButton>(name).Icon(), accessor()) << name;
    EXPECT_EQ(Get<BevelButton>("ButtonLaunchFCP").Icon(), nullptr);

    const std::pair<const char*, PicturePtr (*)()> backdrops[] = {
        {"MoreControlsArrows", UI_RedesignKX080907a2_29a},
        {"Canvas2", UI_RedesignKX080920a1newFCPheader_03},
        {"Canvas3", UI_RedesignKX080908a3_25FullDragCorner},
        {"FCPWarningGraphic", UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03},
        {"WelcomeOrientationGfx", VTUIgreetingtext081123a5fill},
    };
    for (const auto& [name, accessor] : backdrops)
        EXPECT_EQ(Get<Canvas>(name).Backdrop(), accessor()) << name;
}

// Growing lengthens the list and the left panel and moves the footer with the launch button
// down; nothing else moves. Back at 542 everything is where it started.
TEST_F(MainWindowTest, ResizingFollowsTheLocks) {
    // Bounds of each rectangular control at the opening height of 542, used by both checks below.
    std::map<std::string, Bounds> before;
    for (const auto& c : w->Controls())
        if (auto* rc = dynamic_cast<RectControl*>(c.get()))
            before[rc->Name()] = BoundsOf(*rc);

    w->Show();
    // Growing from 542 to 1000 adds 458. The list's height goes from 440 to 898 and FCPBox's from
    // 441 to 899, both being locked top and bottom. Canvas3, locked at the bottom, moves its top
    // from 503 to 961 and keeps its height of 40. ButtonLaunchFCP is locked only at the top but
    // moves with its container Canvas3, from 512 to 970.
    w->SetHeight(1000);
    ASSERT_EQ(w->Height(), 1000);
    ExpectBounds(Get<ListBox>("ProfilesListbox"), {140, 64, 371, 898});
    ExpectBounds(Get<Rectangle>("FCPBox"), {-1, 63, 141, 899});
    ExpectBounds(Get<Canvas>("Canvas3"), {0, 961, 518, 40});
    ExpectBounds(Get<BevelButton>("ButtonLaunchFCP"), {399, 970, 95, 22});
    for (const char* same :
         {"ButtonRecall", "ButtonStore", "ButtonTrash", "GroupBox1", "ButtonRename", "ButtonDelete",
          "ButtonDuplicate", "ButtonBackup", "MoreControlsArrows", "MoreControlsText", "Canvas2",
          "Rectangle1", "Rectangle2", "StatusProgress", "FCPWarningGraphic",
          "FCPAlertMoreInfoHyperlink", "WelcomeOrientationGfx"})
        ExpectBounds(w->Control<RectControl>(same), before[same]);

    // The same through the toolkit, as when the user drags the size.
    w->Widget()->resize(518, w->Widget()->height() - 1000 + 542);
    // The resize asks for the widget's own height minus the grown Height(), plus 542, so any
    // height the widget has beyond the window's content stays. Handling events lets the window
    // take the new size before Height() is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(w->Height(), 542);
    for (const auto& [name, bounds] : before) ExpectBounds(w->Control<RectControl>(name), bounds);
}

// Width stays at 518 whatever is asked. Height is clamped into 362..1000, so 2000 gives 1000 and
// 100 gives 362. The widget's minimum and maximum width are equal, so dragging cannot change the
// width either.
TEST_F(MainWindowTest, SizeLimits) {
    w->SetWidth(700);
    EXPECT_EQ(w->Width(), 518);
    w->SetHeight(2000);
    EXPECT_EQ(w->Height(), 1000);
    w->SetHeight(100);
    EXPECT_EQ(w->Height(), 362);
    EXPECT_EQ(w->Widget()->minimumWidth(), w->Widget()->maximumWidth());
}

// A parked control keeps its Visible flag as set yet is never shown, before and after a resize.
// ButtonRecall, which is not parked, is checked as shown for contrast.
TEST_F(MainWindowTest, ParkedControlsAreNeverShown) {
    w->Show();
    for (const char* name : kParked) {
        auto& c = w->Control<RectControl>(name);
        EXPECT_TRUE(c.IsParked()) << name;
        c.SetVisible(true);
        EXPECT_TRUE(c.Visible()) << name;
        EXPECT_FALSE(c.IsShown()) << name;
        EXPECT_FALSE(c.Widget()->isVisible()) << name;
    }
    w->SetHeight(1000);
    for (const char* name : kParked) EXPECT_FALSE(w->Control<RectControl>(name).IsShown()) << name;
    // Outside the window too until code moves it in.
    EXPECT_FALSE(Get<Canvas>("WelcomeOrientationGfx").IsShown());
    EXPECT_TRUE(Get<BevelButton>("ButtonRecall").IsShown());
}

// The launch button's captions show whole in its 95 x 22 pixels: "Launch FCP" at its 12-point
// size, "Switch to FCP" at a size that fits.
TEST_F(MainWindowTest, LaunchButtonShowsItsWholeCaption) {
    // EnableForFCP and DisableForFCP switch the caption. The longer "Switch to FCP" is shown at a
    // smaller size between 9 and 12 points, while the button keeps its 95 by 22 size.
    auto& launch = Get<BevelButton>("ButtonLaunchFCP");
    w->EnableForFCP();
    EXPECT_EQ(launch.ShownCaption(), "Launch FCP");
    EXPECT_EQ(launch.ShownTextSize(), 12);
    w->DisableForFCP();
    EXPECT_EQ(launch.ShownCaption(), "Switch to FCP");
    EXPECT_LE(launch.ShownTextSize(), 12);
    EXPECT_GE(launch.ShownTextSize(), 9);
    EXPECT_EQ(launch.Width(), 95);
    EXPECT_EQ(launch.Height(), 22);
}

// The link sits in FCPWarningGraphic and moves with it. It is defined at left -163 with the
// graphic at -184, so it lands at -163 + 184 = 21 when the graphic moves to 0. Its top stays 275
// because the graphic's top is 64 both times.
TEST_F(MainWindowTest, WarningGraphicCoversTheCommandButtons) {
    w->Show();
    auto& warning = Get<Canvas>("FCPWarningGraphic");
    auto& link = Get<StaticText>("FCPAlertMoreInfoHyperlink");
    EXPECT_FALSE(link.IsShown());
    warning.SetLeft(0);
    warning.SetTop(64);
    warning.SetVisible(true);
    EXPECT_TRUE(warning.IsShown());
    EXPECT_EQ(link.Left(), 21);
    EXPECT_EQ(link.Top(), 275);
    EXPECT_TRUE(link.IsShown());
    for (const char* name : {"ButtonRecall", "ButtonStore", "ButtonTrash"}) {
        auto& b = Get<BevelButton>(name);
        // The graphic is created after FCPBox, which holds these buttons, so it stands above them
        // and childAt at each button's centre finds it.
        const QPoint centre(b.Left() + b.Width() / 2, b.Top() + b.Height() / 2);
        EXPECT_EQ(w->Content()->childAt(centre), warning.Widget()) << name;
    }
}

// The welcome picture is the last control made, so it is the content widget's last child and the
// topmost. At 519 by 572 it covers the whole 518 by 542 window.
TEST_F(MainWindowTest, WelcomePictureCoversEverything) {
    w->Show();
    auto& welcome = Get<Canvas>("WelcomeOrientationGfx");
    welcome.SetLeft(0);
    welcome.SetTop(0);
    welcome.SetVisible(true);
    EXPECT_TRUE(welcome.IsShown());
    EXPECT_EQ(w->Content()->children().last(), welcome.Widget());
    EXPECT_EQ(w->Content()->childAt(QPoint(300, 300)), welcome.Widget());
    const QRect covered(welcome.Left(), welcome.Top(), welcome.Width(), welcome.Height());
    EXPECT_TRUE(covered.contains(QRect(0, 0, w->Width(), w->Height())));
}

}  // namespace
