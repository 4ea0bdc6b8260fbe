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
void SetPermissions(FolderItem item);

}  // namespace Globals
