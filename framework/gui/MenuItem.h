#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// A menu command or a menu. An item is known by its name, shows its text ("-" makes it a
// separator, "&" before a letter marks the access key) and may carry a keyboard shortcut
// written "Cmd+<key>" (the Command key on macOS, Ctrl elsewhere; letters, Up, Down,
// Backspace and "," for the comma).
//
// Choosing an item runs the handler bound to its name: first the front window's, then the
// application's, then the framework's own (quit, and the text-field commands of the Edit
// menu). One item may stand in several menus (the menu bar and a contextual menu): items are
// held by shared pointer and share one toolkit action.
class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    // The item kinds. On a platform with an application menu, Apple items go to its top
    // (the about item), the Prefs item becomes its Preferences command and the Quit item its
    // Quit command; elsewhere they stay in the menus that hold them.
    enum class Kind { Plain, Quit, Prefs, Apple };

    explicit MenuItem(Kind kind = Kind::Plain);
    MenuItem(const std::string& name, const std::string& text);
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    Kind GetKind() const { return kind_; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    bool IsSeparator() const { return text_ == "-"; }

    const std::string& KeyboardShortcut() const { return shortcut_; }
    void SetKeyboardShortcut(const std::string& shortcut);

    // True: the framework keeps the item enabled by itself. False: the item is disabled each
    // time the menus are about to show unless the front window's EnableMenuItems enables it.
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool autoEnable) { autoEnable_ = autoEnable; }

    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Children, in order (a menu's items, or a menu bar's menus).
    void Append(std::shared_ptr<MenuItem> item);
    int Count() const { return int(children_.size()); }
    MenuItem* Item(int index) const;
    MenuItem* Child(const std::string& name) const;          // direct child of that name
    MenuItem* Lookup(const std::string& name);               // this item or any item below it
    void ForEach(const std::function<void(MenuItem&)>& fn);  // every item below this one

    // Pops this item's children up as a menu at the mouse. The menu items are enabled as
    // for the menu bar first. Choosing an entry runs its command; returns it (or nullptr).
    MenuItem* PopUp();

    // Runs the item's command as if the user had chosen it (nothing when disabled).
    void Choose();

    QAction* Action() const { return action_; }
    QMenu* Menu();  // the item's menu of children, created on first use

    // "Cmd+Up" -> Ctrl+Up (Cmd on macOS); empty text -> empty sequence.
    static QKeySequence ToKeySequence(const std::string& shortcut);

    // Test seam: answers PopUp with the returned child (nullptr: dismissed) instead of
    // showing a menu. An empty function restores the real menu.
    static void SetPopUpResponderForTesting(std::function<MenuItem*(MenuItem& menu)> responder);

private:
    Kind kind_;
    std::string name_;
    std::string text_;
    std::string shortcut_;
    bool autoEnable_ = true;
    QAction* action_;
    QMenu* menu_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> children_;
};

class QuitMenuItem : public MenuItem {
public:
    QuitMenuItem() : MenuItem(Kind::Quit) {}
};

class PrefsMenuItem : public MenuItem {
public:
    PrefsMenuItem() : MenuItem(Kind::Prefs) {}
};

class AppleMenuItem : public MenuItem {
public:
    AppleMenuItem() : MenuItem(Kind::Apple) {}
};

// Menu handlers bound by item name (ignoring case), as a window or the application holds
// them. A handler returns true when it handled the command.
class MenuHandlers {
public:
    void Add(const std::string& itemName, std::function<bool()> handler);
    // Runs the handler bound to the name; false when there is none or it did not handle.
    bool Run(const std::string& itemName) const;

private:
    std::map<std::string, std::function<bool()>> handlers_;  // by lower-case name
};

// The root of a menu bar: its children are the menus.
class MenuBar : public MenuItem {
public:
    MenuBar() = default;
    // A toolkit menu bar showing these menus, for one window (or, with no parent, the
    // application's own menu bar where the platform has one).
    QMenuBar* CreateQMenuBar(QWidget* parent) const;
};
