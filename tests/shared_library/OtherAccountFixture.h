#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Child.h"
#include "Locations.h"
#include "MainWindowFixture.h"
#include "Prefs.h"
#include "Racer.h"
#include "Sentinels.h"

namespace sharedlibrarytest {

namespace fs = std::filesystem;

// The time stamp of the commands' set-aside folders and archives in these tests.
inline constexpr const char* kStamp = " 2008-11-23 14-05-09";

inline constexpr const char* kProfilesNotFound = "The Profiles folder could not be found.";
inline constexpr const char* kDeletedNotFound = "The Deleted folder could not be found.";
inline constexpr const char* kBackupsNotFound = "The Backups folder could not be found.";
inline constexpr const char* kBackedUp = "Backup of your Profiles was Successful.";
inline constexpr const char* kBackupFailed = "Your Backup could not be completed.";
inline constexpr const char* kNameTaken = "A Profile with the same name already exists.";
inline constexpr const char* kIncomplete = "Error: Operation may be incomplete.";
inline constexpr const char* kCopyOrMoveFailed = "An error occurred when copying or moving files.";
inline constexpr const char* kSelectedValidHint =
    "Make sure the Selected Profile folder is valid and writeable.";
inline constexpr const char* kNotDeleted = "The Selected Profile could not be deleted.";
inline constexpr const char* kNotLoaded = "The selected Profile could not be loaded.";
inline constexpr const char* kNotSavedIntoSelected =
    "FCP's current configuration could not be Saved into the Selected Profile.";
inline constexpr const char* kNoSetAsideFolder =
    "Error: Unable to create folder for setting aside old Profile.  Please ensure that the "
    "'Deleted' folder is not locked or Read-only on the Finder level (by selecting it, and using "
    "File > Get Info.";
inline constexpr const char* kNotTrashed =
    "An error occurred when attempting to trash FCP's active preferences.";

// The support-report explanation of the alerts, with the command's label.
std::string Report(const std::string& label);

// True when `alert` is one of `expected`.
::testing::AssertionResult IsOneOf(const std::string& alert,
                                   const std::vector<std::string>& expected);

// What went wrong in the runs of a race, counted by kind, so that a failure reads as the
// issue counts it: "~/.ssh/id_rsa is gone: in 20 of 20 runs".
class RaceTally {
public:
    // One run's problems (each counted once per run).
    void Run(const std::vector<std::string>& problems);
    ::testing::AssertionResult Clean() const;
    int Runs() const { return runs_; }

private:
    int runs_ = 0;
    std::map<std::string, int> counts_;
    std::vector<std::string> order_;
};

// The shared library as a first start leaves it (every folder 777), in a shared folder that
// another local account (testsupport::kUnprivilegedUser) can reach and write to, with the
// user's sentinels outside it (a fake HOME with ~/.ssh, a stand-in for /etc), Final Cut
// Pro's active preferences and the user's profile "Alpha". The user is root here: what the
// other account can make the program do, it does with root's rights. Without root the tests
// are skipped.
class OtherAccountTest : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // ---- the other account

    // Runs `body` as the other account; false fails the test with `what`.
    void AsOther(const std::function<bool()>& body, const std::string& what);
    // A profile the other account makes: files (relative path -> contents) and links
    // (relative path -> target), owned by it.
    // A profile's files: 300 small ones and one in a subfolder, enough for a copy to take a
    // while.
    static std::map<std::string, std::string> ManySmallFiles() {
        std::map<std::string, std::string> files;
        for (int i = 0; i < 300; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "a%03d.fcset", i);
            files[name] = "set";
        }
        files["sub/inner.fcset"] = "inner";
        return files;
    }
    void OthersProfile(const std::string& name, const std::map<std::string, std::string>& files,
                       const std::map<std::string, std::string>& links = {});
    // The other account renames the library's item `item` away (to ".orig " and its name)
    // and puts a link to `target` in its place, or plants the link where nothing was.
    void ReplaceByLink(const fs::path& item, const fs::path& target);
    // Puts back what ReplaceByLink replaced (the link goes).
    void UndoReplaceByLink(const fs::path& item);
    // An event on a new hidden entry of a watched folder (a command's temporary), not one of
    // the racer's own.
    static testsupport::RacePredicate NewHiddenEntry();

    // ---- the user's commands, as the window runs them (the list is not refreshed)

    void Load(const std::string& name);
    void Trash();
    // Saves over the profile (the question answered "Selected Profile").
    void SaveOver(const std::string& name);
    // Deletes the profile (the question answered "Delete").
    void Delete(const std::string& name);
    void Backup();
    void Menu(const char* name);
    enum class NewKind { Store, Create, Duplicate };
    // Opens the name-entry dialog for a store (Save with nothing selected), a create or a
    // duplicate of `source`, types `name` and presses OK. True when the dialog closed: the
    // command says it succeeded. A dialog left open is closed.
    bool NewProfile(NewKind kind, const std::string& name, const std::string& source = {});

    // The alerts shown so far as "message / explanation", the two questions left out.
    std::vector<std::string> Alerts() const;
    // True when `message` was shown.
    bool Said(const std::string& message) const;
    std::string Settings() const;

    // ---- state

    // Puts the library on a file system of its own (a tmpfs of `size`, made as a first start
    // makes the library: Profiles, Backups and Deleted 777, and the user's profile Alpha):
    // for tests that make and copy many files, which a tmpfs takes quickly, or that fill it.
    // False when it cannot be mounted.
    bool LibraryOnAVolumeOfItsOwn(const char* size);
    // Final Cut Pro's active preferences: two desired items, a cache file, another file and
    // the plist.
    void ActivePreferences();
    // A profile of the user's as a save makes it.
    void StoredProfile(const std::string& name);
    // Empties a folder (as the user), leaving the folder.
    static void Empty(const fs::path& folder);
    // Removes every entry of Profiles but those named in `keep`.
    void ClearProfiles(const std::set<std::string>& keep);
    // The entries of Profiles whose names start with a dot and that belong to the user:
    // a command's temporaries that stayed.
    std::vector<std::string> UsersHiddenEntries() const;
    // Folder owner, for the checks of who made what.
    static uid_t OwnerOf(const fs::path& item);
    static bool IsLink(const fs::path& item);
    // Tree() of a folder that may be gone or a link now: {"(no folder)"} then.
    static std::vector<std::string> TreeOrNone(const fs::path& folder);
    // A link's target; empty when the item is no link.
    static fs::path LinkTarget(const fs::path& item);
    static bool IsRealFolder(const fs::path& item);

    testsupport::Sentinels sentinels;
    fs::path etc, deleted, backups, plist;
};

}  // namespace sharedlibrarytest
