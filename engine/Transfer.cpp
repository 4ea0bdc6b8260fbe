#include "Transfer.h"

#include <exception>
#include <vector>

#include "Alerts.h"
#include "Locations.h"
#include "PreferenceItems.h"
#include "SpecialFolder.h"
#include "Text.h"
#include "TextHelpers.h"

namespace Globals {

namespace {

constexpr const char* kIncomplete = "Error: Operation may be incomplete.";
constexpr const char* kCopyOrMoveFailed = "An error occurred when copying or moving files.";
constexpr const char* kMoveFailed = "An error occurred when attempting to move files.";
constexpr const char* kPlistFailed = "An error occurred when copying or moving Plist file.";
constexpr const char* kTrashFailed = "An error occurred when attempting to trash files.";

// The two ends of a transfer between one of Final Cut Pro's locations and another folder.
struct Ends {
    FolderItem source;
    FolderItem dest;
    bool sameVolume = false;
    bool loading = false;  // into Final Cut Pro's location
};

// Chooses the ends by direction and reads their volumes (which raises for an absent
// folder). False when there is nothing to do: an unknown direction or a missing end.
bool FindEnds(const std::string& direction, const FolderItem& fcpLocation, const FolderItem& folder,
              Ends& ends) {
    if (Text::EqualsNoCase(direction, kToFCP))
        ends = {folder, fcpLocation, false, true};
    else if (Text::EqualsNoCase(direction, kFromFCP))
        ends = {fcpLocation, folder};
    else
        return false;
    ends.sameVolume = ends.source.MacVRefNum() == ends.dest.MacVRefNum();
    // What is loaded comes from a profile in the shared library: nothing in it is followed
    // through a link, and a link that leads out of it is left out.
    if (ends.loading)
        ends.source.MarkShared();
    // The codes read afterwards are this operation's own.
    ends.source.ClearLastErrorCode();
    ends.dest.ClearLastErrorCode();
    return ends.source.Exists() && ends.dest.Exists();
}

// The names of a folder's entries (a link by its target's name; a link whose target is
// gone by its own name), read in one pass before the folder is changed.
std::vector<std::string> EntryNames(const FolderItem& folder) {
    const FolderEntries entries = folder.Entries();
    std::vector<std::string> names;
    for (int i = 1; i <= entries.Count(); ++i) names.push_back(entries.Name(i));
    return names;
}

enum class Kind { DesiredItem, Plist };

// Carries the source's item `name` into the destination, first sending an item of that
// name in the destination to the Trash. False when the transfer stops here (after its
// alert, if any).
bool CarryItem(const std::string& name, const std::string& mode, const Ends& ends, Kind kind) {
    FolderItem existing = ends.dest.Child(name);
    if (existing.Exists()) {
        existing.MoveFileTo(SpecialFolder::Trash());
        // `existing` now names the plist where the Trash has put it, which need not be
        // under its own name when the Trash already held one.
        if (kind == Kind::Plist)
            SetPermissions(existing);
    }

    const bool copy = Text::EqualsNoCase(mode, kCopy);
    if (!copy && !Text::EqualsNoCase(mode, kMove))
        return false;
    // A folder without a plist has none to give; carrying nothing is no failure.
    if (kind == Kind::Plist && !ends.source.Child(name).Exists())
        return true;

    // A link whose target is gone is carried as the link it is. In the shared library no link
    // is followed at all, and a copy out of it leaves out every link that leads out of the
    // profile (the layer reports it as a failure of the folders).
    FolderItem item = ends.source.Child(name);
    if (!item.Exists())
        item = ends.source.TrueChild(name);
    if (copy) {
        item.CopyFileTo(ends.dest);
        SetPermissions(ends.dest.Child(name));
        return true;
    }
    const FolderItem::MoveResult moved = item.MoveFileTo(ends.dest);
    SetPermissions(ends.dest.Child(name));
    if (moved == FolderItem::MoveResult::Moved)
        return true;
    // A failed move within one volume is reported after the last name.
    if (moved == FolderItem::MoveResult::Failed && ends.sameVolume)
        return true;

    // The move has put a complete copy into the destination (or failed, leaving the source
    // whole); removing the source completes it.
    if (ends.source.LastErrorCode() != 0 || ends.dest.LastErrorCode() != 0) {
        AlertWarning(kIncomplete, kind == Kind::Plist ? kPlistFailed : kCopyOrMoveFailed);
        return false;
    }
    // A link is removed as itself; what it points to stays.
    FolderItem left = ends.source.TrueChild(name);
    if (kind == Kind::DesiredItem && left.Directory() && !DeleteContentsOfFolder(left)) {
        AlertWarning(kIncomplete, kMoveFailed);
        return false;
    }
    left.Delete();
    return true;
}

// After the work: a failure recorded on either folder is reported. True when there was none.
bool ReportFolderErrors(const Ends& ends) {
    if (ends.source.LastErrorCode() == 0 && ends.dest.LastErrorCode() == 0)
        return true;
    AlertWarning(kIncomplete, kCopyOrMoveFailed);
    return false;
}

}  // namespace

bool CopyOrMoveDesiredFolderItemsToOrFromFCP(const std::string& direction, const std::string& mode,
                                             FolderItem folder) {
    try {
        const FolderItem userData = GetLocationFCPUserData();
        if (!IsPresent(userData))
            return false;
        Ends ends;
        if (!FindEnds(direction, userData, folder, ends))
            return false;
        for (const std::string& name : EntryNames(ends.source)) {
            if (IsDesiredItem(name) && !CarryItem(name, mode, ends, Kind::DesiredItem))
                return false;
        }
        return ReportFolderErrors(ends);
    } catch (const std::exception&) {
        AlertWarning(kIncomplete, kCopyOrMoveFailed);
    }
    return false;
}

bool CopyOrMovePlistFileToOrFromFCP(const std::string& direction, const std::string& mode,
                                    FolderItem folder) {
    try {
        const FolderItem preferences = SpecialFolder::Preferences();
        if (!IsPresent(preferences))
            return false;
        Ends ends;
        if (!FindEnds(direction, preferences, folder, ends))
            return false;
        if (!CarryItem(kPlistFCPName, mode, ends, Kind::Plist))
            return false;
        return ReportFolderErrors(ends);
    } catch (const std::exception&) {
        AlertWarning(kIncomplete, kCopyOrMoveFailed);
    }
    return false;
}

bool MoveCacheFilesFromFCPToTrash() {
    try {
        FolderItem userData = GetLocationFCPUserData();
        if (!IsPresent(userData))
            return false;
        userData.ClearLastErrorCode();
        for (const std::string& name : EntryNames(userData)) {
            if (!IsCacheFile(name))
                continue;
            FolderItem cache = userData.Child(name);
            cache.SetName(GetTimeStamp() + " " + name);
            // A cache file that the Trash refuses keeps its own name.
            if (cache.MoveFileTo(SpecialFolder::Trash()) == FolderItem::MoveResult::Failed &&
                cache.Name() != name)
                cache.SetName(name);
        }
        int code = userData.LastErrorCode();
        if (code == 0)
            code = SpecialFolder::Trash().LastErrorCode();
        if (code == 0)
            return true;
        AlertWarning(kIncomplete, std::string(kTrashFailed) + "  ErrorCode:" + Str(code));
    } catch (const std::exception&) {
        AlertWarning(kIncomplete, kTrashFailed);
    }
    return false;
}

bool DeleteContentsOfFolder(FolderItem folder) {
    try {
        folder.ClearLastErrorCode();
        const FolderEntries entries = folder.Entries();
        // Each entry goes with everything inside it, so that a folder moved between volumes
        // leaves nothing behind. Links are deleted as themselves, never followed.
        for (int i = 1; i <= entries.Count(); ++i) entries.TrueItem(i).DeleteAll();
        return folder.LastErrorCode() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Globals
