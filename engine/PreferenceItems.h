#pragma once

#include <string>

namespace Globals {

// Shared flags, false at program start.
inline bool mAreActivePrefsTrashed = false;
inline bool mAnythingInFCPWorthStoring = false;
inline bool mIsHostAppRunning = false;
inline bool mEULAUserAgrees = false;

// Entries of the Final Cut Pro User Data folder, by name alone, ignoring case.
bool IsDesiredItem(const std::string& name);
bool IsCacheFile(const std::string& name);

bool AreActivePrefsTrashed();
bool IsExcludeFileMatch(const std::string& name);
bool IsExcludeFolderMatch(const std::string& name);

}  // namespace Globals
