#include "LibraryCheck.h"

#include <string>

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
    // Once per start (and per library chosen since): what commands killed before left closed
    // in the Deleted folder is completed, and new profiles get the permissions owed them.
    static std::string finishedFor;
    if (Prefs::mLocationLibraryParent.IsNil() ||
        finishedFor == Prefs::mLocationLibrary.NativePath().string())
        return;
    finishedFor = Prefs::mLocationLibrary.NativePath().string();
    FolderItem library = LibraryIn(Prefs::mLocationLibraryParent);
    if (!library.IsNil() && library.Directory()) {
        library.MarkShared();  // nothing inside is followed through a link
        FinishSetAsideFoldersLeftBehind(library.TrueChild(kDeletedName));
        library.TrueChild(kProfilesName).GiveOwedPermissions();
    }
}

}  // namespace Globals
