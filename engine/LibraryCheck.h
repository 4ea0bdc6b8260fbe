#pragma once

#include <string>

namespace Globals {

// The notice the preferences sheet shows when the recorded library has vanished.
std::string LibraryVanishedNotice();

// Makes sure the recorded library still exists as a folder. When it does not, the default
// library folder becomes the library (created when missing) and the preferences sheet opens
// on the main window with the notice. In every case the library's parent, through which
// every command finds the library, is taken anew from the recorded library (unset when no
// library is recorded).
void EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();

}  // namespace Globals
