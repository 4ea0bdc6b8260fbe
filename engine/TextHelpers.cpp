#include "TextHelpers.h"

#include "Date.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "Text.h"

namespace Globals {

std::string GetTimeStamp() {
    return " " + Text::ReplaceAll(Date().SQLDateTime(), ":", "-");
}

std::string GetLastActionText() {
    if (!Prefs::mLastFolderCopied.empty()) {
        return (Prefs::mLastFolderCopiedWasStored ? "Last Saved: " : "Last Loaded: ") +
               Prefs::mLastFolderCopied;
    }
    return mAreActivePrefsTrashed ? "[FCP preferences have been Trashed]" : "";
}

std::string ConvertProfileName(const std::string& name) {
    std::string result = name;
    if (!result.empty() && result[0] == '.')
        result[0] = '_';
    for (const char* c : {":", "/", "\\", "*"}) result = Text::ReplaceAll(result, c, "_");
    return result;
}

}  // namespace Globals
