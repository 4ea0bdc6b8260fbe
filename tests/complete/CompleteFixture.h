#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Inventory.h"
#include "MainWindowFixture.h"

class InputWindow;

// Commands run on real files under the conditions users meet (full, read-only and vanishing
// volumes, a second process or account acting meanwhile, a kill): each finishes completely
// or changes nothing, and says which.
namespace completetest {

// The time stamp of every command in these tests: 23 November 2008 at 14:05:09.
inline constexpr const char* kStamp = " 2008-11-23 14-05-09";

using Alert = std::pair<std::string, std::string>;  // message, explanation
using Listing = std::vector<std::string>;

// The support-report explanation of a label.
std::string Report(const std::string& label);

enum class Command { Load, Trash, Delete, SaveOver, Store, Create, Duplicate };
const char* NameOf(Command command);
// Test names and failure messages name a command by its name.
void PrintTo(Command command, std::ostream* out);
// The prefix of the set-aside folder the command makes.
const char* SetAsidePrefix(Command command);

class CompleteTest : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Final Cut Pro's active preferences: two desired items, a cache file, another file and
    // the plist, each file's bytes marked with `tag`.
    void ActivePreferences(const std::string& tag = "active");
    // What a set-aside of those active preferences holds.
    static Listing SetAsideOf(const std::string& tag);
    // A profile as a save makes it, with one more file of its own.
    void StoredProfile(const std::string& name);
    // `count` files of distinct bytes in `folder`: a copy of it takes a while.
    static void ManyFiles(const std::filesystem::path& folder, int count, const std::string& tag);
    // Fills the file system that holds `file` with that one file, until no byte is left.
    static void FillBytes(const std::filesystem::path& file);
    // Takes every free inode of the file system that holds `folder` with empty files in it.
    static void FillInodes(const std::filesystem::path& folder);

    // Runs a command as the user does: the profile `profile` selected (none for store and
    // create), the question answered with its action button, and in the name-entry dialog
    // `newName` typed and OK pressed.
    void Run(Command command, const std::string& profile = "", const std::string& newName = "New");
    void Menu(const char* name);
    // The name-entry dialog while it is open.
    InputWindow* OpenDialog();
    // Open and idle: OK and Cancel work, nothing of the busy state shows.
    void ExpectDialogOpenAndIdle();

    // What Tree gives for a folder; "(missing)" when there is no folder there.
    static Listing Contents(const std::filesystem::path& folder);
    // A long list of paths in short: how many, and the first few.
    static std::string Summary(const std::vector<std::string>& paths);

    std::vector<Alert> Alerts() const;
    std::string Settings() const;

    // The active preferences (plist and user data), every profile, Deleted, the Trash and
    // Backups.
    testsupport::Inventory TakeInventory() const;
    // What `before` held and is now lost: the active preferences may have gone to Deleted
    // or the Trash, a profile to Deleted; everything else stays where it was.
    std::vector<std::string> LostSince(const testsupport::Inventory& before) const;

    // The library on a volume of its own (a tmpfs with `options`), its folders made again
    // as a first start makes them. False (the test should skip) without root.
    bool MountLibraryVolume(const char* options);
    // Lets other accounts reach the library: the sandbox's own folder is private.
    void LetOtherAccountsIn();

    std::filesystem::path deleted, backups, plist;
};

}  // namespace completetest
