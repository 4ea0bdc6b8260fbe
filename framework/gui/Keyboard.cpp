#include "Keyboard.h"

#include <QGuiApplication>

namespace Keyboard {

namespace {
std::optional<Qt::KeyboardModifiers> current;  // the key event being handled
std::optional<Qt::KeyboardModifiers> forced;   // set by tests

Qt::KeyboardModifiers Modifiers() {
    if (forced)
        return *forced;
    if (current)
        return *current;
    return QGuiApplication::queryKeyboardModifiers();
}
}  // namespace

// Qt reports the macOS Command key as ControlModifier.
bool CommandKey() {
    return Modifiers().testFlag(Qt::ControlModifier);
}

bool ShiftKey() {
    return Modifiers().testFlag(Qt::ShiftModifier);
}

EventScope::EventScope(Qt::KeyboardModifiers modifiers) : previous_(current) {
    current = modifiers;
}

EventScope::~EventScope() {
    current = previous_;
}

void SetModifiersForTesting(std::optional<Qt::KeyboardModifiers> modifiers) {
    forced = modifiers;
}

}  // namespace Keyboard
