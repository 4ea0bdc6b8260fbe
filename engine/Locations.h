#pragma once

#include "FolderItem.h"

// Where Final Cut Pro's active preferences and the library are.
namespace Globals {

inline constexpr const char* kFCPUserDataName = "Final Cut Pro User Data";
inline constexpr const char* kPlistFCPName = "com.apple.FinalCutPro.plist";
inline constexpr const char* kLibraryName = "Harrowby Vantrell Library";
inline constexpr const char* kProfilesName = "Profiles";
inline constexpr const char* kBackupsName = "Backups";
inline constexpr const char* kDeletedName = "Deleted";
inline constexpr int kPermissionsAll = 0777;

// Present: the item is set and exists on disk.
bool IsPresent(const FolderItem& item);

FolderItem GetLocationFCPUserData();
FolderItem GetPlistFCP();
FolderItem GetFolderProfiles(const FolderItem& library);
FolderItem GetFolderArchive(const FolderItem& library);
FolderItem GetFolderDeleted(const FolderItem& library);
FolderItem GetFolderLibrary(const FolderItem& parent);
// The library folder of that name inside `parent` (nil when another account's link stands in
// its place); marked as shared ground by GetFolderLibrary.
FolderItem LibraryIn(const FolderItem& parent);
// True when `library` is a folder the program may use as its library: a real folder, or a
// link of the user's own (or the system's) to one.
bool IsAdoptable(const FolderItem& library);
void SetPermissions(FolderItem item);
// Completes the set-aside folders in `deleted` that killed commands left closed (this
// account's, 0700, not in use): the temporaries their commands recorded inside go, nothing
// else, and they get the permissions 777. Nothing in the Deleted folder is removed.
void FinishSetAsideFoldersLeftBehind(const FolderItem& deleted);

}  // namespace Globals
