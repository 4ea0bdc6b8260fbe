#include "LibraryCheck.h"

#include "Locations.h"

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
    // Present means a folder: a file of the library's name is no library, and neither is a
    // link of another account's.
    if (!IsAdoptable(Prefs::mLocationLibrary)) {
        Prefs::SetDefaultLibraryLocation();
        ShowPrefsSheet(LibraryVanishedNotice());
    }
    Prefs::mLocationLibraryParent =
        Prefs::mLocationLibrary.IsNil() ? FolderItem() : Prefs::mLocationLibrary.Parent();
}

}  // namespace Globals
