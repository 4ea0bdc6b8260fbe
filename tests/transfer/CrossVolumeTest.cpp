/*
 * Tests moves of Final Cut Pro's items (the desired folder items and the plist) from its folders
 * to a folder on another volume, or on another mount of the same file system. A finished move must
 * leave a whole copy, with links kept as links and every moved entry at mode 0777, and must remove
 * the source. A move that cannot copy, or cannot remove its source, must leave the source as it
 * was, the destination empty and one alert. The last test traces system calls to check that the
 * copy is flushed to disk before its source is removed.
 */
#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>

#include "Child.h"
#include "Transfer.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;
using namespace transfertest;
using Strings = std::vector<std::string>;

namespace {
// The alert explanation expected when the plist transfer fails, beside kCopyOrMoveFailed for the
// folder items.
constexpr const char* kPlistFailed = "An error occurred when copying or moving Plist file.";
}

TEST_F(CrossVolumeTest, MoveCompletesAndRemovesTheSource) {
    // The link's target lies outside userData, to check that the move neither follows the link nor
    // moves its target.
    WriteFile(root / "outside/target", "outside");
    WriteFile(userData / "Button Bars/Sub/Deeper/deep.fcbtb", "bars");
    WriteFile(userData / "Button Bars/top.fcbtb", "top");
    // An empty folder and a link in a nested folder must arrive as they are.
    fs::create_directories(userData / "Button Bars/Empty");
    fs::create_symlink(root / "outside/target", userData / "Button Bars/Sub/link");
    WriteFile(userData / "a.fcset", "set");
    WriteFile(userData / "notes.txt", "notes");
    WriteFile(plist, "plist");
    // The source's listing, taken before the move, is what the moved copy must equal.
    const Strings bars = Tree(userData / "Button Bars");
    const fs::path setAside = volume / "OverwrittenFCPPrefs";
    fs::create_directories(setAside);

    FolderItem folder(setAside);
    // The folder items are moved first and the plist after, both into the same folder object.
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", folder);
    Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", folder);

    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(Entries(setAside),
              (Strings{"Button Bars", "a.fcset", "com.apple.FinalCutPro.plist"}));
    EXPECT_EQ(Tree(setAside / "Button Bars"), bars);
    EXPECT_EQ(ReadFile(setAside / "a.fcset"), "set");
    EXPECT_EQ(ReadFile(setAside / "com.apple.FinalCutPro.plist"), "plist");
    for (const auto& name : Entries(setAside)) EXPECT_EQ(ModeOf(setAside / name), 0777) << name;
    // notes.txt is not among the items moved, so it alone stays.
    EXPECT_EQ(Entries(userData), Strings{"notes.txt"});
    EXPECT_FALSE(fs::exists(plist));
    // A link inside is moved as a link; what it points to stays.
    EXPECT_EQ(ReadFile(root / "outside/target"), "outside");
}

TEST_F(CrossVolumeTest, MoveThatCannotCopyLeavesTheSourceWhole) {
    // The second volume holds 1 MB.
    const std::string big(3 << 20, 'b');
    struct Case {
        const char* name;
        fs::path source;
        bool plistTransfer;
        const char* explanation;
    } cases[] = {
        {"desired folder", userData / "Button Bars/big.fcbtb", false, kCopyOrMoveFailed},
        {"plist", plist, true, kPlistFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        WriteFile(c.source, big);
        // The whole preferences tree is compared, so a removed, partly moved or changed source is
        // caught in either case.
        const Strings before = Tree(preferences);
        const fs::path dest = volume / c.name;
        fs::create_directories(dest);
        if (c.plistTransfer)
            Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", FolderItem(dest));
        else
            Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(dest));
        EXPECT_EQ(Tree(preferences), before);
        EXPECT_TRUE(Entries(dest).empty());  // no partial copy left behind either
        EXPECT_EQ(Alerts(), (std::vector{Alert{kIncomplete, c.explanation}}));
        // The big file is removed so the next case starts without it.
        fs::remove_all(c.source);
    }
}

TEST_F(CrossVolumeTest, MoveOfASourceThatCannotBeRemovedCopiesNothing) {
    WriteFile(userData / "Button Bars/one.fcbtb", "one");
    WriteFile(userData / "Button Bars/Locked/two.fcbtb", "two");
    // The file in the locked folder cannot be removed, so the move cannot finish, and nothing may
    // be copied before that is known.
    ASSERT_TRUE(MakeReadOnly(userData / "Button Bars/Locked"));
    const Strings before = Tree(userData);
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(volume));
    EXPECT_EQ(Tree(userData), before);
    EXPECT_TRUE(Entries(volume).empty());
    EXPECT_EQ(Alerts(), (std::vector{Alert{kIncomplete, kCopyOrMoveFailed}}));
}

// Another mount of the file system that holds Final Cut Pro's items: the device numbers are
// equal, but a rename between the mounts fails.
class BindMountTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        fs::create_directories(root / "library");
        library = root / "mounted library";
        // A bind mount needs root; without it every test of this fixture is skipped.
        if (!BindMount(root / "library", library))
            GTEST_SKIP() << "needs root for a bind mount at " << library;
    }
    fs::path library;
};

TEST_F(BindMountTest, MoveCompletesAndRemovesTheSource) {
    WriteFile(userData / "Button Bars/Sub/deep.fcbtb", "bars");
    WriteFile(userData / "a.fcset", "set");
    WriteFile(userData / "cache.fcmch", "cache");
    WriteFile(plist, "plist");
    const fs::path setAside = library / "TrashedFCPPrefs";
    fs::create_directories(setAside);
    // Both sides report the same volume number, so the move cannot tell them apart that way and
    // runs into the failing rename.
    ASSERT_EQ(FolderItem(setAside).MacVRefNum(), FolderItem(userData).MacVRefNum());

    FolderItem folder(setAside);
    // The cache file leaves through this move to the trash, so after the other two moves userData
    // is expected to be empty.
    Globals::MoveCacheFilesFromFCPToTrash();
    Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", folder);
    Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", folder);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_TRUE(Entries(userData).empty());
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_EQ(Entries(setAside),
              (Strings{"Button Bars", "a.fcset", "com.apple.FinalCutPro.plist"}));
    // Tree lists a file as its path, "=", then its contents.
    EXPECT_EQ(Tree(setAside / "Button Bars"), (Strings{"Sub", "Sub/deep.fcbtb=bars"}));
}

TEST_F(CrossVolumeTest, AStaleFailureOnTheFolderNeverKeepsAMovedPlist) {
    WriteFile(plist, "plist");
    FolderItem folder(volume);
    // The move must not take this earlier error code for a failure of its own and keep the plist.
    folder.Child("nothing here").Delete();  // a failure recorded on the folder object
    ASSERT_NE(folder.LastErrorCode(), 0);
    Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", folder);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_EQ(ReadFile(volume / "com.apple.FinalCutPro.plist"), "plist");
}

// Here Final Cut Pro's folders lie on the memory file system and the destination on the disk
// (a copy onto a memory file system has nothing to make durable).
TEST_F(CrossVolumeTest, TheCopyIsOnTheDiskBeforeTheSourceIsRemoved) {
    struct statfs disk {};
    ASSERT_EQ(::statfs(root.c_str(), &disk), 0);
    // A memory file system would have nothing to flush, so the test folder must lie on a disk.
    if (disk.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the test folder lies on a memory file system";
    // The source side becomes a 1 MB memory file system, so only the destination is on disk.
    ASSERT_TRUE(MountTmpfs(preferences, "size=1m"));
    const fs::path dest = root / "disk";
    fs::create_directories(dest);
    // In the run that TraceThisTest traces, only the moves are made; this run then reads the trace
    // lines.
    if (testsupport::InTracedRun()) {
        WriteFile(userData / "Button Bars/one.fcbtb", "one");
        WriteFile(plist, "plist");
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(dest));
        Globals::CopyOrMovePlistFileToOrFromFCP("fromfcp", "move", FolderItem(dest));
        EXPECT_FALSE(fs::exists(plist));
        return;
    }
    std::string skip;
    // Only flush calls and removals are traced; skip receives a reason when tracing cannot be
    // done.
    const auto lines =
        testsupport::TraceThisTest("fsync,fdatasync,syncfs,sync,unlink,unlinkat,rmdir", skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // The sources are removed through their open folders: the folder, then the name.
    for (const char* source :
         {"Button Bars>, \"one.fcbtb\"", "Preferences>, \"com.apple.FinalCutPro.plist\""}) {
        SCOPED_TRACE(source);
        // The first unlink line that names the source marks when the source was removed.
        const auto removed = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("unlink") != std::string::npos && l.find(source) != std::string::npos;
        });
        ASSERT_NE(removed, lines.end());
        // Some flush naming /disk must appear in the trace before that removal.
        EXPECT_TRUE(std::any_of(lines.begin(), removed, [&](const std::string& l) {
            return (l.find("sync") != std::string::npos && l.find("/disk") != std::string::npos);
        })) << "no flush of the copy before its source was removed";
    }
}
