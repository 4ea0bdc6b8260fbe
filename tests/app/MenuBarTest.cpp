/*
 * Checks the menu bar that MenuBar1 builds against a table of expected items. It covers the four
 * top-level menus in order, each item's name, kind, text, shortcut and auto-enable flag, the
 * QAction behind each item, and the menu roles the toolkit sees. The tests read the bar by
 * position through Count and Item, by name through Child and Lookup, and over all items through
 * ForEach. MenuBar1 hands back a reference, and BuiltOnce checks that repeated calls give the same
 * bar.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "MenuBar1.h"

namespace {

using Kind = MenuItem::Kind;

// One expected item. A text of "-" marks a separator and an empty shortcut means none.
struct ItemRow {
    const char* menu;
    const char* name;
    Kind kind;
    const char* text;
    const char* shortcut;
    bool autoEnable;
};

// Rows must stay grouped by menu and in display order. That gives 6 File, 7 Edit, 9 Library and 6
// Help rows, 28 in all, which are the same counts checked by the sizes array and the final total.
// Adding a row means updating both.
const ItemRow kItems[] = {
    {"FileMenu", "FileRecall", Kind::Plain, "Load Vantrell Profile into FCP", "Cmd+Up", false},
    {"FileMenu", "FileStore", Kind::Plain, "Save FCP's current configuration to a Vantrell Profile",
     "Cmd+Down", false},
    {"FileMenu", "FileSeparator1", Kind::Plain, "-", "", true},
    {"FileMenu", "FileTrash", Kind::Plain, "'Trash' - reset FCP to its Factory Defaults", "Cmd+T",
     false},
    {"FileMenu", "FileSeprator2", Kind::Plain, "-", "", true},
    {"FileMenu", "FileQuit", Kind::Quit, "&Quit", "Cmd+Q", true},
    {"EditMenu", "EditUndo", Kind::Plain, "&Undo", "Cmd+Z", true},
    {"EditMenu", "EditSeparator1", Kind::Plain, "-", "", true},
    {"EditMenu", "EditCut", Kind::Plain, "Cu&t", "Cmd+X", true},
    {"EditMenu", "EditCopy", Kind::Plain, "&Copy", "Cmd+C", true},
    {"EditMenu", "EditPaste", Kind::Plain, "&Paste", "Cmd+V", true},
    {"EditMenu", "EditSeparator2", Kind::Plain, "-", "", true},
    {"EditMenu", "EditSelectAll", Kind::Plain, "Select &All", "Cmd+A", true},
    {"LibraryMenu", "LibraryRename", Kind::Plain, "Rename Profile", "Cmd+R", false},
    {"LibraryMenu", "LibraryDuplicate", Kind::Plain, "Duplicate Profile", "Cmd+D", false},
    {"LibraryMenu", "LibraryDelete", Kind::Plain, "Delete Profile", "Cmd+Backspace", false},
    {"LibraryMenu", "LibraryRefresh", Kind::Plain, "Refresh List", "", false},
    {"LibraryMenu", "UntitledSeparator", Kind::Plain, "-", "", true},
    {"LibraryMenu", "LibraryReveal", Kind::Plain, "Reveal Library in Finder", "Cmd+F", true},
    {"LibraryMenu", "LibraryCustomize", Kind::Plain, "Customize Library Location", "Cmd+L", true},
    {"LibraryMenu", "LibrarySeparator3", Kind::Plain, "-", "", true},
    {"LibraryMenu", "LibraryBackup", Kind::Plain, "Back Up All Profiles", "Cmd+B", false},
    {"HelpMenu", "HelpSupport", Kind::Plain, "Harrowby - Support", "", true},
    {"HelpMenu", "HelpTutorials", Kind::Plain, "Harrowby - Tutorials", "", true},
    {"HelpMenu", "AppAbout", Kind::Apple, "About Harrowby Vantrell\u2122", "", true},
    {"HelpMenu", "AppSeparator1", Kind::Apple, "-", "", true},
    {"HelpMenu", "AppSeparator2", Kind::Apple, "-", "", true},
    {"HelpMenu", "AppPrefs", Kind::Prefs, "Preferences", "Cmd+,", true},
};

TEST(MenuBar1Test, HasFourMenusInOrder) {
    MenuBar& bar = MenuBar1();
    ASSERT_EQ(bar.Count(), 4);
    const std::pair<const char*, const char*> menus[] = {{"FileMenu", "&File"},
                                                         {"EditMenu", "&Edit"},
                                                         {"LibraryMenu", "Library"},
                                                         {"HelpMenu", "Help"}};
    // Item counts per menu, in the order of the menus array above. They sum to the 28 rows of
    // kItems.
    const int sizes[] = {6, 7, 9, 6};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(menus[i].first);
        MenuItem* menu = bar.Item(i);
        EXPECT_EQ(menu->Name(), menus[i].first);
        EXPECT_EQ(menu->Text(), menus[i].second);
        // The top-level menus themselves are auto-enabled and carry no shortcut.
        EXPECT_TRUE(menu->AutoEnable());
        EXPECT_EQ(menu->KeyboardShortcut(), "");
        EXPECT_EQ(menu->Count(), sizes[i]);
    }
}

TEST(MenuBar1Test, EveryItemAsTabledInOrder) {
    MenuBar& bar = MenuBar1();
    int index = 0;
    std::string menu;
    for (const ItemRow& row : kItems) {
        SCOPED_TRACE(row.name);
        // The menu name changes only when a new group of rows starts, so index counts positions
        // within one menu. A row placed outside its group would restart the count and be compared
        // with the wrong item.
        if (menu != row.menu) {
            menu = row.menu;
            index = 0;
        }
        // Child finds the menu by name and Item takes the position within it. ASSERT_NE stops this
        // row if no item is there.
        MenuItem* item = bar.Child(row.menu)->Item(index++);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Name(), row.name);
        EXPECT_EQ(item->GetKind(), row.kind);
        EXPECT_EQ(item->Text(), row.text);
        EXPECT_EQ(item->KeyboardShortcut(), row.shortcut);
        EXPECT_EQ(item->AutoEnable(), row.autoEnable);
        // Separators are exactly the items whose text is "-", and the underlying QAction must
        // agree.
        EXPECT_EQ(item->IsSeparator(), std::string(row.text) == "-");
        EXPECT_EQ(item->Action()->isSeparator(), item->IsSeparator());
        // The action's shortcut must equal what ToKeySequence makes of the tabled text, so an
        // empty shortcut gives an empty sequence.
        EXPECT_EQ(item->Action()->shortcut(), MenuItem::ToKeySequence(row.shortcut));
    }
    int total = 0;
    // Summing over the whole bar catches items beyond the tabled ones, which the row loop alone
    // would never visit.
    for (int i = 0; i < bar.Count(); ++i) total += bar.Item(i)->Count();
    EXPECT_EQ(total, 28);
}

TEST(MenuBar1Test, ShortcutsUseTheCommandKey) {
    // "Cmd" maps to Qt::CTRL, which Qt presents as the Command key on macOS.
    EXPECT_EQ(MenuItem::ToKeySequence("Cmd+Up"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    EXPECT_EQ(MenuItem::ToKeySequence("Cmd+Down"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    EXPECT_EQ(MenuItem::ToKeySequence("Cmd+Backspace"), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    EXPECT_EQ(MenuItem::ToKeySequence("Cmd+,"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(MenuItem::ToKeySequence("Cmd+T"), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_TRUE(MenuItem::ToKeySequence("").isEmpty());
    // The access key mark is the toolkit's own.
    EXPECT_EQ(MenuBar1().Lookup("EditCut")->Action()->text(), QStringLiteral("Cu&t"));
}

// Only the about, preferences and quit items may go to an application menu; the toolkit
// must not move any other item by guessing from its text.
TEST(MenuBar1Test, MenuRolesOnlyForApplicationItems) {
    MenuBar1().ForEach([](MenuItem& item) {
        SCOPED_TRACE(item.Name());
        QAction::MenuRole expected = QAction::NoRole;
        // Every item starts out expecting NoRole, so only the three names matched here may carry a
        // role.
        if (item.Name() == "AppAbout")
            expected = QAction::AboutRole;
        else if (item.Name() == "AppPrefs")
            expected = QAction::PreferencesRole;
        else if (item.Name() == "FileQuit")
            expected = QAction::QuitRole;
        EXPECT_EQ(item.Action()->menuRole(), expected);
    });
}

TEST(MenuBar1Test, LookupUsesExactNames) {
    MenuBar& bar = MenuBar1();
    // Names are matched exactly as they were built. The similar name FileSeparator2 finds nothing,
    // and an unknown name gives null.
    ASSERT_NE(bar.Lookup("FileSeprator2"), nullptr);
    EXPECT_TRUE(bar.Lookup("FileSeprator2")->IsSeparator());
    EXPECT_EQ(bar.Lookup("FileSeparator2"), nullptr);
    EXPECT_EQ(bar.Lookup("LibraryCreate"), nullptr);
    // Lookup searches every menu and yields the same pointer as the path through Child, so both
    // reach the one built item.
    EXPECT_EQ(bar.Child("FileMenu")->Child("FileTrash"), bar.Lookup("FileTrash"));
}

TEST(MenuBar1Test, BuiltOnce) {
    MenuBar& first = MenuBar1();
    MenuItem* recall = first.Lookup("FileRecall");
    // A later call neither rebuilds nor adds menus: the address, the count of 4 and the earlier
    // item pointer all stay the same.
    EXPECT_EQ(&MenuBar1(), &first);
    EXPECT_EQ(MenuBar1().Count(), 4);
    EXPECT_EQ(MenuBar1().Lookup("FileRecall"), recall);
}

}  // namespace
