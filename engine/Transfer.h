#pragma once

#include <string>
#include <vector>

#include "FolderItem.h"

// Carrying Final Cut Pro's preference items between its locations and other folders.
namespace Globals {

inline constexpr const char* kToFCP = "tofcp";
inline constexpr const char* kFromFCP = "fromfcp";
inline constexpr const char* kCopy = "copy";
inline constexpr const char* kMove = "move";

// The transfers return true when they carried everything they were to carry (nothing at all
// included), false when they stopped, found a folder missing or could not look one up, or
// reported a failure. A false result comes with the transfer's alert only where the transfer
// reported a failure; its caller shows its own failure alert for any false.
bool CopyOrMoveDesiredFolderItemsToOrFromFCP(const std::string& direction, const std::string& mode,
                                             FolderItem folder);
bool CopyOrMovePlistFileToOrFromFCP(const std::string& direction, const std::string& mode,
                                    FolderItem folder);
// True when every cache file went to the Trash (or there was none); false after its alert.
bool MoveCacheFilesFromFCPToTrash();
bool DeleteContentsOfFolder(FolderItem folder);

// Copies a file, or a folder with its whole tree, into destFolder, with the permissions
// 777 at every depth. A failure is recorded on the source's folder object.
void CopyFileFolder(FolderItem source, FolderItem destFolder, bool useExclusions);

// Changes Final Cut Pro's active preferences (the plist in the Preferences folder and the desired
// items of the user data folder) so that a load or a trash changes them only once it can finish:
//
//     ActiveChange change(userData, preferences);
//     change.Stage(profile);      // the profile's items copied beside the active ones
//     change.SetAside(setAside);  // the active ones moved into the set-aside folder
//     change.PutIn();             // the staged items renamed into their places
//
// Stage copies the profile's plist and desired items into temporaries of the file layer in the
// Preferences folder and in the user data folder (complete and on the disk before they count);
// nothing active changes. SetAside moves the active desired items, then the plist, into the
// set-aside folder (777 on each, as on everything in the library); when one cannot go, what went
// is moved back. PutIn renames the staged items into their places, each within its folder (an item
// of that name that came meanwhile goes to the Trash, as an item a load replaces); when one cannot
// go, what went in goes back to its temporary and what was set aside is moved back. Each returns 0
// or the error that stopped it; after an error the active preferences are as they were (unless
// putting back failed too: PutBackError). What is staged and not put in goes with the object.
// A trash uses SetAside alone.
class ActiveChange {
public:
    ActiveChange(FolderItem userData, FolderItem preferences);
    ~ActiveChange();
    ActiveChange(const ActiveChange&) = delete;
    ActiveChange& operator=(const ActiveChange&) = delete;

    int Stage(const FolderItem& profile);
    int SetAside(const FolderItem& setAside);
    int PutIn();
    // Puts everything back where it was (for a command that cannot finish after the last step).
    void Revert();

    // True when the staged copies left out links of the profile that lead out of it.
    bool LeftOutLinks() const { return leftOut_; }
    // 0, or the error of a set-aside item that could not be moved back.
    int PutBackError() const { return putBackError_; }

private:
    struct Placed {
        std::string name;
        bool plist;  // in the Preferences folder; otherwise in the user data folder
    };
    const FolderItem& Home(bool plist) const { return plist ? preferences_ : userData_; }
    int StageItem(FolderItem item, FolderItem& stage, bool plist);
    int SetAsideItem(const std::string& name, bool plist);
    int PutInItem(const std::string& name, bool plist);
    void PutBack();
    void TakeOut();

    FolderItem userData_, preferences_, setAside_;
    FolderItem userStage_, plistStage_;
    std::vector<Placed> setAsideItems_, putIn_;
    bool leftOut_ = false;
    int putBackError_ = 0;
};

// One user's commands on Final Cut Pro's folders run one at a time, also in two instances of the
// program: a load, a trash, a save and a create hold this lock while they run (an exclusive
// flock on a file of the program's own, kCommandLockName in the user's Preferences folder, opened
// without following a link). A second one waits a short time for it, then goes without it: Held
// is false and the command shows its failure alert. Where there is no Preferences folder there is
// nothing of Final Cut Pro's to guard, and the lock counts as held.
inline constexpr const char* kCommandLockName = "Harrowby Vantrell Lock";
class CommandLock {
public:
    CommandLock();
    ~CommandLock();
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;

    bool Held() const { return held_; }

    // How long a command waits for the lock (2 s unless a test changes it).
    static void SetWaitForTesting(int milliseconds);

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace Globals
