
/*
 * Tests Globals::CopyFileFolder, which copies a file or folder into a destination folder and takes
 * a flag that leaves out files whose names match exclusion patterns. Each test builds a tree under
 * the sandbox root, runs the copy, and compares the resulting tree, modes, links and alerts with
 * expected values. The fixture sets `source` and `dest` in SetUp but creates only `dest`, so
 * `source` first exists when a test writes under it. The last test counts folder listings by
 * running itself again under a system-call tracer.
 */
#include "Child.h"
#include "Transfer.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;
using namespace transfertest;
using Strings = std::vector<std::string>;

class RecursiveCopyTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        source = root / "Source";
        dest = root / "dest";
        fs::create_directories(dest);
    }
    // Both paths lie under the sandbox root; the expected trees show the copy landing in dest
    // under the source's last component, "Source".
    fs::path source, dest;
};

TEST_F(RecursiveCopyTest, ExclusionsLeaveOutFilesAtEveryDepthButNoFolder) {
    // The same files go at the top and inside a folder whose own name ends in an excluded suffix;
    // the kept "sub.fcmch" below shows that folder names are not checked against the patterns.
    for (const fs::path& dir : {source, source / "sub.fcmch"}) {
        WriteFile(dir / "a.fcmch", "1");
        WriteFile(dir / "b.FCPCHx", "2");   // one more character: still left out
        WriteFile(dir / "c.fcpchxy", "3");  // two more: copied
        WriteFile(dir / "com.apple.FinalCutPro.plist.bak", "4");
        WriteFile(dir / "keep.fcset", "5");
    }
    fs::create_directories(source / "Button Bars");

    // With the flag true, the expected tree leaves out a.fcmch, b.FCPCHx and the plist backup at
    // both depths, case ignored, and keeps both folders, the empty "Button Bars" among them.
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), true);
    EXPECT_EQ(Tree(dest),
              (Strings{"Source", "Source/Button Bars", "Source/c.fcpchxy=3", "Source/keep.fcset=5",
                       "Source/sub.fcmch", "Source/sub.fcmch/c.fcpchxy=3",
                       "Source/sub.fcmch/keep.fcset=5"}));

    // Removing the first copy lets the second run start from an empty dest; with the flag false
    // nothing is left out, so the copy must equal the source tree entry for entry.
    fs::remove_all(dest / "Source");
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
    EXPECT_EQ(Tree(dest / "Source"), Tree(source));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(RecursiveCopyTest, EveryCreatedFolderAndCopiedFileGetsTheFullPermissions) {
    WriteFile(source / "Sub/Deeper/file", "f");
    WriteFile(source / "top", "t");
    fs::create_directories(source / "Empty");
    // Owner-only modes on the source mean the 0777 checked below can only have been set by the
    // copy, not carried over from the source.
    for (const auto& p : fs::recursive_directory_iterator(source))
        fs::permissions(p.path(),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
    int checked = 0;
    for (const auto& p : fs::recursive_directory_iterator(dest)) {
        EXPECT_EQ(ModeOf(p.path()), 0777) << p.path();
        ++checked;
    }
    EXPECT_EQ(checked, 6);  // Source, Empty, Sub, Deeper, file, top
    // An empty folder is created, not skipped.
    EXPECT_TRUE(Entries(dest / "Source/Empty").empty());
}

TEST_F(RecursiveCopyTest, FileSource) {
    WriteFile(root / "x.fcmch", "cache");
    // A file as the source, with a name matching an excluded pattern and the flag true, yields
    // nothing; the same call with false copies it under its own name with mode 0777.
    Globals::CopyFileFolder(FolderItem(root / "x.fcmch"), FolderItem(dest), true);
    EXPECT_TRUE(Entries(dest).empty());
    Globals::CopyFileFolder(FolderItem(root / "x.fcmch"), FolderItem(dest), false);
    EXPECT_EQ(ReadFile(dest / "x.fcmch"), "cache");
    EXPECT_EQ(ModeOf(dest / "x.fcmch"), 0777);
}

TEST_F(RecursiveCopyTest, EntryWithoutTargetIsCopiedAsTheLinkItIs) {
    WriteFile(source / "a/1.txt", "1");
    // A link whose target does not exist sits between two ordinary files; the expected tree shows
    // it copied as a link with the same target, its neighbours copied normally, and no alert.
    fs::create_symlink(root / "gone", source / "a/2-gone");
    WriteFile(source / "a/3.txt", "3");
    WriteFile(source / "b/x", "x");
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
    EXPECT_EQ(Tree(dest), (Strings{"Source", "Source/a", "Source/a/1.txt=1",
                                   "Source/a/2-gone -> " + (root / "gone").string(),
                                   "Source/a/3.txt=3", "Source/b", "Source/b/x=x"}));
    EXPECT_TRUE(Alerts().empty());
}

// Links below the top are copied as the links they are, never followed: the copy holds
// nothing that the links lead to.
TEST_F(RecursiveCopyTest, CopiesLinksAsLinks) {
    WriteFile(root / "outside/Layouts/l", "layout");
    WriteFile(root / "outside/real.txt", "real");
    WriteFile(source / "Sub/file", "f");
    // A link back to the source itself: following it would recurse without end, so the expected
    // tree has it only as a link.
    fs::create_directory_symlink(source, source / "Sub/up");
    fs::create_directory_symlink(root / "outside/Layouts", source / "layouts-link");
    fs::create_symlink(root / "outside/real.txt", source / "real-link");
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
    EXPECT_EQ(Tree(dest), (Strings{"Source", "Source/Sub", "Source/Sub/file=f",
                                   "Source/Sub/up -> " + source.string(),
                                   "Source/layouts-link -> " + (root / "outside/Layouts").string(),
                                   "Source/real-link -> " + (root / "outside/real.txt").string()}));
}

TEST_F(RecursiveCopyTest, NeverCopiesItsOwnDestination) {
    // A profile holds a link to the Profiles folder; duplicating it copies that folder into
    // the new profile, which lies in that folder.
    const fs::path profiles = root / "Profiles";
    WriteFile(profiles / "P/a.fcset", "set");
    fs::create_directory_symlink(profiles, profiles / "P/loop");
    fs::create_directories(profiles / "Q");
    // The source is the link itself, which is followed: Q receives a folder "loop" holding
    // Profiles' entries. The expected "loop/Q" has no entries, so the copy does not descend into
    // what it is writing, and P's own link stays a link.
    Globals::CopyFileFolder(FolderItem(profiles / "P").Child("loop"), FolderItem(profiles / "Q"),
                            false);
    EXPECT_EQ(Tree(profiles / "Q"), (Strings{"loop", "loop/P", "loop/P/a.fcset=set",
                                             "loop/P/loop -> " + profiles.string(), "loop/Q"}));
}

TEST_F(RecursiveCopyTest, NamesUpToTheLongestAFileMayHaveAreCopied) {
    // 255 bytes is the longest single name common Linux file systems allow; the nested file adds a
    // path made of two long components.
    const std::string name(255, 'n');
    WriteFile(source / name, "file");
    WriteFile(source / std::string(230, 'f') / name, "inside");
    Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
    EXPECT_EQ(Tree(dest / "Source"), Tree(source));
}

TEST_F(RecursiveCopyTest, ListsEachFolderOnce) {
    // 3000 entries need several getdents64 calls even for one listing, while listing the folder
    // again for each entry would push the count far past the limit checked below.
    for (int i = 0; i < 3000; ++i) WriteFile(source / ("entry " + std::to_string(i)));
    // In the traced run the test only performs the copy; the outer run starts that traced run and
    // examines the trace lines it returns.
    if (testsupport::InTracedRun()) {
        Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
        return;
    }
    std::string skip;
    const auto lines = testsupport::TraceThisTest("getdents64", skip);
    // No tracer available: the test is skipped rather than failed.
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // Counts trace lines that name the Source folder as the descriptor being read, which are the
    // reads of that folder's listing.
    const long reads = testsupport::CountLinesWith(lines, "/Source>");
    EXPECT_GT(reads, 0);
    EXPECT_LT(reads, 40);
}
