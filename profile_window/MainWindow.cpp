/*
 * Builds the main window's fixed-width layout and every one of its controls. Layout sets the frame
 * and size limits, and CreateControls0 adds each control by name, with its rectangle, lock edges
 * and an optional parent control. It routes control events to MainWindow's handler methods through
 * lambdas that capture this. The helpers in the unnamed namespace give the lists, bevel buttons,
 * black bars and link texts their shared settings. MainWindow() gives callers the window itself.
 */
#include "MainWindow.h"

#include "BevelButton.h"
#include "Controls.h"
#include "Images.h"
#include "ListBox.h"
#include "MenuBar1.h"

namespace {

// Combined lock flags; kLTRB, used only by the two lists, ties all four edges so a list follows
// the window as it resizes.
constexpr int kLT = kLockLeft | kLockTop;
constexpr int kLTR = kLockLeft | kLockTop | kLockRight;
constexpr int kLTRB = kLockLeft | kLockTop | kLockRight | kLockBottom;

// Shared by both lists, which differ only in row height (22 for the parked list, 20 for the
// visible one): one column with a heading, vertical scrolling only, single selection, border and
// no focus ring.
void SetUpList(ListBox& list, int rowHeight) {
    list.SetColumnCount(1);
    list.SetHasHeading(true);
    list.SetHeadingIndex(-1);
    list.SetScrollBarVertical(true);
    list.SetScrollBarHorizontal(false);
    list.SetGridLines(false);
    list.SetRowHeight(rowHeight);
    list.SetSelectionType(ListBox::kSelectionSingle);
    list.SetHasBorder(true);
    list.SetUseFocusRing(false);
}

// hasMenu defaults to 0 and only ButtonOptions passes 1; the menu value is reset to 0 for every
// button set up here.
void SetUpButton(BevelButton& b, PicturePtr icon, int bevel, int iconAlign, int captionAlign,
                 int captionPlacement, int hasMenu = 0) {
    b.SetIcon(std::move(icon));
    b.SetBevel(bevel);
    b.SetIconAlign(iconAlign);
    b.SetCaptionAlign(captionAlign);
    b.SetCaptionPlacement(captionPlacement);
    b.SetHasMenu(hasMenu);
    b.SetMenuValue(0);
}

// A small button of the left panel: icon and bold caption.
void SetUpSmallButton(BevelButton& b, const char* caption, const char* helpTag, PicturePtr icon) {
    SetUpButton(b, std::move(icon), 0, 1, 0, 0);
    b.SetCaption(caption);
    b.SetBold(true);
    b.SetHelpTag(helpTag);
}

// Black fill and black edges on every side make a plain dividing bar; both bars are 1000 high, the
// window's maximum height, so they reach the bottom at any allowed size.
void SetUpBar(Rectangle& r) {
    r.SetFillColor(Color::RGB(0, 0, 0));
    r.SetBorderWidth(1);
    r.SetTopLeftColor(Color::RGB(0, 0, 0));
    r.SetBottomRightColor(Color::RGB(0, 0, 0));
}

// Used for the MORE indicator and the more info link: single-line, centred, 11-point text with a
// help tag.
void SetUpLink(StaticText& t, const char* text, const char* helpTag) {
    t.SetText(text);
    t.SetMultiline(false);
    t.SetTextAlign(StaticText::kAlignCenter);
    t.SetTextColor(Color::Hex(0x7D0000));
    t.SetTextSize(11);
    t.SetHelpTag(helpTag);
}

}  // namespace

// Equal minimum and maximum pin the width to 518, so resizing changes only the height, between 362
// and 1000.
void MainWindow::Layout() {
    SetMenuBar(&MenuBar1());
    SetWidth(518);
    SetHeight(542);
    SetMinWidth(518);
    SetMaxWidth(518);
    SetMinHeight(362);
    SetMaxHeight(1000);
    SetFrame(Frame::Document);
    SetCloseBox(true);
    SetMinimizeBox(true);
    SetZoomBox(false);
    SetResizable(true);
}

// Forwards to CreateControls0, which builds every control in one pass.
void MainWindow::CreateControls() {
    CreateControls0();
}

void MainWindow::CreateControls0() {
    // The 0-suffixed list and buttons lie wholly at negative x (this list spans -412 to -285),
    // outside the 518-wide window.
    auto& list0 = Add<ListBox>("ProfilesListbox0", {-412, 92, 127, 368}, kLTRB);
    SetUpList(list0, 22);
    // The parked list is never filled; it paints and ignores heading clicks as the profile
    // list does.
    list0.CellBackgroundPaint = [this](Graphics& g, int row, int column) {
        return ProfilesListbox_CellBackgroundPaint(g, row, column);
    };
    list0.HeaderPressed = [&list0](int) {
        list0.SetHeadingIndex(-1);
        return false;
    };
    list0.SortColumn = [&list0](int) {
        list0.SetHeadingIndex(-1);
        return true;
    };
    list0.Change = [this] { ProfilesListbox0_Change(); };

    // The only button set up with hasMenu 1.
    auto& options = Add<BevelButton>("ButtonOptions", {-192, -14, 120, 22}, kLockBottom);
    SetUpButton(options, iconoptions(), 3, 1, 0, 0, 1);
    options.SetCaption("Options");
    options.Open = [this] { ButtonOptions_Open(); };
    options.Action = [this] { ButtonOptions_Action(); };

    auto& backup0 = Add<BevelButton>("ButtonBackup0", {-251, 721, 120, 22}, kLockBottom);
    SetUpButton(backup0, iconbackup(), 3, 1, 0, 0);
    backup0.SetCaption("Backup");
    backup0.Action = [this] { ButtonBackup0_Action(); };

    auto& recall0 = Add<BevelButton>("ButtonRecall0", {-251, 451, 120, 60});
    SetUpButton(recall0, iconrecall(), 3, 1, 3, 4);
    recall0.SetCaption("Load Profile");
    recall0.Action = [this] { ButtonRecall0_Action(); };

    auto& store0 = Add<BevelButton>("ButtonStore0", {-251, 519, 120, 60}, kLT);
    SetUpButton(store0, iconstore(), 3, 1, 3, 4);
    store0.SetCaption("Save Active");
    store0.Action = [this] { ButtonStore0_Action(); };

    auto& trash0 = Add<BevelButton>("ButtonTrash0", {-251, 584, 120, 60}, kLT);
    SetUpButton(trash0, icontrash(), 3, 1, 3, 4);
    trash0.SetCaption("Trash Active");
    trash0.Action = [this] { ButtonTrash0_Action(); };

    // Created switched off with a period of 1000, so it fires only after its mode is changed; each
    // tick runs TimerHostApp_Action.
    auto& timer = Add<Timer>("TimerHostApp");
    timer.SetMode(Timer::kModeOff);
    timer.SetPeriod(1000);
    timer.Action = [this] { TimerHostApp_Action(); };

    // The visible list runs from x 140 to 511, next to Rectangle1 at 512 and to the left panel
    // ending at 140; with all edges locked it grows with the window's height.
    auto& list = Add<ListBox>("ProfilesListbox", {140, 64, 371, 440}, kLTRB);
    SetUpList(list, 20);
    list.CellBackgroundPaint = [this](Graphics& g, int row, int column) {
        return ProfilesListbox_CellBackgroundPaint(g, row, column);
    };
    list.HeaderPressed = [this](int column) { return ProfilesListbox_HeaderPressed(column); };
    list.SortColumn = [this](int column) { return ProfilesListbox_SortColumn(column); };
    list.Change = [this] { ProfilesListbox_Change(); };

    // Parented to the list: at x 484 to 494 and y 64 it sits in the list's top right corner,
    // hidden until made visible.
    Add<ProgressWheel>("StatusProgress", {484, 64, 10, 10}, kLT, "ProfilesListbox")
        .SetVisible(false);

    SetUpBar(Add<Rectangle>("Rectangle1", {512, 61, 6, 1000}));

    // The left panel spans x -1 to 140 and is locked top and bottom, so it stretches with the
    // window's height.
    auto& panel = Add<Rectangle>("FCPBox", {-1, 63, 141, 441}, kLockLeft | kLockTop | kLockBottom);
    panel.SetFillColor(Color::RGB(255, 255, 255));
    panel.SetBorderWidth(1);
    panel.SetTopLeftColor(Color::RGB(0, 0, 0));
    panel.SetBottomRightColor(Color::RGB(0, 0, 0));

    Add<Canvas>("MoreControlsArrows", {34, 307, 77, 20}, kLT, "FCPBox")
        .SetBackdrop(UI_RedesignKX080907a2_29a());

    auto& store = Add<BevelButton>("ButtonStore", {11, 153, 120, 60}, kLT, "FCPBox");
    SetUpButton(store, UI_RedesignKX081123a4b_17(), 3, 4, 3, 4);
    store.Action = [this] { ButtonStore_Action(); };
    store.MouseDown = [this](int x, int y) { return ButtonStore_MouseDown(x, y); };
    store.MouseEnter = [this] { ButtonStore_MouseEnter(); };

    auto& trash = Add<BevelButton>("ButtonTrash", {21, 232, 100, 55}, kLT, "FCPBox");
    SetUpButton(trash, UI_RedesignKX081123a4b_21(), 3, 1, 3, 4);
    trash.Action = [this] { ButtonTrash_Action(); };
    trash.MouseEnter = [this] { ButtonTrash_MouseEnter(); };

    // The three manage buttons below sit 34 apart at y 349, 383 and 417; the last ends at 439,
    // inside the box's bottom edge at 451.
    Add<GroupBox>("GroupBox1", {8, 321, 122, 130}, kLT, "FCPBox").SetCaption("Manage Profiles");

    auto& rename = Add<BevelButton>("ButtonRename", {22, 349, 95, 22}, kLockTop, "GroupBox1");
    SetUpSmallButton(rename, "Rename", "Renames selected profile", iconrename());
    rename.Action = [this] { ButtonRename_Action(); };
    auto& remove = Add<BevelButton>("ButtonDelete", {22, 383, 95, 22}, kLockTop, "GroupBox1");
    SetUpSmallButton(remove, "Delete", "Deletes selected profile", icondelete());
    remove.Action = [this] { ButtonDelete_Action(); };
    auto& duplicate = Add<BevelButton>("ButtonDuplicate", {22, 417, 95, 22}, kLockTop, "GroupBox1");
    SetUpSmallButton(duplicate, "Duplicate", "Duplicates selected profile", iconcreate());
    duplicate.Action = [this] { ButtonDuplicate_Action(); };

    auto& recall = Add<BevelButton>("ButtonRecall", {11, 75, 120, 60}, kLockNone, "FCPBox");
    SetUpButton(recall, UI_RedesignKX081123a4b_07(), 3, 4, 3, 1);
    recall.SetHelpTag("Loads the selected profile into FCP");
    recall.Action = [this] { ButtonRecall_Action(); };

    auto& backup = Add<BevelButton>("ButtonBackup", {22, 463, 95, 22}, kLockTop, "FCPBox");
    SetUpSmallButton(backup, "Backups", "Backs up all profiles", iconbackup());
    backup.Action = [this] { ButtonBackup_Action(); };

    // Hidden at first; its look comes from SetUpLink, and its three mouse events go to the
    // MoreControlsText handlers.
    auto& more = Add<StaticText>("MoreControlsText", {20, 303, 100, 20}, kLockNone, "FCPBox");
    more.SetVisible(false);
    SetUpLink(more, "MORE", "[click for more options]");
    more.MouseDown = [this](int x, int y) { return MoreControlsText_MouseDown(x, y); };
    more.MouseEnter = [this] { MoreControlsText_MouseEnter(); };
    more.MouseExit = [this] { MoreControlsText_MouseExit(); };

    Add<Canvas>("Canvas2", {-1, 0, 519, 64}, kLockTop)
        .SetBackdrop(UI_RedesignKX080920a1newFCPheader_03());
    Add<Canvas>("Canvas3", {0, 503, 518, 40}, kLockLeft | kLockBottom)
        .SetBackdrop(UI_RedesignKX080908a3_25FullDragCorner());

    // Hidden, with no icon and an empty caption as built here; its y of 512 lies inside Canvas3,
    // which spans 503 to 543.
    auto& launch = Add<BevelButton>("ButtonLaunchFCP", {399, 512, 95, 22}, kLockTop, "Canvas3");
    launch.SetVisible(false);
    SetUpButton(launch, nullptr, 0, 1, 3, 0);
    launch.SetCaption("");
    launch.SetTextSize(12);
    launch.SetBold(true);
    launch.SetHelpTag("Launches (or Switches to) Final Cut Pro");
    launch.Action = [this] { ButtonLaunchFCP_Action(); };

    SetUpBar(Add<Rectangle>("Rectangle2", {-1, 60, 6, 1000}));

    // Like the 0-suffixed controls, the status text and the gray status box start outside the
    // window, at x -412 and -336.
    auto& status = Add<StaticText>("StatusLastAction", {-412, -66, 340, 20}, kLTR);
    status.SetText("");
    status.SetMultiline(false);
    status.SetTextAlign(StaticText::kAlignCenter);
    status.SetTextColor(Color::RGB(0, 0, 0));
    status.SetTextSize(12);
    status.SetBold(false);

    auto& box = Add<Rectangle>("BoxStatus", {-336, 75, 132, 238}, kLTR);
    box.SetVisible(false);
    box.SetFillColor(Color::RGB(204, 204, 204));
    box.SetBorderWidth(1);
    box.SetTopLeftColor(Color::RGB(153, 153, 153));
    box.SetBottomRightColor(Color::RGB(204, 204, 204));

    auto& create = Add<BevelButton>("ButtonCreate", {-251, 687, 120, 22}, kLockBottom);
    SetUpButton(create, iconcreate(), 3, 1, 0, 0);
    create.SetCaption("Create");
    create.Action = [this] { ButtonCreate_Action(); };

    // The warning graphic (x -184 to -45) and its more-info link, parented to it, start hidden and
    // outside the window.
    auto& warning = Add<Canvas>("FCPWarningGraphic", {-184, 64, 139, 250});
    warning.SetBackdrop(UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03());
    warning.SetVisible(false);

    auto& moreInfo = Add<StaticText>("FCPAlertMoreInfoHyperlink", {-163, 275, 100, 20}, kLockNone,
                                     "FCPWarningGraphic");
    SetUpLink(moreInfo, "more info", "[click for more info on this restriction]");
    moreInfo.MouseEnter = [this] { FCPAlertMoreInfoHyperlink_MouseEnter(); };
    moreInfo.MouseExit = [this] { FCPAlertMoreInfoHyperlink_MouseExit(); };
    moreInfo.MouseDown = [this](int x, int y) { return FCPAlertMoreInfoHyperlink_MouseDown(x, y); };

    // Placed at x 539, past the window's 518-pixel width.
    Add<Canvas>("WelcomeOrientationGfx", {539, 0, 519, 572})
        .SetBackdrop(VTUIgreetingtext081123a5fill());
}

// This function shares the class's name and hides it in the enclosing scope, so the type has to be
// written as class MainWindow; the result comes from Window::SingleInstance.
class MainWindow& MainWindow() {
    return Window::SingleInstance<class MainWindow>();
}
