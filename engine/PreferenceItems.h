#pragma once

#include <optional>
#include <string>

#include "FolderChanges.h"
#include "FolderItem.h"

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
// 0 when the last trashed test could tell what it found; otherwise the error of a look-up or
// listing that failed (its result then says nothing of what is there).
int TrashedTestError();

// Final Cut Pro's active item `name` (kFCPUserDataName or kPlistFCPName) in the user's
// Preferences folder, with "not there" told from "could not tell": the item when it is there;
// Nil with `error` 0 when it (or the Preferences folder) is not there; Nil with the error of
// the look-up when that failed.
FolderItem LookUpActive(const char* name, int& error);

// Creates Final Cut Pro's user data folder in the Preferences folder, with the user's own
// modes (as any folder the user makes). Nil with `error` when it could not be made.
FolderItem CreateUserDataFolder(int& error);
bool IsExcludeFileMatch(const std::string& name);
bool IsExcludeFolderMatch(const std::string& name);

// What a listing of Final Cut Pro's user data folder by the trashed test found.
struct TrashedTestResult {
    bool trashed = false;
    bool anythingWorthStoring = false;  // mAnythingInFCPWorthStoring
    bool plistPresent = false;
    // The user data folder watched from before that listing: the result holds only while
    // no entry was made, removed or renamed there since.
    FolderChanges changes;
};

// While an object of this class lives, the trashed test lists Final Cut Pro's user data folder
// at most once: the calls after the first that listed it give that result again (and set
// mAnythingInFCPWorthStoring as it did), as long as the folder is still there and the FCP
// plist is as present or missing as it was, and nothing in the folder changed since it was
// listed. A call that finds the folder missing works as always (it creates the folder, or shows
// its alert) and keeps nothing. `kept` is a result kept by an earlier object (Kept), taken as
// if this one had listed it. Objects may nest; an inner one starts with nothing kept.
class TrashedTestReuse {
public:
    explicit TrashedTestReuse(std::optional<TrashedTestResult> kept = std::nullopt);
    ~TrashedTestReuse();
    TrashedTestReuse(const TrashedTestReuse&) = delete;
    TrashedTestReuse& operator=(const TrashedTestReuse&) = delete;

    // The result listed or taken so far, none when there is none.
    const std::optional<TrashedTestResult>& Kept() const { return kept_; }

private:
    friend bool AreActivePrefsTrashed();
    // 0 when the last trashed test could tell what it found; otherwise the error of a look-up or
    // listing that failed (its result then says nothing of what is there).
    int TrashedTestError();

    // Final Cut Pro's active item `name` (kFCPUserDataName or kPlistFCPName) in the user's
    // Preferences folder, with "not there" told from "could not tell": the item when it is there;
    // Nil with `error` 0 when it (or the Preferences folder) is not there; Nil with the error of
    // the look-up when that failed.
    FolderItem LookUpActive(const char* name, int& error);

    // Creates Final Cut Pro's user data folder in the Preferences folder, with the user's own
    // modes (as any folder the user makes). Nil with `error` when it could not be made.
    FolderItem CreateUserDataFolder(int& error);
    std::optional<TrashedTestResult> kept_;
    TrashedTestReuse* outer_;
};

}  // namespace Globals
