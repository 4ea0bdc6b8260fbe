#pragma once

#include <string>

#include "FolderItem.h"

// The settings: state in memory and the settings file in the user's Preferences folder.
namespace Prefs {

inline constexpr const char* kPrefsFileName = "Harrowby Vantrell Preferences.xml";

inline int mWindowTop = 0;
inline int mWindowLeft = 0;
inline int mWindowWidth = 0;
inline int mWindowHeight = 0;
inline std::string mLastFolderCopied;
inline bool mLastFolderCopiedWasStored = false;
inline FolderItem mLocationLibrary;
inline FolderItem mLocationLibraryParent;
inline FolderItem mAppPrefsFile;

void StartupPrefs();
void LoadPrefs(FolderItem file);
void SetDefaultPrefs(bool save);
void SavePrefsFile();

FolderItem GetLocationLibraryDefault();
void SetDefaultLibraryLocation();

// Back to the state at program start (all unset, empty, false or 0).
void ResetState();

}  // namespace Prefs

namespace Globals {
std::string ConvertCharXML(const std::string& text);
}
