#include "Locations.h"

#include "Prefs.h"
#include "SpecialFolder.h"

namespace Globals {

bool IsPresent(const FolderItem& item) {
    return !item.IsNil() && item.Exists();
}

namespace {

FolderItem PreferencesChild(const char* name) {
    const FolderItem prefs = SpecialFolder::Preferences();
    if (!IsPresent(prefs))
        return {};
    FolderItem child = prefs.Child(name);
    return IsPresent(child) ? child : FolderItem();
}

FolderItem GetOrCreateSubfolder(const FolderItem& library, const char* name) {
    if (!IsPresent(library))
        return {};
    FolderItem child = library.Child(name);
    if (!IsPresent(child))
        child.CreateAsFolder();
    if (!IsPresent(child))
        return {};
    SetPermissions(child);
    return child;
}

}  // namespace

FolderItem GetLocationFCPUserData() {
    return PreferencesChild(kFCPUserDataName);
}

FolderItem GetPlistFCP() {
    return PreferencesChild(kPlistFCPName);
}

FolderItem GetFolderProfiles(const FolderItem& library) {
    return GetOrCreateSubfolder(library, kProfilesName);
}

FolderItem GetFolderArchive(const FolderItem& library) {
    return GetOrCreateSubfolder(library, kBackupsName);
}

FolderItem GetFolderDeleted(const FolderItem& library) {
    return GetOrCreateSubfolder(library, kDeletedName);
}

// Creates a missing library inside `parent` with its three subfolders. Returns the library
// and sets `created` when it was made now.
static FolderItem FindOrCreateLibrary(const FolderItem& parent, bool& created) {
    created = false;
    if (!IsPresent(parent))
        return {};
    FolderItem library = parent.Child(kLibraryName);
    if (IsPresent(library)) {
        SetPermissions(library);
        return library;
    }
    library.CreateAsFolder();
    if (!IsPresent(library))
        return {};
    SetPermissions(library);
    GetFolderProfiles(library);
    GetFolderArchive(library);
    GetFolderDeleted(library);
    created = true;
    return library;
}

FolderItem GetFolderLibrary(const FolderItem& parent) {
    bool created = false;
    FolderItem library = FindOrCreateLibrary(parent, created);
    if (created) {
        Prefs::mLocationLibrary = library;
        Prefs::mLocationLibraryParent = parent;
    }
    return library;
}

void SetPermissions(FolderItem item) {
    // An item that is not there is left alone by the change itself (its failure is recorded
    // on the item only), so it is not looked for first.
    if (!item.IsNil())
        item.SetPermissions(kPermissionsAll);
}

}  // namespace Globals

namespace Prefs {

FolderItem GetLocationLibraryDefault() {
    FolderItem parent = SpecialFolder::SharedDocuments();
    if (parent.IsNil() || !parent.IsWriteable()) {
        parent = SpecialFolder::Documents();
        // A new account may have no documents folder yet: the library needs one.
        if (!parent.IsNil() && !parent.Exists())
            parent.CreateAsFolder();
    }
    bool created = false;
    return Globals::FindOrCreateLibrary(parent, created);
}

void SetDefaultLibraryLocation() {
    FolderItem library = GetLocationLibraryDefault();
    if (!Globals::IsPresent(library))
        return;
    mLocationLibrary = library;
    mLocationLibraryParent = library.Parent();
}

}  // namespace Prefs
