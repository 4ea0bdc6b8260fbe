/*
 * Tests the transfers between the user data folder and a profile folder: the desired-items
 * transfer, the plist transfer, the cache pass to the Trash and emptying a folder. Each test
 * writes a tree under the sandbox root and calls these with a direction keyword ("tofcp" or
 * "fromfcp") and a mode keyword ("copy" or "move"). It then checks the resulting trees, modes,
 * inodes, Trash contents and the alerts the fixture collected. Tests that trash items read the
 * sandbox's `trash` folder and the "info" folder beside it.
 */
#include <sys/stat.h>

#include <cerrno>

#include "Child.h"
#include "Date.h"
#include "Transfer.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;
using namespace transfertest;
using Strings = std::vector<std::string>;

namespace {

// Reads the entry itself, not a link's target; a failed lstat gives 0, which no real entry
// compared here has.
ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// User data holds four desired items (two folders, a settings file and a layout file) beside three
// that are not: a folder whose name only begins like a desired one, a cache file and a text file.
class DesiredItemsTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        WriteFile(userData / "Button Bars/Sub/deep.fcbtb", "bars");
        WriteFile(userData / "Custom Settings/a", "custom");
        WriteFile(userData / "a.FCSET", "set");
        WriteFile(userData / "b.fcwnl", "layout");
        WriteFile(userData / "cache.fcmch", "cache");
        WriteFile(userData / "notes.txt", "notes");
        fs::create_directories(userData / "Button Bars Old");
        WriteFile(plist, "plist");
    }
    // Listed in byte order, the order in which the tests compare them with Entries.
    const Strings desired{"Button Bars", "Custom Settings", "a.FCSET", "b.fcwnl"};
    const Strings others{"Button Bars Old", "cache.fcmch", "notes.txt"};
};

TEST_F(DesiredItemsTest, UnknownDirectionChangesNothing) {
    const Strings before = Tree(root);
    // An empty keyword and "to fcp" with a space must not match, so nothing but the exact
    // keywords, case aside, selects a direction.
    for (const char* direction : {"sideways", "", "to fcp"}) {
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(direction, "move", FolderItem(profile));
        Globals::CopyOrMovePlistFileToOrFromFCP(direction, "move", FolderItem(profile));
    }
    EXPECT_EQ(Tree(root), before);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, MissingFolderMakesTheTransferReturnSilently) {
    const Strings before = Tree(root);
    for (const char* direction : {"tofcp", "fromfcp"}) {
        // A profile folder that does not exist is no error: nothing changes and no alert appears,
        // for either direction.
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(direction, "copy",
                                                         FolderItem(root / "missing"));
        Globals::CopyOrMovePlistFileToOrFromFCP(direction, "copy", FolderItem(root / "missing"));
    }
    EXPECT_EQ(Tree(root), before);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, AbsentFolderArgumentIsReported) {
    // A default-constructed FolderItem, unlike a missing path, makes each call return false and
    // show one alert, two in all.
    EXPECT_FALSE(Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "copy", {}));
    EXPECT_FALSE(Globals::CopyOrMovePlistFileToOrFromFCP("tofcp", "copy", {}));
    const Alert alert{kIncomplete, kCopyOrMoveFailed};
    EXPECT_EQ(Alerts(), (std::vector{alert, alert}));
}

TEST_F(DesiredItemsTest, CopyFromFCPTakesExactlyTheDesiredItems) {
    const Strings before = Tree(userData);
    // Upper-case keywords: the comparison ignores case. True: everything was carried.
    EXPECT_TRUE(
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("FromFCP", "COPY", FolderItem(profile)));
    EXPECT_EQ(Entries(profile), desired);
    EXPECT_EQ(ReadFile(profile / "Button Bars/Sub/deep.fcbtb"), "bars");
    // Each carried item gets mode 0777, whatever mode it had before.
    for (const auto& name : desired) EXPECT_EQ(ModeOf(profile / name), 0777) << name;
    // Copying leaves the source untouched.
    EXPECT_EQ(Tree(userData), before);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, MoveWithinOneVolumeRenamesTheItems) {
    // Recording the inode first lets the check below tell a rename from a copy, which would have a
    // new inode.
    const ino_t bars = InodeOf(userData / "Button Bars");
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(profile));
    EXPECT_EQ(Entries(profile), desired);
    EXPECT_EQ(Entries(userData), others);
    EXPECT_EQ(InodeOf(profile / "Button Bars"), bars);  // the same folder, not a copy
    EXPECT_EQ(ModeOf(profile / "a.FCSET"), 0777);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, CopyToFCPSendsTheItemItReplacesToTheTrash) {
    WriteFile(profile / "Button Bars/new.fcbtb", "new");
    // Loading replaces user data's "Button Bars" with the profile's; the old folder goes to the
    // Trash, not away.
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("tofcp", "copy", FolderItem(profile));
    EXPECT_EQ(Tree(userData / "Button Bars"), Strings{"new.fcbtb=new"});
    EXPECT_EQ(Tree(trash),
              (Strings{"Button Bars", "Button Bars/Sub", "Button Bars/Sub/deep.fcbtb=bars"}));
    // Desired items the profile lacks stay.
    EXPECT_EQ(ReadFile(userData / "a.FCSET"), "set");

    // A second load: the Trash already holds "Button Bars"; it keeps both.
    WriteFile(profile / "Button Bars/newer.fcbtb", "newer");
    // The second load carries a different file, so the two trashed folders can be told apart by
    // contents.
    fs::remove(profile / "Button Bars/new.fcbtb");
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("tofcp", "copy", FolderItem(profile));
    EXPECT_EQ(Tree(userData / "Button Bars"), Strings{"newer.fcbtb=newer"});
    ASSERT_EQ(Entries(trash).size(), 2u);
    EXPECT_EQ(Tree(trash / "Button Bars"), (Strings{"Sub", "Sub/deep.fcbtb=bars"}));
    // The second entry is whatever name the Trash gave the clashing folder; only its contents are
    // checked.
    const fs::path second = trash / Entries(trash)[1];
    EXPECT_EQ(Tree(second), Strings{"new.fcbtb=new"});
    // The desktop's record that lets the user put an item back.
    EXPECT_EQ(Entries(trash.parent_path() / "info").size(), 2u);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, UnknownModeStopsAfterTrashingTheFirstReplacedItem) {
    WriteFile(profile / "Button Bars/b", "profile");
    WriteFile(profile / "Custom Settings/c", "profile");
    // With the unknown mode "link", the expected state shows the profile's "Button Bars" trashed
    // and nothing more done: "Custom Settings" stays in the profile and no alert appears.
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "link", FolderItem(profile));
    EXPECT_EQ(Entries(trash), Strings{"Button Bars"});
    EXPECT_EQ(Entries(profile), Strings{"Custom Settings"});
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DesiredItemsTest, FailedCopyOrMoveIsReported) {
    for (const char* mode : {"copy", "move"}) {
        SCOPED_TRACE(mode);
        // Clearing between the two modes makes each iteration count only its own alert.
        dialogs.Clear();
        // A link to nothing is no item that Exists, so it is not sent to the Trash; it
        // still takes the name, and the copy or move cannot replace it.
        fs::remove_all(profile);
        fs::create_directories(profile);
        fs::create_symlink(root / "gone", profile / "Button Bars");
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", mode, FolderItem(profile));
        EXPECT_EQ(Alerts(), (std::vector{Alert{kIncomplete, kCopyOrMoveFailed}}));
        EXPECT_TRUE(fs::is_symlink(profile / "Button Bars"));
        // The source stays whole even when the mode is move.
        EXPECT_EQ(ReadFile(userData / "Button Bars/Sub/deep.fcbtb"), "bars");
    }
}

TEST_F(DesiredItemsTest, EntryWithoutTargetIsCarriedAsTheLinkItIs) {
    // Two dangling links, one with a desired suffix and one with a cache suffix; only the .fcset
    // one is carried.
    fs::create_symlink(root / "gone", userData / "zz.fcset");
    fs::create_symlink(root / "gone", userData / "zz.fcmch");
    for (const char* mode : {"copy", "move"}) {
        SCOPED_TRACE(mode);
        // A separate destination for each mode, so the move does not meet the copy's results.
        const fs::path dest = root / mode;
        fs::create_directories(dest);
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", mode, FolderItem(dest));
        Strings carried = desired;
        carried.push_back("zz.fcset");
        EXPECT_EQ(Entries(dest), carried);
        EXPECT_EQ(fs::read_symlink(dest / "zz.fcset"), root / "gone");
    }
    // The move ran after the copy and took the link out of user data.
    EXPECT_FALSE(fs::is_symlink(userData / "zz.fcset"));
    // The cache pass then sends the dangling zz.fcmch and cache.fcmch to the Trash: two entries.
    Globals::MoveCacheFilesFromFCPToTrash();
    EXPECT_EQ(Entries(userData), (Strings{"Button Bars Old", "notes.txt"}));
    EXPECT_EQ(Entries(trash).size(), 2u);
    EXPECT_TRUE(Alerts().empty());
}

// Without a user data folder, the folder-item transfer and the cache pass do nothing and do not
// create it, while the plist, which lies outside it, is still loaded.
TEST_F(TransferTest, NoUserDataFolderLeavesOnlyThePlistTransferWorking) {
    fs::remove_all(userData);
    WriteFile(profile / "Button Bars/b", "b");
    WriteFile(profile / "com.apple.FinalCutPro.plist", "plist");
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("tofcp", "copy", FolderItem(profile));
    Globals::MoveCacheFilesFromFCPToTrash();
    Globals::CopyOrMovePlistFileToOrFromFCP("tofcp", "copy", FolderItem(profile));
    EXPECT_FALSE(fs::exists(userData));
    EXPECT_EQ(ReadFile(plist), "plist");
    // Unlike carried folder items, this loaded plist has the mode of the profile's plist, not
    // 0777.
    EXPECT_EQ(ModeOf(plist), ModeOf(profile / "com.apple.FinalCutPro.plist"));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, PlistFromAFolderWithoutOneStillTrashesTheDestinationsPlist) {
    WriteFile(plist, "active");
    // An older plist in the Trash is kept, and keeps its permissions.
    WriteFile(trash / "com.apple.FinalCutPro.plist", "older");
    // An older plist already in the Trash with owner-read only: it must keep its contents and mode
    // while the active plist goes in beside it.
    fs::permissions(trash / "com.apple.FinalCutPro.plist", fs::perms::owner_read);
    Globals::CopyOrMovePlistFileToOrFromFCP("tofcp", "copy", FolderItem(profile));
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_EQ(ReadFile(trash / "com.apple.FinalCutPro.plist"), "older");
    EXPECT_EQ(ModeOf(trash / "com.apple.FinalCutPro.plist"), 0400);
    const Strings inTrash = Entries(trash);
    ASSERT_EQ(inTrash.size(), 2u);
    // Picks whichever entry is not the older plist, whatever name the Trash gave it.
    const fs::path trashed =
        trash / (inTrash[0] == "com.apple.FinalCutPro.plist" ? inTrash[1] : inTrash[0]);
    EXPECT_EQ(ReadFile(trashed), "active");
    EXPECT_EQ(ModeOf(trashed), 0777);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, PlistMovesOutOfFCPWithinOneVolume) {
    WriteFile(plist, "active");
    // Starting at 0600 makes the 0777 after the move show that the transfer set the mode.
    fs::permissions(plist, fs::perms::owner_read | fs::perms::owner_write);
    Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", FolderItem(profile));
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_EQ(ReadFile(profile / "com.apple.FinalCutPro.plist"), "active");
    EXPECT_EQ(ModeOf(profile / "com.apple.FinalCutPro.plist"), 0777);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, CacheFilesGoToTheTrashUnderTheTimeStamp) {
    // A fixed clock makes the time-stamp prefix of trashed cache files predictable.
    Date::SetNowForTesting(November23());
    WriteFile(userData / "a.fcmch", "a");
    WriteFile(userData / "b.FCPCH", "b");
    WriteFile(userData / "keep.fcset", "keep");
    // b.FCPCH is trashed, case ignored; a.fcmchx is kept because the suffix must end the name.
    WriteFile(userData / "a.fcmchx", "not a cache file");
    // The expected 0600 below shows the cache pass keeps a file's mode instead of setting 0777.
    fs::permissions(userData / "a.fcmch", fs::perms::owner_read | fs::perms::owner_write);
    Globals::MoveCacheFilesFromFCPToTrash();
    EXPECT_EQ(Tree(trash),
              (Strings{" 2008-11-23 14-05-09 a.fcmch=a", " 2008-11-23 14-05-09 b.FCPCH=b"}));
    EXPECT_EQ(ModeOf(trash / " 2008-11-23 14-05-09 a.fcmch"), 0600);
    EXPECT_EQ(Entries(userData), (Strings{"a.fcmchx", "keep.fcset"}));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, CacheFileThatCannotBeRenamedStillGoesToTheTrashWithoutAnAlarm) {
    // The time stamp makes the name longer than a file name may be: the file goes to the
    // Trash under its own name, and since everything went, nothing is reported.
    const std::string name = std::string(245, 'n') + ".fcmch";
    WriteFile(userData / name, "cache");
    EXPECT_TRUE(Globals::MoveCacheFilesFromFCPToTrash());
    EXPECT_TRUE(Entries(userData).empty());
    ASSERT_EQ(Entries(trash).size(), 1u);
    EXPECT_EQ(ReadFile(trash / Entries(trash)[0]), "cache");
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, EmptyingAFolderRemovesEverythingButFollowsNoLink) {
    WriteFile(root / "outside/kept", "kept");
    WriteFile(profile / "Button Bars/Sub/Deeper/x", "x");
    WriteFile(profile / "file", "f");
    fs::create_directories(profile / "Empty");
    // A link to a folder outside the profile; emptying must remove the link and leave what it
    // leads to.
    fs::create_directory_symlink(root / "outside", profile / "Button Bars/Sub/link");
    EXPECT_TRUE(Globals::DeleteContentsOfFolder(FolderItem(profile)));
    EXPECT_TRUE(Entries(profile).empty());
    EXPECT_EQ(ReadFile(root / "outside/kept"), "kept");
}

// Another user's private files and folder. A link is taken by its target's name, as an
// alias is: the links below lead to items of desired names.
class PrivateLinksTest : public TransferTest {
protected:
    // Files get 0600 and folders 0700, so ExpectModesKept can tell whether a transfer changed them
    // through a link.
    void SetUp() override {
        TransferTest::SetUp();
        secret = root / "private";
        for (const char* name : {"a.fcset", "com.apple.FinalCutPro.plist", "Custom Settings/c"}) {
            WriteFile(secret / name, "secret");
            fs::permissions(secret / name, fs::perms::owner_read | fs::perms::owner_write);
        }
        for (const fs::path& folder : {secret, secret / "Custom Settings"})
            fs::permissions(folder, fs::perms::owner_all);
    }
    void ExpectModesKept() {
        EXPECT_EQ(ModeOf(secret), 0700);
        EXPECT_EQ(ModeOf(secret / "Custom Settings"), 0700);
        EXPECT_EQ(ModeOf(secret / "a.fcset"), 0600);
        EXPECT_EQ(ModeOf(secret / "com.apple.FinalCutPro.plist"), 0600);
    }
    fs::path secret;
};

// The copy follows the top-level link and writes a file of its own with mode 0777, while the move
// renames the link itself; neither may change the private modes.
TEST_F(PrivateLinksTest, NoTransferGivesWhatALinkLeadsToAnotherMode) {
    fs::create_symlink(secret / "a.fcset", userData / "a.fcset");
    fs::create_symlink(secret / "com.apple.FinalCutPro.plist", plist);
    for (const char* mode : {"copy", "move"}) {
        const fs::path dest = root / mode;
        fs::create_directories(dest);
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", mode, FolderItem(dest));
        Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", mode, FolderItem(dest));
    }
    // The copy is a file of its own; the move carried the links.
    EXPECT_EQ(ModeOf(root / "copy/a.fcset"), 0777);
    EXPECT_TRUE(fs::is_symlink(root / "move/a.fcset"));
    EXPECT_TRUE(fs::is_symlink(root / "move/com.apple.FinalCutPro.plist"));
    ExpectModesKept();
    EXPECT_TRUE(Alerts().empty());
}

// A profile lies in the shared library: a link in it that leads out of it (to whatever the
// other account hopes the user can read) could make the user's next save publish what it leads
// to. Loading leaves such links out, absolute or relative, says that its result may be
// incomplete, and carries in place of a link that stays inside the profile the file it reaches
// there (a link to a folder is left out too).
TEST_F(PrivateLinksTest, LoadingLeavesOutLinksThatLeadOutOfTheProfile) {
    // Absolute and relative links to files out of the profile, a plist link and a folder link out
    // of it: each is left out.
    fs::create_symlink(secret / "a.fcset", profile / "a.fcset");
    fs::create_symlink("../private/a.fcset", profile / "b.fcset");
    fs::create_symlink(secret / "com.apple.FinalCutPro.plist",
                       profile / "com.apple.FinalCutPro.plist");
    fs::create_directory_symlink(secret / "Custom Settings", profile / "Custom Settings");
    WriteFile(profile / "Window Layouts/Std.fcwnl", "layout");
    // "../../escape" from "Window Layouts" leads out of the profile; "same" reaches Std.fcwnl
    // beside it and is carried as that file's contents.
    fs::create_symlink("../../escape", profile / "Window Layouts/up");
    fs::create_symlink("Std.fcwnl", profile / "Window Layouts/same");
    WriteFile(profile / "kept/Button Bars/one.fcbtb", "one");
    // A link to a folder inside the profile is left out as well.
    fs::create_directory_symlink("kept/Button Bars", profile / "Button Bars");
    WriteFile(profile / "Edit.fcwnl", "edit");
    // Each call returns false because something was left out, and each shows its own alert.
    EXPECT_FALSE(
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("tofcp", "copy", FolderItem(profile)));
    EXPECT_FALSE(Globals::CopyOrMovePlistFileToOrFromFCP("tofcp", "copy", FolderItem(profile)));
    EXPECT_EQ(Tree(userData),
              (Strings{"Edit.fcwnl=edit", "Window Layouts", "Window Layouts/Std.fcwnl=layout",
                       "Window Layouts/same=layout"}));
    // symlink_status makes even a dangling link at the plist's path count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(plist)));
    ExpectModesKept();
    const Alert alert{kIncomplete, kCopyOrMoveFailed};
    EXPECT_EQ(Alerts(), (std::vector{alert, alert}));
}

TEST_F(TransferTest, ADesiredFolderThatIsALinkIsSavedWithItsContents) {
    WriteFile(root / "elsewhere/Button Bars/one.fcbtb", "one");
    fs::create_symlink("one.fcbtb", root / "elsewhere/Button Bars/inner-link");
    // The desired folder is itself a link; the copy must be a real folder with mode 0777, while
    // the link inside it stays a link.
    fs::create_directory_symlink(root / "elsewhere/Button Bars", userData / "Button Bars");
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "copy", FolderItem(profile));
    EXPECT_FALSE(fs::is_symlink(profile / "Button Bars"));
    EXPECT_EQ(Tree(profile / "Button Bars"), (Strings{"inner-link -> one.fcbtb", "one.fcbtb=one"}));
    EXPECT_EQ(ModeOf(profile / "Button Bars"), 0777);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(TransferTest, AFailureIsReportedOnlyByTheOperationItBelongsTo) {
    WriteFile(userData / "a.fcset", "set");
    WriteFile(plist, "plist");
    // The set-aside folder already holds a dangling link of the desired item's name.
    const fs::path setAside = root / "set aside";
    fs::create_directories(setAside);
    // A dangling link of the desired item's name blocks the move of a.fcset and causes the one
    // alert.
    fs::create_symlink(root / "gone", setAside / "a.fcset");
    // One FolderItem is reused for both transfers, so a failure recorded by the first must not
    // show in the second.
    FolderItem folder(setAside);
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", folder);
    EXPECT_EQ(Alerts(), (std::vector{Alert{kIncomplete, kCopyOrMoveFailed}}));
    dialogs.Clear();
    // The next transfer through the same folder object succeeds and says nothing.
    Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", folder);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(ReadFile(setAside / "com.apple.FinalCutPro.plist"), "plist");
    EXPECT_FALSE(fs::exists(plist));
}

TEST_F(TransferTest, ACacheFileTheTrashRefusesKeepsItsName) {
    WriteFile(userData / "a.fcmch", "cache");
    fs::create_directories(trash);
    // A plain file where the Trash's "info" folder should be makes trashing fail with ENOTDIR.
    WriteFile(trash.parent_path() / "info", "not a folder");
    // Runs in a child with a time limit, so a hang fails the test instead of stalling it; exit
    // code 0 means exactly one alert carrying ENOTDIR.
    const auto result = testsupport::RunInChild(
        [&] {
            Globals::MoveCacheFilesFromFCPToTrash();
            const auto alerts = Alerts();
            return alerts.size() == 1 &&
                           alerts[0].second ==
                               "An error occurred when attempting to trash files.  ErrorCode:" +
                                   std::to_string(ENOTDIR)
                       ? 0
                       : 1;
        },
        20);
    EXPECT_TRUE(result.finished) << "the Trash hung";
    EXPECT_EQ(result.code, 0) << "no alert with the Trash's code";
    // The refused cache file keeps its name and contents in user data.
    EXPECT_EQ(Entries(userData), Strings{"a.fcmch"});
    EXPECT_EQ(ReadFile(userData / "a.fcmch"), "cache");
}
