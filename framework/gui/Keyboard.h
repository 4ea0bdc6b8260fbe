#pragma once

#include <optional>

#include <QFlags>
#include <Qt>

// The state of the modifier keys.
namespace Keyboard {

// The Command key on macOS, Ctrl elsewhere: during a key event, as that event had it;
// otherwise as the keyboard has it now.
bool CommandKey();
bool ShiftKey();

// Marks the key event being handled, for the queries above.
class EventScope {
public:
    explicit EventScope(Qt::KeyboardModifiers modifiers);
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    std::optional<Qt::KeyboardModifiers> previous_;
};

// Test seam: the modifiers the queries report; std::nullopt restores the real ones.
void SetModifiersForTesting(std::optional<Qt::KeyboardModifiers> modifiers);

}  // namespace Keyboard
