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

// The library's subfolder of that name, made when missing. Only a real folder serves: a link
// (the library is shared, and another account may put one there) or a file in its place is
// neither followed nor replaced, and gives none.
FolderItem GetOrCreateSubfolder(const FolderItem& library, const char* name) {
    if (!IsPresent(library))
        return {};
    FolderItem child = library.TrueChild(name);
    if (!child.Exists())
        child.CreateAsFolder();
    if (!child.Directory())
        return {};
    SetPermissions(child);
    return child;
}

}  // namespace

// The library folder of that name in `parent`, as an item; nil when another account's link
// stands there (never adopted: it could lead anywhere). A link of the user's own is followed.
FolderItem LibraryIn(const FolderItem& parent) {
    FolderItem library = parent.TrueChild(kLibraryName);
    if (library.IsAlias()) {
        if (!library.IsTrusted())
            return {};
        library = parent.Child(kLibraryName);
    }
    return library;
}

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
    FolderItem library = LibraryIn(parent);
    if (library.IsNil())
        return {};
    // Every account may change what lies inside: nothing below is followed through a link.
    library.MarkShared();
    if (library.Exists()) {
        // A file of the library's name is no library, and is neither used nor replaced.
        if (!library.Directory())
            return {};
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
    // Recorded by their paths: the command's own objects keep their folders open.
    if (created) {
        Prefs::mLocationLibrary = FolderItem(library.NativePath());
        Prefs::mLocationLibraryParent = parent;
    }
    return library;
}

bool IsAdoptable(const FolderItem& library) {
    if (library.IsNil() || !library.Directory())
        return false;
    return !library.IsAlias() || library.IsTrusted();
}

void SetPermissions(FolderItem item) {
    // An item that is not there is left alone by the change itself (its failure is recorded
    // on the item only), so it is not looked for first. The layer changes the mode only of
    // this account's own items, never through a link: another account's folder keeps its mode.
    if (!item.IsNil())
        item.SetPermissions(kPermissionsAll);
}

void FinishSetAsideFoldersLeftBehind(const FolderItem& deleted) {
    const FolderEntries entries = deleted.Entries();
    for (int i = 1; i <= entries.Count(); ++i)
        if (!entries.IsLink(i) && entries.Directory(i))
            entries.TrueItem(i).FinishLeftBehind(kPermissionsAll);
}

}  // namespace Globals

namespace Prefs {

FolderItem GetLocationLibraryDefault() {
    FolderItem parent = SpecialFolder::SharedDocuments();
    // Another account's link in the library's place is never adopted: the library then goes
    // where it goes when the shared folder cannot be written.
    if (parent.IsNil() || !parent.IsWriteable() ||
        (Globals::IsPresent(parent) && Globals::LibraryIn(parent).IsNil())) {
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
    // Recorded by its path: the objects of this command keep their folders open.
    mLocationLibrary = FolderItem(library.NativePath());
    mLocationLibraryParent = library.Parent();
}

}  // namespace Prefs
