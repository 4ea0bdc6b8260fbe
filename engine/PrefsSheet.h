#pragma once

#include <functional>
#include <string>

// The preferences sheet belongs to the application shell, above the engine and the main
// window; they reach it through this hook, which the shell installs at start-up.
namespace Globals {

// Shows the preferences sheet on the main window. With a notice, the sheet's heading then
// shows it (in dark red, at 10 points) in place of its usual text.
using PrefsSheetHook = std::function<void(const std::string& notice)>;

// Installs the hook; an empty function removes it.
void SetPrefsSheetHook(PrefsSheetHook hook);

// Shows the sheet through the installed hook; nothing when none is installed.
void ShowPrefsSheet(const std::string& notice = {});

}  // namespace Globals
