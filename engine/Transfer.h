#pragma once

#include <string>

#include "FolderItem.h"

// Carrying Final Cut Pro's preference items between its locations and other folders.
namespace Globals {

inline constexpr const char* kToFCP = "tofcp";
inline constexpr const char* kFromFCP = "fromfcp";
inline constexpr const char* kCopy = "copy";
inline constexpr const char* kMove = "move";

// The transfers return true when they carried everything they were to carry (nothing at all
// included), false when they stopped, found a folder missing or reported a failure.
bool CopyOrMoveDesiredFolderItemsToOrFromFCP(const std::string& direction, const std::string& mode,
                                             FolderItem folder);
bool CopyOrMovePlistFileToOrFromFCP(const std::string& direction, const std::string& mode,
                                    FolderItem folder);
// True when every cache file went to the Trash (or there was none).
bool MoveCacheFilesFromFCPToTrash();
bool DeleteContentsOfFolder(FolderItem folder);

// Copies a file, or a folder with its whole tree, into destFolder, with the permissions
// 777 at every depth. A failure is recorded on the source's folder object.
void CopyFileFolder(FolderItem source, FolderItem destFolder, bool useExclusions);

}  // namespace Globals
