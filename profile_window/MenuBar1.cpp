/*
 * Builds the application's menu bar from tables of rows. Each row names an item, its text, its
 * shortcut and whether it enables itself, and its kind picks the item class. The constructor
 * appends File, Edit, Library and Help in that order. Items built with auto-enable off are the
 * ones the main window enables by name in Event_EnableMenuItems. The MenuBar1() function makes the
 * one instance on first use, keeps it in a function-local static, and registers a Qt post routine
 * that destroys it when the application object goes.
 */
#include "MenuBar1.h"

#include <initializer_list>
#include <memory>

#include <QCoreApplication>

namespace {

// One item's setup; a text of "-" marks a separator.
struct Row {
    MenuItem::Kind kind;
    const char* name;
    const char* text;
    const char* shortcut;  // ignored for separators
    bool autoEnable;
};

constexpr auto kPlain = MenuItem::Kind::Plain;

// The Quit, Prefs and Apple kinds get their own item classes; Plain falls through to a plain
// MenuItem.
std::shared_ptr<MenuItem> NewItem(MenuItem::Kind kind) {
    switch (kind) {
        case MenuItem::Kind::Quit:
            return std::make_shared<QuitMenuItem>();
        case MenuItem::Kind::Prefs:
            return std::make_shared<PrefsMenuItem>();
        case MenuItem::Kind::Apple:
            return std::make_shared<AppleMenuItem>();
        case MenuItem::Kind::Plain:
            break;
    }
    return std::make_shared<MenuItem>();
}

// Appends the menu, then its items in order, each set up as name, AutoEnable, text and
// (except for separators) shortcut.
void BuildMenu(MenuBar& bar, const char* menuName, const char* menuText,
               std::initializer_list<Row> rows) {
    // The menu itself enables itself and has no shortcut. It is appended before its items because
    // each item is attached through bar.Child(menuName), which needs the menu already in the bar.
    auto menu = std::make_shared<MenuItem>();
    menu->SetName(menuName);
    menu->SetAutoEnable(true);
    menu->SetText(menuText);
    menu->SetKeyboardShortcut("");
    bar.Append(menu);
    for (const Row& r : rows) {
        auto item = NewItem(r.kind);
        item->SetName(r.name);
        item->SetAutoEnable(r.autoEnable);
        item->SetText(r.text);
        // Separators keep no shortcut, whatever the row holds.
        if (!item->IsSeparator())
            item->SetKeyboardShortcut(r.shortcut);
        bar.Child(menuName)->Append(item);
    }
}

std::unique_ptr<class MenuBar1>& Instance() {
    // This is reset only by ReleaseInstance, so the bar lives from first use to application
    // shutdown.
    static std::unique_ptr<class MenuBar1> instance;
    return instance;
}

// The menus hold toolkit widgets, which must go before the toolkit does.
void ReleaseInstance() {
    // Qt calls post routines when the QCoreApplication object is destroyed.
    Instance().reset();
}

}  // namespace

MenuBar1::MenuBar1() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::Untitled0() {
    BuildMenu(
        *this, "FileMenu", "&File",
        {
            {kPlain, "FileRecall", "Load Vantrell Profile into FCP", "Cmd+Up", false},
            {kPlain, "FileStore", "Save FCP's current configuration to a Vantrell Profile",
             "Cmd+Down", false},
            {kPlain, "FileSeparator1", "-", "", true},
            {kPlain, "FileTrash", "'Trash' - reset FCP to its Factory Defaults", "Cmd+T", false},
            {kPlain, "FileSeprator2", "-", "", true},
            {MenuItem::Kind::Quit, "FileQuit", "&Quit", "Cmd+Q", true},
        });
}

void MenuBar1::Untitled1() {
    BuildMenu(*this, "EditMenu", "&Edit",
              {
                  {kPlain, "EditUndo", "&Undo", "Cmd+Z", true},
                  {kPlain, "EditSeparator1", "-", "", true},
                  {kPlain, "EditCut", "Cu&t", "Cmd+X", true},
                  {kPlain, "EditCopy", "&Copy", "Cmd+C", true},
                  {kPlain, "EditPaste", "&Paste", "Cmd+V", true},
                  {kPlain, "EditSeparator2", "-", "", true},
                  {kPlain, "EditSelectAll", "Select &All", "Cmd+A", true},
              });
}

void MenuBar1::Untitled2() {
    BuildMenu(*this, "LibraryMenu", "Library",
              {
                  {kPlain, "LibraryRename", "Rename Profile", "Cmd+R", false},
                  {kPlain, "LibraryDuplicate", "Duplicate Profile", "Cmd+D", false},
                  {kPlain, "LibraryDelete", "Delete Profile", "Cmd+Backspace", false},
                  {kPlain, "LibraryRefresh", "Refresh List", "", false},
                  {kPlain, "UntitledSeparator", "-", "", true},
                  {kPlain, "LibraryReveal", "Reveal Library in Finder", "Cmd+F", true},
                  {kPlain, "LibraryCustomize", "Customize Library Location", "Cmd+L", true},
                  {kPlain, "LibrarySeparator3", "-", "", true},
                  {kPlain, "LibraryBackup", "Back Up All Profiles", "Cmd+B", false},
              });
}

void MenuBar1::Untitled3() {
    BuildMenu(*this, "HelpMenu", "Help",
              {
                  {kPlain, "HelpSupport", "Harrowby - Support", "", true},
                  {kPlain, "HelpTutorials", "Harrowby - Tutorials", "", true},
                  {MenuItem::Kind::Apple, "AppAbout", "About Harrowby Vantrell\u2122", "", true},
                  {MenuItem::Kind::Apple, "AppSeparator1", "-", "", true},
                  {MenuItem::Kind::Apple, "AppSeparator2", "-", "", true},
                  {MenuItem::Kind::Prefs, "AppPrefs", "Preferences", "Cmd+,", true},
              });
}

class MenuBar1& MenuBar1() {
    auto& instance = Instance();
    // The post routine is registered once, since the instance stays non-null afterwards.
    if (!instance) {
        instance = std::make_unique<class MenuBar1>();
        qAddPostRoutine(ReleaseInstance);
    }
    return *instance;
}
