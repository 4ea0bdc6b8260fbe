/*
 * Holds a single hook in a function-local static, so the engine can open the shell's preferences
 * sheet. Without a hook, calls are dropped.
 */
#include "PrefsSheet.h"

namespace Globals {

namespace {
PrefsSheetHook& Installed() {
    static PrefsSheetHook hook;
    return hook;
}
}  // namespace

void SetPrefsSheetHook(PrefsSheetHook hook) {
    Installed() = std::move(hook);
}

void ShowPrefsSheet(const std::string& notice) {
    if (Installed())
        Installed()(notice);
}

}  // namespace Globals
