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
        // The name shows as the profile list shows it.
        return (Prefs::mLastFolderCopiedWasStored ? "Last Saved: " : "Last Loaded: ") +
               Text::ShownName(Prefs::mLastFolderCopied);
    }
    return mAreActivePrefsTrashed ? "[FCP preferences have been Trashed]" : "";
}

std::string ConvertProfileName(const std::string& name) {
    // Byte by byte, so that a name that is not UTF-8 keeps its other bytes: these ASCII bytes
    // are never part of a longer UTF-8 sequence.
    std::string result = name;
    if (!result.empty() && result[0] == '.')
        result[0] = '_';
    for (char& c : result)
        if (c == ':' || c == '/' || c == '\\' || c == '*')
            c = '_';
    return result;
}

}  // namespace Globals
