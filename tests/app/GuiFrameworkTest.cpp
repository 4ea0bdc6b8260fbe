/*
 * Exercises the Qt-based window and control framework. It covers lock-driven placement, the close
 * and quit chain between windows and the Application, key routing to buttons and menu shortcuts,
 * menu handlers and enabling, a set of controls, pictures and the desktop opener. Most tests build
 * a window through NewWindow, send synthetic Qt events straight to a control's widget, and then
 * read the framework's state or grab the widget's pixels. The fixture's TearDown discards every
 * window and clears the pop-up responder after each test. That way every test starts with no open
 * windows and no scripted menu answer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <set>

#include "Application.h"
#include "BevelButton.h"
#include "Controls.h"
#include "Desktop.h"
#include "Exceptions.h"
#include "ListBox.h"
#include "MenuItem.h"
#include "Sandbox.h"
#include "TestWindow.h"
#include "Text.h"
#include "Window.h"

namespace {

class GuiFrameworkTest : public ::testing::Test {
protected:
    // Discards every window the test left open, so the OpenWindows counts checked in later tests
    // start from zero. It also clears any pop-up responder a test installed.
    void TearDown() override {
        Window::DiscardAll();
        MenuItem::SetPopUpResponderForTesting({});
    }
};

// ---- placement and locks

TEST_F(GuiFrameworkTest, ControlsInAContainerMoveWithIt) {
    // Footer and Panel act as containers: a control added with a container name is placed inside
    // it and moves with it.
    auto& w = NewWindow([](TestWindow& w) {
        w.Add<Rectangle>("Footer", {0, 160, 300, 40}, kLockLeft | kLockBottom);
        w.Add<PushButton>("InFooter", {200, 170, 80, 20}, kLockTop, "Footer");
        w.Add<Rectangle>("Panel", {0, 0, 100, 160}, kLockTop | kLockBottom);
        w.Add<PushButton>("Top", {10, 10, 80, 20}, kLockTop, "Panel");
        w.Add<PushButton>("Bottom", {10, 130, 80, 20}, kLockBottom, "Panel");
        w.Add<Rectangle>("Fill", {10, 40, 80, 80}, kLockTop | kLockBottom, "Panel");
    });
    // Each expectation below is 100 more than its starting value or unchanged. Bottom-locked
    // controls move 100 down (Footer 160 to 260, and InFooter with it 170 to 270, Bottom 130 to
    // 230). Top-and-bottom-locked ones grow by 100 (Panel 160 to 260, Fill 80 to 180), and the
    // top-locked Top stays at 10.
    w.SetHeight(300);
    EXPECT_EQ(w.Control<Rectangle>("Footer").Top(), 260);
    EXPECT_EQ(w.Control<PushButton>("InFooter").Top(), 270);
    EXPECT_EQ(w.Control<Rectangle>("Panel").Height(), 260);
    EXPECT_EQ(w.Control<PushButton>("Top").Top(), 10);
    EXPECT_EQ(w.Control<PushButton>("Bottom").Top(), 230);
    EXPECT_EQ(w.Control<Rectangle>("Fill").Height(), 180);

    // Moved by code, the container takes its controls along; resized, they follow its edges.
    w.Control<Rectangle>("Footer").SetLeft(-50);
    // InFooter moves with its container: 200 - 50 = 150.
    EXPECT_EQ(w.Control<PushButton>("InFooter").Left(), 150);
    // Shrinking Panel back by 100 undoes its children's changes: Bottom returns to 130 and Fill to
    // 80, while Top keeps 10.
    w.Control<Rectangle>("Panel").SetHeight(160);
    EXPECT_EQ(w.Control<PushButton>("Bottom").Top(), 130);
    EXPECT_EQ(w.Control<Rectangle>("Fill").Height(), 80);
    EXPECT_EQ(w.Control<PushButton>("Top").Top(), 10);
}

TEST_F(GuiFrameworkTest, ParkedControlShowsOnlyInsideTheWindow) {
    // A left of -100 with a width of 50 puts the button wholly outside the window, which the
    // framework calls parked.
    auto& w = NewWindow([](TestWindow& w) { w.Add<PushButton>("B", {-100, 10, 50, 20}); });
    w.Show();
    auto& b = w.Control<PushButton>("B");
    // Parked means Visible stays true while IsShown is false; moving it inside to left 10 shows
    // it.
    EXPECT_TRUE(b.IsParked());
    EXPECT_TRUE(b.Visible());
    EXPECT_FALSE(b.IsShown());
    b.SetLeft(10);
    EXPECT_TRUE(b.IsShown());
    b.SetVisible(false);
    // Turning visibility off and on while parked again does not show the control; only its
    // position decides.
    b.SetLeft(-100);
    b.SetVisible(true);
    EXPECT_FALSE(b.IsShown());
}

TEST_F(GuiFrameworkTest, ControlLookupByNameAndKind) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<PushButton>("OK", {10, 10, 50, 20}); });
    // Lookup ignores case, so "ok" finds "OK".
    EXPECT_NO_THROW(w.Control<PushButton>("ok"));
    // A name held by a control of another kind throws out_of_range, as does an unknown name, and a
    // duplicate name in Add throws invalid_argument.
    EXPECT_THROW(w.Control<StaticText>("OK"), std::out_of_range);
    EXPECT_THROW(w.Control<PushButton>("Missing"), std::out_of_range);
    EXPECT_THROW(w.Add<PushButton>("OK"), std::invalid_argument);
}

// ---- closing and quitting

TEST_F(GuiFrameworkTest, CloseRunsThroughCancelClose) {
    // A refused close leaves the window open and runs no Close event. The accepted close runs
    // exactly one and drops the window from OpenWindows.
    auto& w = NewWindow();
    w.refuseClose = true;
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(w.IsClosed());
    EXPECT_EQ(w.closeEvents, 0);
    w.refuseClose = false;
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(w.closeEvents, 1);
    EXPECT_TRUE(Window::OpenWindows().empty());
}

// A quit asks every window, and a single refusal cancels it: no quit is requested and both windows
// stay open.
TEST_F(GuiFrameworkTest, QuitRefusedByAWindow) {
    Application app;
    auto& a = NewWindow();
    auto& b = NewWindow();
    b.refuseClose = true;
    EXPECT_FALSE(app.Quit(3));
    EXPECT_FALSE(app.QuitRequested());
    EXPECT_EQ(Window::OpenWindows().size(), 2u);
    b.refuseClose = false;
    // Once no window refuses, each gets exactly one Close event, all are closed and the exit code
    // 3 is kept.
    EXPECT_TRUE(app.Quit(3));
    EXPECT_EQ(app.ExitCode(), 3);
    EXPECT_EQ(a.closeEvents, 1);
    EXPECT_EQ(b.closeEvents, 1);
    EXPECT_TRUE(Window::OpenWindows().empty());
}

TEST_F(GuiFrameworkTest, QuitRefusedByTheApplication) {
    // The application's own Event_CancelClose returning true refuses the quit, with the window
    // left open.
    struct Refusing : Application {
        bool Event_CancelClose() override { return true; }
    } app;
    NewWindow();
    EXPECT_FALSE(app.Quit(0));
    EXPECT_EQ(Window::OpenWindows().size(), 1u);
}

// A window's Close event may quit the application itself (the main window does).
TEST_F(GuiFrameworkTest, QuitFromACloseEventDuringAQuit) {
    Application app;
    auto& w = NewWindow();
    // A window whose Close event starts a quit while it is being closed. The nested quit still
    // closes the other window and records exit code 5.
    struct QuittingWindow : TestWindow {
        void Event_Close() override { Application::Current()->Quit(5); }
    };
    auto* q = new QuittingWindow();
    q->Create();
    EXPECT_TRUE(q->Close());
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 5);
    EXPECT_EQ(w.closeEvents, 1);
}

TEST_F(GuiFrameworkTest, UnhandledErrorReport) {
    // The scripted host records dialogs instead of showing them; it is reset at the end so no
    // later test uses this local object.
    testsupport::ScriptedDialogHost dialogs;
    SetDialogHost(&dialogs);
    struct Handling : Application {
        bool handled = true;
        bool Event_UnhandledException(const std::exception&) override { return handled; }
    } app;
    // With the exception handled, no dialog is shown and no quit is requested.
    app.HandleUnhandledException(RuntimeException("boom"));
    EXPECT_TRUE(dialogs.Dialogs().empty());
    EXPECT_FALSE(app.QuitRequested());
    app.handled = false;
    // Unhandled, one dialog is shown with the exception's text as its explanation, and the
    // application quits with code 1.
    app.HandleUnhandledException(RuntimeException("boom"));
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation, "boom");
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 1);
    SetDialogHost(nullptr);
}

TEST_F(GuiFrameworkTest, ShowModalReturnsWhenTheWindowCloses) {
    auto& w = NewWindow();
    // The close is queued so that it runs inside the modal loop; without it ShowModal would never
    // return.
    QTimer::singleShot(0, [&w] { w.Close(); });
    w.ShowModal();  // a real modal loop, ended by the close above
    EXPECT_TRUE(w.IsClosed());
    EXPECT_EQ(w.closeEvents, 1);
}

TEST_F(GuiFrameworkTest, SheetIsAttachedToItsParent) {
    auto& parent = NewWindow();
    parent.Show();
    auto& sheet = NewWindow();
    sheet.SetFrame(Window::Frame::Sheet);
    // The sheet's widget becomes a child of the parent's widget yet stays a separate window,
    // window-modal, and first in OpenWindows.
    sheet.ShowWithin(parent);
    EXPECT_EQ(sheet.Widget()->parentWidget(), parent.Widget());
    EXPECT_TRUE(sheet.Widget()->isWindow());
    EXPECT_EQ(sheet.Widget()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.Visible());
    EXPECT_EQ(Window::OpenWindows().front(), &sheet);
}

// ---- keys

TEST_F(GuiFrameworkTest, ReturnAndEscapePressDefaultAndCancelButtons) {
    // Return presses the default button and Escape the cancel button. A disabled default button is
    // not pressed, yet every key, that Return included, still reaches the window's key record in
    // order.
    int ok = 0, cancel = 0;
    auto& w = NewWindow([&](TestWindow& w) {
        auto& b = w.Add<PushButton>("OK", {10, 10, 50, 20});
        b.SetDefault(true);
        b.Action = [&] { ++ok; };
        auto& c = w.Add<PushButton>("Cancel", {70, 10, 50, 20});
        c.SetCancel(true);
        c.Action = [&] { ++cancel; };
    });
    w.Show();
    const auto send = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(w.Widget(), &e);
    };
    send(Qt::Key_Return);
    send(Qt::Key_Escape);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 1);
    w.Control<PushButton>("OK").SetEnabled(false);
    send(Qt::Key_Return);
    EXPECT_EQ(ok, 1);
    send(Qt::Key_W, Qt::ShiftModifier);
    send(Qt::Key_W);
    EXPECT_EQ(w.keys, (std::vector<std::string>{"\r", "\x1b", "\r", "W", "w"}));
}

// ---- menus

class MenuTest : public GuiFrameworkTest {
protected:
    // Builds a File menu holding both items and turns off recall's auto-enable, so only a window's
    // enable test can enable it.
    MenuTest() {
        bar.Append(std::make_shared<MenuItem>("FileMenu", "&File"));
        bar.Child("FileMenu")->Append(recall);
        bar.Child("FileMenu")->Append(reveal);
        recall->SetAutoEnable(false);
        app.SetMenuBar(&bar);
    }

    // Members are initialised in declaration order before the constructor body runs, so recall and
    // reveal exist when the constructor appends them.
    Application app;
    MenuBar bar;
    std::shared_ptr<MenuItem> recall = std::make_shared<MenuItem>("FileRecall", "Load");
    std::shared_ptr<MenuItem> reveal = std::make_shared<MenuItem>("LibraryReveal", "Reveal");
};

// The front window's handler runs first. Returning true stops the chain, and returning false
// passes the choice on to the application's handler, giving window, window, app.
TEST_F(MenuTest, FrontWindowHandlersComeFirst) {
    std::vector<std::string> ran;
    app.AddMenuHandler("LibraryReveal", [&] {
        ran.push_back("app");
        return true;
    });
    auto& w = NewWindow();
    w.Show();
    bool windowHandles = true;
    // Handler names match menu item names regardless of case.
    w.AddMenuHandler("libraryreveal", [&] {
        ran.push_back("window");
        return windowHandles;
    });
    reveal->Choose();
    windowHandles = false;
    reveal->Choose();
    EXPECT_EQ(ran, (std::vector<std::string>{"window", "window", "app"}));

    // A handler bound to a name that no item bears never runs.
    app.AddMenuHandler("LibraryRevea", [&] {
        ran.push_back("misspelt");
        return true;
    });
    ran.clear();
    reveal->Choose();
    EXPECT_EQ(ran, (std::vector<std::string>{"window", "app"}));
}

// With no window in front, a refresh turns recall off despite SetEnabled(true), while the
// auto-enabled reveal stays on.
TEST_F(MenuTest, ItemsWithoutAutoEnableNeedTheFrontWindow) {
    recall->SetEnabled(true);
    Application::RefreshMenuEnabling();
    EXPECT_FALSE(recall->Enabled());
    EXPECT_TRUE(reveal->Enabled());

    auto& w = NewWindow();
    w.Show();
    // The window's enable hook is what turns recall on during a refresh.
    w.onEnableMenuItems = [&] { recall->SetEnabled(true); };
    Application::RefreshMenuEnabling();
    EXPECT_TRUE(recall->Enabled());

    // A shortcut looks at the items' state first.
    const int before = w.enableMenuItemsEvents;
    // A shortcut override event triggers exactly one enable round, so the shortcut sees current
    // item states.
    QKeyEvent e(QEvent::ShortcutOverride, Qt::Key_Up, Qt::ControlModifier);
    QCoreApplication::sendEvent(w.Widget(), &e);
    EXPECT_EQ(w.enableMenuItemsEvents, before + 1);
}

TEST_F(MenuTest, DisabledItemDoesNotRun) {
    int ran = 0;
    // The handler increments and always returns true, so ran counts every run.
    app.AddMenuHandler("FileRecall", [&] { return ++ran > 0; });
    recall->SetEnabled(false);
    recall->Choose();
    EXPECT_EQ(ran, 0);
    recall->SetEnabled(true);
    recall->Choose();
    EXPECT_EQ(ran, 1);
}

// The pop-up holds the same item object as the menu bar. Choosing it there runs the bar's handler
// once, and the bar still resolves the name to that object.
TEST_F(MenuTest, ContextualMenuSharesTheMenuBarItems) {
    int ran = 0;
    app.AddMenuHandler("LibraryReveal", [&] { return ++ran > 0; });
    MenuItem popup;
    popup.Append(reveal);
    // A "-" caption makes a separator.
    popup.Append(std::make_shared<MenuItem>("", "-"));
    EXPECT_EQ(popup.Item(0), reveal.get());
    EXPECT_TRUE(popup.Item(1)->IsSeparator());
    MenuItem::SetPopUpResponderForTesting([](MenuItem& m) { return m.Item(0); });
    EXPECT_EQ(popup.PopUp(), reveal.get());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(bar.Lookup("LibraryReveal"), reveal.get());
}

// A window without a menu bar of its own (a sheet, a dialog) answers the menu bar's shortcuts as
// the window in front; an item that is disabled for it does nothing.
TEST_F(MenuTest, WindowWithoutAMenuBarAnswersTheShortcuts) {
    // The test sends these shortcuts with Control held.
    recall->SetKeyboardShortcut("Cmd+Up");
    reveal->SetKeyboardShortcut("Cmd+F");
    int recalls = 0, reveals = 0;
    app.AddMenuHandler("FileRecall", [&] { return ++recalls > 0; });
    app.AddMenuHandler("LibraryReveal", [&] { return ++reveals > 0; });
    auto& w = NewWindow();
    w.Show();
    const auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::ControlModifier);
        QCoreApplication::sendEvent(w.Widget(), &e);
    };
    // F runs LibraryReveal. Up does nothing while recall is disabled, and G matches no item.
    key(Qt::Key_F);
    key(Qt::Key_Up);  // FileRecall is enabled only by a window's enable tests
    key(Qt::Key_G);   // no item's
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(recalls, 0);
    // Once the window's enable hook turns recall on, the same Up key runs FileRecall.
    w.onEnableMenuItems = [&] { recall->SetEnabled(true); };
    key(Qt::Key_Up);
    EXPECT_EQ(recalls, 1);
    // All four keys still reach the window's key record, shortcut keys included; the arrow keys
    // record empty text.
    EXPECT_EQ(w.keys, (std::vector<std::string>{"f", "", "g", ""}));
}

TEST_F(MenuTest, QuitItemQuitsThroughTheCloseChain) {
    // The quit item goes through the same close chain as Quit, so a refusing window blocks it.
    auto quit = std::make_shared<QuitMenuItem>();
    quit->SetName("FileQuit");
    quit->SetText("&Quit");
    bar.Child("FileMenu")->Append(quit);
    auto& w = NewWindow();
    w.refuseClose = true;
    quit->Choose();
    EXPECT_FALSE(app.QuitRequested());
    w.refuseClose = false;
    quit->Choose();
    EXPECT_TRUE(app.QuitRequested());
}

TEST_F(MenuTest, EditCommandsActOnTheFocusedTextField) {
    auto selectAll = std::make_shared<MenuItem>("EditSelectAll", "Select &All");
    bar.Child("FileMenu")->Append(selectAll);
    auto& w = NewWindow([](TestWindow& w) { w.Add<EditField>("Field", {10, 10, 200, 22}); });
    w.Show();
    // The window has to be active for the field to become the focus widget; the ASSERT guards that
    // before the menu command runs.
    QApplication::setActiveWindow(w.Widget());
    auto& field = w.Control<EditField>("Field");
    field.SetText("Studio");
    field.SetFocus();
    ASSERT_EQ(QApplication::focusWidget(), field.Widget());
    // EditSelectAll acts on the focused line edit and selects its whole text.
    selectAll->Choose();
    EXPECT_EQ(static_cast<QLineEdit*>(field.Widget())->selectedText(), QStringLiteral("Studio"));
}

// ---- controls

TEST_F(GuiFrameworkTest, ListBoxHeadingAndSelection) {
    // Three rows give LastIndex 2. With nothing selected ListIndex is -1, and SetListIndex fires
    // Change exactly once.
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    int changes = 0;
    list.Change = [&] { ++changes; };
    for (const char* name : {"beta", "Alpha", "gamma"}) list.AddRow(name);
    EXPECT_EQ(list.LastIndex(), 2);
    EXPECT_EQ(list.Heading(0), "");
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    list.SetListIndex(1);
    EXPECT_EQ(list.SelCount(), 1);
    EXPECT_EQ(list.Text(), "Alpha");
    EXPECT_EQ(changes, 1);

    // Handlers that refuse the sort keep the order and the mark.
    list.SortColumn = [&](int) {
        list.SetHeadingIndex(-1);
        return true;
    };
    list.ClickHeading(0);
    EXPECT_EQ(list.List(0), "beta");
    EXPECT_EQ(list.HeadingIndex(), -1);
    // With no handler the list sorts itself ignoring case ("Alpha" before "beta") and marks
    // heading 0.
    list.SortColumn = nullptr;
    list.ClickHeading(0);
    EXPECT_EQ(list.List(0), "Alpha");
    EXPECT_EQ(list.List(1), "beta");
    EXPECT_EQ(list.HeadingIndex(), 0);

    // An empty list has ListCount 0 and LastIndex -1.
    list.DeleteAllRows();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.LastIndex(), -1);
}

// Texts are bytes: each row gives back exactly what it was given. A text that is valid UTF-8
// shows as it is; in one that is not, the bytes outside UTF-8 show as marks and a backslash as
// two, so that no two such texts look alike.
TEST_F(GuiFrameworkTest, ListBoxKeepsTextsAsBytesAndShowsThemApart) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"Plain", "Plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                    // valid UTF-8 as it is
        {"\xF0\x9F\x8E\xAC Cut", "\xF0\x9F\x8E\xAC Cut"},  // four bytes, valid
        {"caf\xE9", "caf\\xE9"},                           // Latin-1, not UTF-8
        {"caf\xE8", "caf\\xE8"},
        {"Edit\\Mix", "Edit\\Mix"},           // valid UTF-8: a backslash shows as it is
        {"caf\\xE9\xE9", "caf\\\\xE9\\xE9"},  // marked: a backslash of its own shows as two
        {"a\\b\xFF", "a\\\\b\\xFF"},
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"end\xE2\x82", "end\\xE2\\x82"},              // cut short
        {"\x80x", "\\x80x"},                           // a stray continuation byte
    };
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    // Every case is added, then each row is checked for four things. Its shown text matches
    // DisplayText, and a marked text reads back through Unmarked. The widget holds the shown text,
    // and Cell, List and Text all give back the original bytes.
    for (const Case& c : cases) list.AddRow(c.text);
    std::set<std::string> shown;
    for (size_t r = 0; r < cases.size(); ++r) {
        const Case& c = cases[r];
        EXPECT_EQ(ListBox::DisplayText(c.text), c.shown) << c.shown;
        if (c.shown != c.text)
            EXPECT_EQ(Text::Unmarked(c.shown), c.text) << c.shown;  // marks read back
        EXPECT_EQ(tree->topLevelItem(int(r))->text(0).toStdString(), c.shown);
        EXPECT_EQ(list.Cell(int(r), 0), c.text) << c.shown;
        EXPECT_EQ(list.List(int(r)), c.text) << c.shown;
        list.SetListIndex(int(r));
        EXPECT_EQ(list.Text(), c.text) << c.shown;
        shown.insert(c.shown);
    }
    // 13 cases must give 13 distinct shown texts, so no two inputs display alike.
    EXPECT_EQ(shown.size(), cases.size());

    // Set again, a cell keeps its bytes too.
    list.SetCell(0, 0, "caf\xE9");
    EXPECT_EQ(list.Cell(0, 0), "caf\xE9");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("caf\\xE9"));
}

// Sorting ignores case on the bytes themselves: texts that differ only in bytes that are not
// UTF-8 stay apart, after the characters, and texts equal ignoring case keep their order.
TEST_F(GuiFrameworkTest, ListBoxSortsBytesIgnoringCase) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    for (const char* text :
         {"caf\xE9", "beta", "CAF\xC3\x89", "caf\xE8", "Alpha", "caf\xC3\xA9", "alpha", "Cafe"})
        list.AddRow(text);
    // The ignore-case sort puts ASCII texts first. The two UTF-8 spellings differing only in case
    // keep their insertion order, and the texts with non-UTF-8 bytes come last.
    list.ClickHeading(0);
    std::vector<std::string> rows;
    for (int r = 0; r < list.ListCount(); ++r) rows.push_back(list.List(r));
    EXPECT_EQ(rows, (std::vector<std::string>{"Alpha", "alpha", "beta", "Cafe", "CAF\xC3\x89",
                                              "caf\xC3\xA9", "caf\xE8", "caf\xE9"}));

    // Case-only variants of valid UTF-8 share a key. The invalid bytes keep distinct keys from
    // each other and from valid UTF-8 texts.
    EXPECT_EQ(ListBox::SortKey("CAF\xC3\x89"), ListBox::SortKey("caf\xC3\xA9"));
    EXPECT_NE(ListBox::SortKey("caf\xE8"), ListBox::SortKey("caf\xE9"));
    EXPECT_NE(ListBox::SortKey("caf\xE9"), ListBox::SortKey("caf\xC3\xA9"));
    EXPECT_NE(ListBox::SortKey("caf\xC3"), ListBox::SortKey("caf\xE3"));
}

// Rows set together are the rows added one by one; setting rows of the texts the list already
// shows keeps them and changes what a rebuild changes: the pictures are the new ones, the
// selection goes, with its Change event, no row is current, and the list stays where it was
// scrolled to.
TEST_F(GuiFrameworkTest, ListBoxSetRowsActsAsARebuild) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    w.Show();
    const PicturePtr one = std::make_shared<Picture>(QImage(16, 16, QImage::Format_ARGB32));
    const PicturePtr two = std::make_shared<Picture>(QImage(16, 16, QImage::Format_ARGB32));
    std::vector<ListBox::NewRow> rows;
    // 40 rows, all with picture one except row 3, which has picture two.
    for (int i = 0; i < 40; ++i) rows.push_back({"Row " + std::to_string(i), i == 3 ? two : one});
    int changes = 0;
    list.Change = [&] { ++changes; };

    // What each way leaves, after the last row was selected and scrolled to: Change events,
    // selected rows, a current row, the scroll position.
    using After = std::tuple<int, int, bool, int>;
    // Selects the last row and scrolls to the bottom, letting events settle before and after the
    // rebuild. Change is reset first so only the rebuild's events count.
    const auto afterRebuild = [&](const std::function<void()>& rebuild) {
        list.SetListIndex(39);
        tree->scrollToBottom();
        QApplication::processEvents();
        changes = 0;
        rebuild();
        QApplication::processEvents();
        return After{changes, list.SelCount(), tree->currentIndex().isValid(),
                     tree->verticalScrollBar()->value()};
    };
    const auto rowByRow = [&] {
        list.DeleteAllRows();
        for (const auto& row : rows) {
            list.AddRow(row.text);
            list.SetRowPicture(list.LastIndex(), row.picture);
        }
    };
    // A first build, so that row 39 exists for afterRebuild to select.
    rowByRow();
    const After byRows = afterRebuild(rowByRow);
    // The rebuild fires one Change for the dropped selection and leaves no row selected and none
    // current.
    EXPECT_EQ(std::get<0>(byRows), 1);
    EXPECT_EQ(std::get<1>(byRows), 0);
    EXPECT_FALSE(std::get<2>(byRows));
    // SetRows must end exactly as the row-by-row rebuild, scroll position included.
    EXPECT_EQ(afterRebuild([&] { list.SetRows(rows); }), byRows);
    EXPECT_EQ(list.LastIndex(), 39);
    EXPECT_EQ(list.List(3), "Row 3");
    EXPECT_EQ(list.RowPicture(3), two);
    EXPECT_EQ(list.RowPicture(4), one);

    // The same rows again: the same row objects.
    const QTreeWidgetItem* first = tree->topLevelItem(0);
    EXPECT_EQ(afterRebuild([&] { list.SetRows(rows); }), byRows);
    // The same texts keep the same item objects, checked through the first row's pointer.
    EXPECT_EQ(tree->topLevelItem(0), first);
    EXPECT_EQ(list.LastIndex(), 39);

    // Another picture: the rows stay and take it.
    rows[5].picture = two;
    // A null picture clears the row's icon; row 5 takes the new one, and the items stay.
    rows[3].picture = nullptr;
    EXPECT_EQ(afterRebuild([&] { list.SetRows(rows); }), byRows);
    EXPECT_EQ(tree->topLevelItem(0), first);
    EXPECT_EQ(list.RowPicture(5), two);
    EXPECT_EQ(list.RowPicture(3), nullptr);
    EXPECT_TRUE(tree->topLevelItem(3)->icon(0).isNull());
    EXPECT_FALSE(tree->topLevelItem(5)->icon(0).isNull());

    // Another text is another list.
    rows[7].text = "Row 7 renamed";
    EXPECT_EQ(afterRebuild([&] { list.SetRows(rows); }), byRows);
    EXPECT_EQ(list.List(7), "Row 7 renamed");
    // Dropping the last row gives 39 rows, and empty rows give an empty list with LastIndex -1.
    rows.pop_back();
    list.SetRows(rows);
    EXPECT_EQ(list.ListCount(), 39);
    list.SetRows({});
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.LastIndex(), -1);
}

// With nothing selected, the Down arrow selects the first row, also when the list made the
// first row current (unselected) on getting the focus.
TEST_F(GuiFrameworkTest, ListBoxDownArrowWithNothingSelectedSelectsTheFirstRow) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    w.Show();
    const auto down = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    };
    for (const char* text : {"A", "B", "C"}) list.AddRow(text);
    // Focus-in may make row 0 current without selecting it; Down must still select row 0, not move
    // to row 1.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(tree, &focus);
    down();
    EXPECT_EQ(list.ListIndex(), 0);
    down();
    EXPECT_EQ(list.ListIndex(), 1);

    // Unselected again, the current row elsewhere.
    list.SetSelected(1, false);
    ASSERT_EQ(list.SelCount(), 0);
    down();
    EXPECT_EQ(list.ListIndex(), 0);
}

TEST_F(GuiFrameworkTest, ListBoxPaintsCellBackgrounds) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 150}); });
    auto& list = w.Control<ListBox>("List");
    // Without a heading or border, row 0 starts at the widget's top; the test takes y 5 to lie in
    // row 0 and y 25 outside it.
    list.SetHasHeading(false);
    list.SetHasBorder(false);
    list.AddRow("one");
    list.AddRow("two");
    std::vector<int> painted;
    // Records every row painted and tints only row 0.
    list.CellBackgroundPaint = [&](Graphics& g, int row, int) {
        painted.push_back(row);
        if (row == 0) {
            g.SetForeColor(Color::RGB(237, 243, 255));
            g.FillRect(0, 0, g.Width(), g.Height());
        }
        return false;
    };
    w.Show();
    const QImage shot = list.Widget()->grab().toImage();
    EXPECT_NE(std::find(painted.begin(), painted.end(), 0), painted.end());
    EXPECT_NE(std::find(painted.begin(), painted.end(), 1), painted.end());
    EXPECT_EQ(shot.pixelColor(150, 5), QColor(237, 243, 255));
    EXPECT_NE(shot.pixelColor(150, 25), QColor(237, 243, 255));
}

TEST_F(GuiFrameworkTest, BevelButtonMenuRows) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<BevelButton>("B", {0, 0, 100, 22}); });
    auto& b = w.Control<BevelButton>("B");
    int actions = 0;
    b.Action = [&] { ++actions; };
    // The separator counts as a row shown as "-", giving three rows.
    b.SetHasMenu(1);
    b.AddRow("Rename Profile");
    b.AddSeparator();
    b.AddRow("Refresh List");
    EXPECT_EQ(b.MenuRowCount(), 3);
    EXPECT_EQ(b.MenuRow(1), "-");
    // Choosing row 2 sets MenuValue 2 and fires Action once.
    b.ChooseMenuRow(2);
    EXPECT_EQ(b.MenuValue(), 2);
    EXPECT_EQ(actions, 1);
    // Choosing the separator row changes neither the value nor the action count.
    b.ChooseMenuRow(1);
    EXPECT_EQ(b.MenuValue(), 2);
    EXPECT_EQ(actions, 1);
}

// A double click on a button is one click; two clicks are two.
TEST_F(GuiFrameworkTest, ButtonsTakeADoubleClickAsOneClick) {
    // Press, release, double-click, release must give one action per button. Two press and release
    // pairs then give two more, for 3 in all.
    int pushes = 0, bevelPushes = 0;
    auto& w = NewWindow([&](TestWindow& w) {
        w.Add<PushButton>("Push", {10, 10, 80, 22}).Action = [&] { ++pushes; };
        auto& bevel = w.Add<BevelButton>("Bevel", {10, 40, 95, 22});
        bevel.SetCaption("Backups");
        bevel.Action = [&] { ++bevelPushes; };
    });
    w.Show();
    // The events as the window system hands them to a control.
    const auto send = [](QWidget* target, std::initializer_list<QEvent::Type> types) {
        const QPoint at(5, 5);
        for (const auto type : types) {
            // The release carries no held buttons, while press and double-click hold the left one.
            QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(target, &e);
        }
    };
    for (QWidget* target :
         {w.Control<PushButton>("Push").Widget(), w.Control<BevelButton>("Bevel").Widget()})
        send(target, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(bevelPushes, 1);
    for (QWidget* target :
         {w.Control<PushButton>("Push").Widget(), w.Control<BevelButton>("Bevel").Widget()})
        send(target, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                      QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
    EXPECT_EQ(pushes, 3);
    EXPECT_EQ(bevelPushes, 3);
}

// A caption too wide for its button is drawn smaller, whole; only one too wide even at the
// smallest size is cut short.
TEST_F(GuiFrameworkTest, BevelButtonCaptionShrinksToFit) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<BevelButton>("B", {10, 10, 95, 22}); });
    auto& b = w.Control<BevelButton>("B");
    // At size 12 and bold, "Launch" fits unchanged.
    b.SetTextSize(12);
    b.SetBold(true);
    b.SetCaption("Launch");
    EXPECT_EQ(b.ShownCaption(), "Launch");
    EXPECT_EQ(b.ShownTextSize(), 12);
    // A longer caption shrinks to a size from 9 to 11 but stays whole.
    b.SetCaption("Switch to FCP");
    EXPECT_EQ(b.ShownCaption(), "Switch to FCP");
    EXPECT_LT(b.ShownTextSize(), 12);
    EXPECT_GE(b.ShownTextSize(), 9);
    // Too wide even at 9, the caption is cut short and ends in a mark, so the shown caption
    // differs from Caption().
    b.SetCaption("Launches or switches to Final Cut Pro");
    EXPECT_EQ(b.ShownTextSize(), 9);
    EXPECT_NE(b.ShownCaption(), b.Caption());
    EXPECT_EQ(QString::fromStdString(b.ShownCaption()).back(), QChar(0x2026));
}

TEST_F(GuiFrameworkTest, MouseDownCanConsumeAButtonPress) {
    int actions = 0;
    bool consume = true;
    auto& w = NewWindow([&](TestWindow& w) {
        auto& b = w.Add<BevelButton>("B", {0, 0, 100, 22});
        b.Action = [&] { ++actions; };
        // Returning true from MouseDown consumes the press, so the click fires no Action;
        // returning false lets it through.
        b.MouseDown = [&](int, int) { return consume; };
    });
    w.Show();
    QWidget* button = w.Control<BevelButton>("B").Widget();
    const auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                            button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
    };
    click();
    EXPECT_EQ(actions, 0);
    consume = false;
    click();
    EXPECT_EQ(actions, 1);
}

TEST_F(GuiFrameworkTest, TimerModes) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<Timer>("T"); });
    auto& t = w.Control<Timer>("T");
    int ticks = 0;
    t.Action = [&] { ++ticks; };
    EXPECT_FALSE(t.IsRunning());
    // A 5 ms single-shot timer starts running as soon as its mode is set.
    t.SetPeriod(5);
    t.SetMode(Timer::kModeSingle);
    EXPECT_TRUE(t.IsRunning());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(t.Mode(), Timer::kModeOff);
    // In multiple mode, disabling stops the timer and enabling restarts it.
    t.SetMode(Timer::kModeMultiple);
    t.SetEnabled(false);
    EXPECT_FALSE(t.IsRunning());
    t.SetEnabled(true);
    EXPECT_TRUE(t.IsRunning());
}

// The limit holds what the user types or pastes; text set by code is kept whole.
TEST_F(GuiFrameworkTest, EditFieldLimitAppliesToTypingAndPastingOnly) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<EditField>("Field", {10, 10, 380, 22}); });
    w.Show();
    auto& field = w.Control<EditField>("Field");
    field.SetLimitText(40);
    auto* edit = static_cast<QLineEdit*>(field.Widget());
    const auto key = [&](int k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit, &press);
    };
    // 35 + 10 = 45 bytes, five over the limit of 40, set by code and kept whole.
    const std::string tooLong = std::string(35, 'n') + " Copy Copy";
    ASSERT_EQ(tooLong.size(), 45u);
    field.SetText(tooLong);
    EXPECT_EQ(field.Text(), tooLong);
    key(Qt::Key_X, "x");  // typing never lengthens it
    EXPECT_EQ(field.Text(), tooLong);
    // Backspace still shortens the text: 45 to 44.
    key(Qt::Key_Backspace);
    EXPECT_EQ(field.Text(), tooLong.substr(0, 44));
    field.SetLimitText(30);  // a new limit does not cut the text either
    EXPECT_EQ(field.Text().size(), 44u);
    field.SetLimitText(40);

    field.SetText(std::string(38, 'a'));
    // From 38 bytes only two more fit, so "d" is dropped.
    for (const char* c : {"b", "c", "d"}) key(Qt::Key_B, c);
    EXPECT_EQ(field.Text(), std::string(38, 'a') + "bc");

    field.SetText(std::string(35, 'a'));
    QGuiApplication::clipboard()->setText(QStringLiteral("ABCDEFGHIJ"));
    edit->setCursorPosition(10);
    // 35 bytes leave room for 5, so "ABCDE" goes in at position 10, giving 40.
    edit->paste();  // what fits, at the cursor
    EXPECT_EQ(field.Text(), std::string(10, 'a') + "ABCDE" + std::string(25, 'a'));
    edit->selectAll();
    // With everything selected, the paste replaces the whole text, so all 10 bytes fit.
    edit->paste();
    EXPECT_EQ(field.Text(), "ABCDEFGHIJ");
}

// The busy state disables the list that holds the wheel; the wheel is still drawn in the
// text colour, not greyed out.
TEST_F(GuiFrameworkTest, ProgressWheelStaysDarkInADisabledContainer) {
    auto& w = NewWindow([](TestWindow& w) {
        w.Add<ListBox>("List", {0, 0, 200, 150});
        w.Add<ProgressWheel>("Wheel", {10, 30, 32, 32}, kLockNone, "List");
    });
    w.Show();
    // Disabling the list disables the wheel inside it.
    w.Control<ListBox>("List").SetEnabled(false);
    const QImage shot = w.Control<ProgressWheel>("Wheel").Widget()->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    const int text =
        qGray(QApplication::palette().color(QPalette::Active, QPalette::WindowText).rgb());
    // The darkest pixel must be within 40 grey levels of the active window text colour, that is,
    // not greyed out.
    EXPECT_LE(darkest, text + 40);
}

TEST_F(GuiFrameworkTest, StaticTextBreaksLinesAtCarriageReturns) {
    auto& w = NewWindow([](TestWindow& w) { w.Add<StaticText>("S", {0, 0, 200, 100}); });
    auto& s = w.Control<StaticText>("S");
    s.SetMultiline(true);
    // Carriage returns break lines and are kept in Text as given.
    s.SetText("ONE\rTWO\r");
    EXPECT_EQ(s.Text(), "ONE\rTWO\r");
}

// ---- pictures and the desktop

// A picture's shape is every pixel with any alpha: holes, separate pieces, rows alike and rows
// without any such pixel.
TEST_F(GuiFrameworkTest, PictureShapeIsItsPixelsWithAlpha) {
    // 40 by 30 and fully transparent, then filled on rows 2 to 27, leaving a hole at x 10 to 19
    // and y 8 to 13 and gaps on row 16 and column 30. Specks below row 20 get alpha 1 and are
    // placed even inside the gaps.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 28; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool hole = x >= 10 && x < 20 && y >= 8 && y < 14;
            const bool gap = y == 16 || x == 30;
            const bool speck = (x * 7 + y * 13) % 11 == 0 && y > 20;
            if ((!hole && !gap) || speck)
                image.setPixel(x, y, qRgba(200, 100, 50, speck ? 1 : 255));
        }
    const Picture picture(image);
    // The expected shape is every pixel with alpha above zero, turned into a region through an
    // alpha mask.
    QImage any = image;
    for (int y = 0; y < any.height(); ++y)
        for (int x = 0; x < any.width(); ++x)
            any.setPixel(x, y, qAlpha(image.pixel(x, y)) > 0 ? 0xFF000000 : 0);
    const QRegion expected(QBitmap::fromImage(any.createAlphaMask()));
    ASSERT_FALSE(expected.isEmpty());
    // An empty XOR means the two regions are equal. (15, 10) is in the hole, (5, 10) is filled,
    // and row 0 was never filled.
    EXPECT_TRUE((picture.OpaqueRegion() ^ expected).isEmpty());
    EXPECT_FALSE(picture.OpaqueRegion().contains(QPoint(15, 10)));
    EXPECT_TRUE(picture.OpaqueRegion().contains(QPoint(5, 10)));
    EXPECT_FALSE(picture.OpaqueRegion().contains(QPoint(5, 0)));
}

TEST_F(GuiFrameworkTest, PicturePreparation) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(10, 20, 30));
    Picture p(image);
    EXPECT_EQ(qAlpha(p.Image().pixel(0, 0)), 255);
    // Turns the white pixel transparent; the dark one keeps alpha 255.
    p.SetTransparent(1);
    EXPECT_EQ(qAlpha(p.Image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(p.Image().pixel(1, 0)), 255);

    QImage maskImage(1, 1, QImage::Format_Grayscale8);
    // The mask's grey 55 gives alpha 255 - 55 = 200 on the one pixel it covers; the second pixel,
    // outside the mask, stays at 255.
    maskImage.fill(QColor(55, 55, 55));
    Picture q(image);
    q.DrawIntoMask(Picture(maskImage));  // covers the first pixel only
    EXPECT_EQ(qAlpha(q.Image().pixel(0, 0)), 200);
    EXPECT_EQ(qAlpha(q.Image().pixel(1, 0)), 255);
}

// A picture from a file is read when it is first drawn: a canvas outside the window never
// reads it; moved in and shown, it takes the picture's shape (clicks pass its holes).
TEST_F(GuiFrameworkTest, PicturesAreReadWhenFirstShown) {
    // The process id keeps the temporary file name apart between concurrent runs.
    const QString path = QDir::temp().filePath(
        QStringLiteral("hv-picture-%1.png").arg(QCoreApplication::applicationPid()));
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A 4 by 2 white image with one black pixel at (0, 0), so after SetTransparent only that pixel
    // keeps alpha.
    image.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(image.save(path));
    const PicturePtr picture = Picture::FromFile(path);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Picture::FromFile(path + QStringLiteral(".missing")), nullptr);
    EXPECT_EQ(picture->Width(), 4);
    EXPECT_EQ(picture->Height(), 2);
    picture->SetTransparent(1);

    // Left 400 places the canvas outside the window, so showing it never reads the picture.
    auto& w = NewWindow([](TestWindow& w) { w.Add<Canvas>("C", {400, 0, 4, 2}); });
    auto& canvas = w.Control<Canvas>("C");
    canvas.SetBackdrop(picture);
    w.Show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(picture->PixelsRead());

    // Moved inside, the picture is read and the widget's mask becomes the one opaque pixel.
    canvas.SetLeft(0);
    EXPECT_TRUE(picture->PixelsRead());
    EXPECT_EQ(canvas.Widget()->mask(), QRegion(0, 0, 1, 1));
    // The file is removed before the pixels are checked, to show the read pixels are kept.
    QFile::remove(path);
    // Read once, the picture no longer needs its file.
    EXPECT_EQ(qAlpha(picture->Image().pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(picture->Image().pixel(1, 0)), 0);
}

TEST_F(GuiFrameworkTest, DesktopOpenerSeam) {
    std::vector<std::string> opened;
    // Records each URL instead of opening it, and is reset at the end.
    Desktop::SetOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(Desktop::ShowURL("https://example.org/"));
    // A folder is opened as its file URL; a FolderItem made with no path throws NilObjectException
    // without reaching the opener.
    EXPECT_TRUE(Desktop::Launch(FolderItem("/tmp")));
    EXPECT_THROW(Desktop::Launch(FolderItem()), NilObjectException);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/", "file:///tmp"}));
    Desktop::SetOpenerForTesting({});
}

}  // namespace
