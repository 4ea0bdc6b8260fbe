#include "LibraryCheck.h"

#include "Prefs.h"
#include "PrefsSheet.h"
#include "Text.h"

namespace Globals {

std::string LibraryVanishedNotice() {
    return std::string(
               "Library Location can no longer be found (it was moved, deleted, or dismounted). ") +
           EndOfLine +
           "Please Customize to a different location if desired (or press ESCape or OK to "
           "accept default):";
}

void EnsureLibraryAndParentAreValid_IfNotResetAndAskUser() {
    const FolderItem& library = Prefs::mLocationLibrary;
    // Present means a folder: a file of the library's name is no library.
    if (library.IsNil() || !library.Directory()) {
        Prefs::SetDefaultLibraryLocation();
        ShowPrefsSheet(LibraryVanishedNotice());
    }
    Prefs::mLocationLibraryParent =
        Prefs::mLocationLibrary.IsNil() ? FolderItem() : Prefs::mLocationLibrary.Parent();
}

}  // namespace Globals
