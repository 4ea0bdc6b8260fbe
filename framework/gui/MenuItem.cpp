/*
 * Wraps each menu item around one toolkit action it owns, plus a toolkit menu of its children that
 * is made only when first needed. However the action is triggered (from a menu, a shortcut, Choose
 * or PopUp), the item is handed to Application::DispatchMenuCommand. Opening a menu first calls
 * Application::RefreshMenuEnabling. Appending a child puts the child's own action into this item's
 * menu, so an item appended to several parents shows the same action in each. Name lookups ignore
 * case, and MenuHandlers gets the same effect by keying handlers on lower-cased names.
 */
#include "MenuItem.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

#include "Application.h"
#include "Text.h"
#include "Window.h"

namespace {

// A function-local static, so it exists before its first use. It is empty by default, which leaves
// PopUp showing the real menu.
std::function<MenuItem*(MenuItem&)>& PopUpResponder() {
    static std::function<MenuItem*(MenuItem&)> responder;
    return responder;
}

QAction::MenuRole RoleOf(MenuItem::Kind kind) {
    switch (kind) {
        case MenuItem::Kind::Quit:
            return QAction::QuitRole;
        case MenuItem::Kind::Prefs:
            return QAction::PreferencesRole;
        case MenuItem::Kind::Apple:
            return QAction::AboutRole;
        case MenuItem::Kind::Plain:
            break;
    }
    // Explicit, so that Qt never moves an item by guessing from its text.
    return QAction::NoRole;
}

}  // namespace

// The action has no parent and the destructor deletes it. Because the action is also the
// connection's context, the lambda holding `this` is disconnected along with it.
MenuItem::MenuItem(Kind kind) : kind_(kind), action_(new QAction()) {
    action_->setMenuRole(RoleOf(kind));
    QObject::connect(action_, &QAction::triggered, action_,
                     [this] { Application::DispatchMenuCommand(*this); });
}

MenuItem::MenuItem(const std::string& name, const std::string& text) : MenuItem(Kind::Plain) {
    SetName(name);
    SetText(text);
}

MenuItem::~MenuItem() {
    delete action_;
    delete menu_;
}

// A text of "-" makes the action a separator with no text and no menu role, and any other text
// restores the role of the item's kind. An existing submenu takes the action's text as its title.
void MenuItem::SetText(const std::string& text) {
    text_ = text;
    action_->setSeparator(IsSeparator());
    // Separators never move to the application menu.
    action_->setMenuRole(IsSeparator() ? QAction::NoRole : RoleOf(kind_));
    action_->setText(IsSeparator() ? QString() : QString::fromStdString(text));
    if (menu_)
        menu_->setTitle(action_->text());
}

void MenuItem::SetKeyboardShortcut(const std::string& shortcut) {
    shortcut_ = shortcut;
    action_->setShortcut(ToKeySequence(shortcut));
}

bool MenuItem::Enabled() const {
    return action_->isEnabled();
}

void MenuItem::SetEnabled(bool enabled) {
    action_->setEnabled(enabled);
}

// Attaching the menu to the action makes it open as a submenu wherever the action stands.
QMenu* MenuItem::Menu() {
    if (!menu_) {
        menu_ = new QMenu(action_->text());
        action_->setMenu(menu_);
        QObject::connect(menu_, &QMenu::aboutToShow, menu_,
                         [] { Application::RefreshMenuEnabling(); });
    }
    return menu_;
}

// Creates this item's menu if it is missing. The shared pointer keeps the child alive for as long
// as this item holds it.
void MenuItem::Append(std::shared_ptr<MenuItem> item) {
    Menu()->addAction(item->action_);
    children_.push_back(std::move(item));
}

// Any index out of range, negative ones included, gives nullptr.
MenuItem* MenuItem::Item(int index) const {
    return index >= 0 && index < Count() ? children_[size_t(index)].get() : nullptr;
}

MenuItem* MenuItem::Child(const std::string& name) const {
    for (const auto& c : children_)
        if (Text::EqualsNoCase(c->name_, name))
            return c.get();
    return nullptr;
}

// Searches depth-first, this item first and then each child's subtree in order. With duplicate
// names, the first match in that order wins.
MenuItem* MenuItem::Lookup(const std::string& name) {
    if (Text::EqualsNoCase(name_, name))
        return this;
    for (const auto& c : children_)
        if (MenuItem* found = c->Lookup(name))
            return found;
    return nullptr;
}

// Visits in preorder: each child comes before its own children, and this item itself is not
// visited.
void MenuItem::ForEach(const std::function<void(MenuItem&)>& fn) {
    for (const auto& c : children_) {
        fn(*c);
        c->ForEach(fn);
    }
}

void MenuItem::Choose() {
    if (Enabled())
        action_->trigger();
}

MenuItem* MenuItem::PopUp() {
    Application::RefreshMenuEnabling();
    MenuItem* chosen = nullptr;
    // A responder's answer goes through Choose, so a disabled answer is still returned but runs
    // nothing.
    if (PopUpResponder()) {
        chosen = PopUpResponder()(*this);
        if (chosen)
            chosen->Choose();
        return chosen;
    }
    // exec() triggers the chosen action, which runs its command (after the menu has gone,
    // so the focus is back with the window whose command it is).
    QAction* action = nullptr;
    {
        // While the menu runs, focus changes are not turned into activation changes. When the
        // scope ends, the window that was active before (or else the next shown window) is
        // activated again.
        const DialogScope scope;
        action = Menu()->exec(QCursor::pos());
    }
    // Only direct children are matched, so an entry picked from a submenu runs its command but
    // PopUp returns nullptr.
    for (const auto& c : children_)
        if (c->action_ == action)
            chosen = c.get();
    return chosen;
}

QKeySequence MenuItem::ToKeySequence(const std::string& shortcut) {
    if (shortcut.empty())
        return {};
    // Only a leading "Cmd+" is rewritten, compared ignoring case. For example, "cmd+Down" becomes
    // "Ctrl+Down" and is then parsed as portable text.
    QString text = QString::fromStdString(shortcut);
    // Qt writes the platform's command key as Ctrl (shown and handled as Cmd on macOS).
    if (text.startsWith(QLatin1String("Cmd+"), Qt::CaseInsensitive))
        text = QLatin1String("Ctrl+") + text.mid(4);
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

void MenuItem::SetPopUpResponderForTesting(std::function<MenuItem*(MenuItem&)> responder) {
    PopUpResponder() = std::move(responder);
}

namespace {
// Add and Run both lower-case names here, which makes handler names case-insensitive.
std::string Lower(const std::string& s) {
    return QString::fromStdString(s).toLower().toStdString();
}
}  // namespace

void MenuHandlers::Add(const std::string& itemName, std::function<bool()> handler) {
    // Adding a name a second time replaces the earlier handler.
    handlers_[Lower(itemName)] = std::move(handler);
}

bool MenuHandlers::Run(const std::string& itemName) const {
    const auto it = handlers_.find(Lower(itemName));
    return it != handlers_.end() && it->second();
}

QMenuBar* MenuBar::CreateQMenuBar(QWidget* parent) const {
    // The bar's parent may be null. Each menu's action carries its QMenu, so the bar shows it as a
    // drop-down.
    auto* bar = new QMenuBar(parent);
    for (int i = 0; i < Count(); ++i) bar->addAction(Item(i)->Action());
    return bar;
}
