#include "Transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "Alerts.h"
#include "Locations.h"
#include "LongWork.h"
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
// folder). False when there is nothing to do: an unknown direction or a missing end; also,
// after the alert, when an end could not be looked up (which is no absence).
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
    for (const FolderItem* end : {&ends.source, &ends.dest}) {
        const int error = end->LookUp();
        if (error == ENOENT)
            return false;
        if (error != 0) {
            AlertWarning(kIncomplete, kCopyOrMoveFailed);
            return false;
        }
    }
    return true;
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
    const auto failed = [&](const char* explanation) {
        AlertWarning(kIncomplete, explanation);
        return false;
    };
    FolderItem existing = ends.dest.Child(name);
    if (const int error = existing.LookUp(); error == 0) {
        existing.MoveFileTo(SpecialFolder::Trash());
        // `existing` now names the plist where the Trash has put it, which need not be
        // under its own name when the Trash already held one.
        if (kind == Kind::Plist)
            SetPermissions(existing);
    } else if (error != ENOENT) {
        return failed(kCopyOrMoveFailed);
    }

    const bool copy = Text::EqualsNoCase(mode, kCopy);
    if (!copy && !Text::EqualsNoCase(mode, kMove))
        return false;
    // A link whose target is gone is carried as the link it is; a folder without a plist has
    // none to give, and carrying nothing is no failure. In the shared library no link is
    // followed at all, and a copy out of it leaves out every link that leads out of the profile
    // (the layer reports it as a failure of the folders).
    FolderItem item = ends.source.Child(name);
    if (const int error = item.LookUp(); error == ENOENT) {
        item = ends.source.TrueChild(name);
        const int own = item.LookUp();
        if (own == ENOENT && kind == Kind::Plist)
            return true;
        if (own != 0 && own != ENOENT)
            return failed(kCopyOrMoveFailed);
    } else if (error != 0) {
        return failed(kCopyOrMoveFailed);
    }
    // What goes into the library gets the permissions 777; what comes into the user's own
    // folders keeps the modes the copy gives it there.
    const auto shared = [&] {
        if (!ends.loading)
            SetPermissions(ends.dest.Child(name));
    };
    if (copy) {
        item.CopyFileTo(ends.dest);
        shared();
        return true;
    }
    const FolderItem::MoveResult moved = item.MoveFileTo(ends.dest);
    shared();
    if (moved == FolderItem::MoveResult::Moved)
        return true;
    // A failed move within one volume is reported after the last name.
    if (moved == FolderItem::MoveResult::Failed && ends.sameVolume)
        return true;

    // The move has put a complete copy into the destination (or failed, leaving the source
    // whole); removing the source completes it.
    if (ends.source.LastErrorCode() != 0 || ends.dest.LastErrorCode() != 0)
        return failed(kind == Kind::Plist ? kPlistFailed : kCopyOrMoveFailed);
    // A link is removed as itself; what it points to stays.
    FolderItem left = ends.source.TrueChild(name);
    if (kind == Kind::DesiredItem && left.Directory() && !DeleteContentsOfFolder(left))
        return failed(kMoveFailed);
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
        int error = 0;
        const FolderItem userData = LookUpActive(kFCPUserDataName, error);
        if (error != 0)
            AlertWarning(kIncomplete, kCopyOrMoveFailed);
        if (userData.IsNil())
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
        if (preferences.IsNil())
            return false;
        if (const int error = preferences.LookUp(); error != 0) {
            if (error != ENOENT)
                AlertWarning(kIncomplete, kCopyOrMoveFailed);
            return false;
        }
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
    const auto failed = [](int code) {
        AlertWarning(kIncomplete, std::string(kTrashFailed) + "  ErrorCode:" + Str(code));
        return false;
    };
    try {
        int error = 0;
        FolderItem userData = LookUpActive(kFCPUserDataName, error);
        if (error != 0)
            return failed(error);
        if (userData.IsNil())
            return true;
        userData.ClearLastErrorCode();
        const std::vector<std::string> names = EntryNames(userData);
        if (userData.LastErrorCode() != 0)
            return failed(userData.LastErrorCode());
        // What counts is whether each cache file went: one that the Trash took under its own
        // name, its time stamp refused, went all the same.
        int code = 0;
        for (const std::string& name : names) {
            if (!IsCacheFile(name))
                continue;
            FolderItem cache = userData.Child(name);
            cache.SetName(GetTimeStamp() + " " + name);
            if (cache.MoveFileTo(SpecialFolder::Trash()) != FolderItem::MoveResult::Failed)
                continue;
            if (code == 0)
                code = cache.LastErrorCode() != 0 ? cache.LastErrorCode() : EIO;
            // A cache file that the Trash refuses keeps its own name.
            if (cache.Name() != name)
                cache.SetName(name);
        }
        return code == 0 || failed(code);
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

// ---- a change of the active preferences as one

namespace {

// The error an operation left on an object; EIO when it failed without saying why.
int ErrorOf(const FolderItem& item) {
    return item.LastErrorCode() != 0 ? item.LastErrorCode() : EIO;
}

}  // namespace

ActiveChange::ActiveChange(FolderItem userData, FolderItem preferences)
    : userData_(std::move(userData)), preferences_(std::move(preferences)) {}

ActiveChange::~ActiveChange() {
    try {
        for (FolderItem* stage : {&userStage_, &plistStage_})
            if (!stage->IsNil())
                stage->DeleteAll();
    } catch (const std::exception&) {
        // What cannot be removed stays, hidden; the next listing of its folder removes it.
    }
}

int ActiveChange::StageItem(FolderItem item, FolderItem& stage, bool plist) {
    if (stage.IsNil()) {
        stage = Home(plist).MakeTemporaryFolder();
        if (stage.IsNil())
            return ErrorOf(Home(plist));
    }
    item.ClearLastErrorCode();
    FolderItem::CopyRules rules;
    rules.sync = true;
    item.CopyFileTo(stage, rules);
    const int error = item.LastErrorCode();
    // Links that lead out of the profile are left out; the rest is whole.
    if (error == ELOOP && item.LinksLeftOut()) {
        leftOut_ = true;
        return 0;
    }
    return error;
}

int ActiveChange::Stage(const FolderItem& profile) {
    try {
        // A profile lies in the shared library: nothing in it is followed through a link, and
        // a link that leads out of it is left out.
        FolderItem source = profile;
        source.MarkShared();
        source.ClearLastErrorCode();
        FolderItem plist = profile.Child(kPlistFCPName);
        if (const int error = plist.LookUp(); error == 0) {
            if (const int staged = StageItem(plist, plistStage_, true))
                return staged;
        } else if (error != ENOENT) {
            return error;
        }
        const std::vector<std::string> names = EntryNames(profile);
        if (profile.LastErrorCode() != 0)
            return profile.LastErrorCode();
        for (const std::string& name : names) {
            if (!IsDesiredItem(name))
                continue;
            if (const int error = StageItem(profile.Child(name), userStage_, false))
                return error;
        }
        return 0;
    } catch (const std::exception&) {
        return EIO;
    }
}

int ActiveChange::SetAsideItem(const std::string& name, bool plist) {
    const FolderItem& home = Home(plist);
    FolderItem item = home.TrueChild(name);
    switch (item.MoveFileTo(setAside_)) {
        case FolderItem::MoveResult::Failed:
            return ErrorOf(item);
        case FolderItem::MoveResult::Copied: {
            // A complete copy is set aside; the move completes once the original is gone. One
            // that stays in part is no longer what was there: the copy is what goes back.
            setAsideItems_.push_back({name, plist});
            FolderItem original = home.TrueChild(name);
            original.DeleteAll();
            if (const int error = original.LookUp(); error != ENOENT)
                return error != 0 ? error : ErrorOf(original);
            break;
        }
        case FolderItem::MoveResult::Moved:
            setAsideItems_.push_back({name, plist});
            break;
    }
    SetPermissions(setAside_.TrueChild(name));
    return 0;
}

int ActiveChange::SetAside(const FolderItem& setAside) {
    setAside_ = setAside;
    int error = 0;
    try {
        userData_.ClearLastErrorCode();
        const FolderEntries entries = userData_.Entries();
        error = userData_.LastErrorCode();
        for (int i = 1; error == 0 && i <= entries.Count(); ++i)
            if (IsDesiredItem(entries.Name(i)))
                error = SetAsideItem(entries.TrueName(i), false);
        if (error == 0) {
            error = preferences_.TrueChild(kPlistFCPName).LookUp();
            if (error == 0)
                error = SetAsideItem(kPlistFCPName, true);
            else if (error == ENOENT)
                error = 0;
        }
    } catch (const std::exception&) {
        error = EIO;
    }
    if (error != 0)
        PutBack();
    return error;
}

int ActiveChange::PutInItem(const std::string& name, bool plist) {
    FolderItem& stage = plist ? plistStage_ : userStage_;
    for (bool replaced = false;; replaced = true) {
        FolderItem item = stage.TrueChild(name);
        if (item.MoveWithinVolume(Home(plist))) {
            putIn_.push_back({name, plist});
            return 0;
        }
        if (item.LastErrorCode() != EEXIST || replaced)
            return ErrorOf(item);
        // An item of that name came meanwhile: it goes to the Trash, as any item a load
        // replaces.
        FolderItem existing = Home(plist).TrueChild(name);
        if (existing.MoveFileTo(SpecialFolder::Trash()) == FolderItem::MoveResult::Failed)
            return ErrorOf(existing);
        if (plist)
            SetPermissions(existing);
    }
}

int ActiveChange::PutIn() {
    int error = 0;
    try {
        if (!plistStage_.IsNil() && plistStage_.TrueChild(kPlistFCPName).LookUp() == 0)
            error = PutInItem(kPlistFCPName, true);
        if (error == 0 && !userStage_.IsNil()) {
            userStage_.ClearLastErrorCode();
            const FolderEntries entries = userStage_.Entries();
            error = userStage_.LastErrorCode();
            for (int i = 1; error == 0 && i <= entries.Count(); ++i)
                error = PutInItem(entries.TrueName(i), false);
        }
    } catch (const std::exception&) {
        error = EIO;
    }
    if (error != 0)
        Revert();
    return error;
}

void ActiveChange::Revert() {
    TakeOut();
    PutBack();
}

void ActiveChange::TakeOut() {
    for (auto it = putIn_.rbegin(); it != putIn_.rend(); ++it) {
        FolderItem item = Home(it->plist).TrueChild(it->name);
        if (!item.MoveWithinVolume(it->plist ? plistStage_ : userStage_) && putBackError_ == 0)
            putBackError_ = ErrorOf(item);
    }
    putIn_.clear();
}

void ActiveChange::PutBack() {
    for (auto it = setAsideItems_.rbegin(); it != setAsideItems_.rend(); ++it) {
        FolderItem item = setAside_.TrueChild(it->name);
        switch (item.MoveFileTo(Home(it->plist))) {
            case FolderItem::MoveResult::Failed:
                if (putBackError_ == 0)
                    putBackError_ = ErrorOf(item);
                break;
            case FolderItem::MoveResult::Copied:
                setAside_.TrueChild(it->name).DeleteAll();
                break;
            case FolderItem::MoveResult::Moved:
                break;
        }
    }
    setAsideItems_.clear();
}

// ---- one command at a time

namespace {

int lockWaitMilliseconds = 2000;

}  // namespace

void CommandLock::SetWaitForTesting(int milliseconds) {
    lockWaitMilliseconds = milliseconds;
}

CommandLock::CommandLock() {
    const FolderItem preferences = SpecialFolder::Preferences();
    if (preferences.IsNil())
        return;
    fd_ = ::open((preferences.NativePath() / kCommandLockName).c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        held_ = errno == ENOENT && preferences.LookUp() == ENOENT;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
    }
    LongWork::Run([this] {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMilliseconds);
        while (!held_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        }
    });
}

CommandLock::~CommandLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace Globals
