/*
 * Tests for FolderItem against a sandbox from SandboxTest, which supplies root, home, trash and
 * shared plus helpers such as WriteFile, ReadFile, Entries and ModeOf. Each test builds files
 * under root, drives FolderItem operations, then checks the result through both FolderItem and
 * std::filesystem. A failure is read from LastErrorCode; on some operations it is recorded on the
 * item's folder as well, and on others it is not. Two tests fork a child, one to kill a copy
 * midway and one to bound a read that could hang; one skips without root because it needs a bind
 * mount.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "Child.h"

#include "Exceptions.h"
#include "FolderItem.h"
#include "Sandbox.h"
#include "SpecialFolder.h"
#include "TextStream.h"

namespace fs = std::filesystem;
using testsupport::SandboxTest;

class FolderItemTest : public SandboxTest {};

// A default-constructed item is nil, and calls that need a path throw NilObjectException instead
// of returning a default answer.
TEST_F(FolderItemTest, NilItemRaisesOnUse) {
    FolderItem nil;
    EXPECT_TRUE(nil.IsNil());
    EXPECT_THROW(nil.Exists(), NilObjectException);
    EXPECT_THROW(nil.Name(), NilObjectException);
}

// Four entries are listed in name order: a.txt=1, b.txt=2, c-link=3, e-broken=4. Item follows
// links, so 3 gives a.txt and the broken link at 4 gives nil; TrueItem names the links themselves.
// Indices 0 and 5 fall outside 1..4 and give nil.
TEST_F(FolderItemTest, ItemsAreNumberedFromOneInNameOrderAndLinksResolve) {
    WriteFile(root / "d/b.txt");
    WriteFile(root / "d/a.txt");
    fs::create_symlink(root / "d/a.txt", root / "d/c-link");
    fs::create_symlink(root / "d/gone", root / "d/e-broken");
    FolderItem d(root / "d");
    ASSERT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Item(1).Name(), "a.txt");
    EXPECT_EQ(d.Item(3).Name(), "a.txt");  // the link resolved to its target
    EXPECT_EQ(d.TrueItem(3).Name(), "c-link");
    EXPECT_TRUE(d.Item(4).IsNil());  // target gone
    EXPECT_EQ(d.TrueItem(4).Name(), "e-broken");
    EXPECT_TRUE(d.Item(0).IsNil());
    EXPECT_TRUE(d.Item(5).IsNil());
}

TEST_F(FolderItemTest, FailedOperationOnAChildIsSeenOnItsFolder) {
    fs::create_directories(root / "src");
    FolderItem src(root / "src");
    // Child of a name that does not exist still gives an item, so Delete has something to fail on.
    FolderItem missing = src.Child("nothing");
    missing.Delete();
    EXPECT_NE(missing.LastErrorCode(), 0);
    // The child's failure is copied onto src, the folder the child came from.
    EXPECT_EQ(src.LastErrorCode(), missing.LastErrorCode());
}

// Copying onto a name already taken fails with EEXIST, read here on the destination folder, and
// the old content is left untouched.
TEST_F(FolderItemTest, CopyNeverReplacesAnExistingItem) {
    WriteFile(root / "a/f", "new");
    WriteFile(root / "b/f", "old");
    FolderItem dest(root / "b");
    FolderItem(root / "a").Child("f").CopyFileTo(dest);
    EXPECT_EQ(dest.LastErrorCode(), EEXIST);
    EXPECT_EQ(ReadFile(root / "b/f"), "old");
}

TEST_F(FolderItemTest, CopiesAFolderWithEverythingInIt) {
    WriteFile(root / "a/Button Bars/x/y.fcbtb", "data");
    FolderItem dest(root / "b");
    dest.CreateAsFolder();
    FolderItem(root / "a").Child("Button Bars").CopyFileTo(dest);
    EXPECT_EQ(dest.LastErrorCode(), 0);
    EXPECT_EQ(ReadFile(root / "b/Button Bars/x/y.fcbtb"), "data");
    // Only the copy stands in b afterwards, so no temporary the copy used is left beside it.
    EXPECT_EQ(Entries(root / "b"), std::vector<std::string>{"Button Bars"});
}

// A rename onto a sibling's name fails with EEXIST rather than overwriting that sibling.
TEST_F(FolderItemTest, RenameNeverReplacesAnotherItem) {
    WriteFile(root / "one", "1");
    WriteFile(root / "two", "2");
    FolderItem one(root / "one");
    one.SetName("two");
    EXPECT_EQ(one.LastErrorCode(), EEXIST);
    EXPECT_EQ(ReadFile(root / "two"), "2");
    // The failed rename left the item as "one", so "One" is a free name for it.
    one.SetName("One");  // a change of case is allowed
    EXPECT_EQ(one.LastErrorCode(), 0);
    EXPECT_EQ(one.Name(), "One");
}

// Two items with the same name both go to the trash under different names, and NativePath follows
// each one to where it landed.
TEST_F(FolderItemTest, MoveToTrashNeverReplacesAnItemAlreadyThere) {
    WriteFile(root / "a/item", "first");
    WriteFile(root / "b/item", "second");
    FolderItem first = FolderItem(root / "a").Child("item");
    first.MoveFileTo(SpecialFolder::Trash());
    EXPECT_EQ(first.LastErrorCode(), 0);
    FolderItem second = FolderItem(root / "b").Child("item");
    second.MoveFileTo(SpecialFolder::Trash());
    EXPECT_EQ(second.LastErrorCode(), 0);
    EXPECT_EQ(Entries(trash).size(), 2u);
    EXPECT_NE(first.NativePath(), second.NativePath());
    EXPECT_EQ(ReadFile(first.NativePath()), "first");
    EXPECT_EQ(ReadFile(second.NativePath()), "second");
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info"));
}

TEST_F(FolderItemTest, TextFileIsReplacedOnlyWhenTheNewTextIsComplete) {
    WriteFile(root / "settings.xml", "old");
    FolderItem f(root / "settings.xml");
    // While the text is written it goes to a hidden temporary file beside the target.
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& name : Entries(root))
            if (name.rfind(".hv-partial-", 0) == 0)
                found.push_back(name);
        return found;
    };
    {
        auto out = f.CreateTextFile();
        ASSERT_TRUE(out);
        out->Write("new");
        EXPECT_EQ(temporaries().size(), 1u);
        EXPECT_EQ(ReadFile(root / "settings.xml"), "old");
        // dropped without Close: the old file stays
    }
    EXPECT_EQ(ReadFile(root / "settings.xml"), "old");
    // Destroying the writer removed its temporary as well as leaving the old text.
    EXPECT_TRUE(temporaries().empty());
    auto out = f.CreateTextFile();
    out->Write("new");
    EXPECT_EQ(temporaries().size(), 1u);
    out->Close();
    EXPECT_EQ(ReadFile(root / "settings.xml"), "new");
    // Only the sandbox's own Users and home remain beside the file, so Close renamed the temporary
    // over the target instead of leaving a copy.
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"Users", "home", "settings.xml"}));
}

// GetSaveInfo gives a string that GetRelative turns back into the same path; an empty string and a
// relative path both give nil.
TEST_F(FolderItemTest, SaveInfoResolvesBackToTheSameFolder) {
    FolderItem lib(shared / "Harrowby Vantrell Library");
    const std::string info = lib.GetSaveInfo();
    FolderItem back = FolderItem().GetRelative(info);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back.NativePath(), lib.NativePath());
    EXPECT_TRUE(FolderItem().GetRelative("").IsNil());
    EXPECT_TRUE(FolderItem().GetRelative("relative/path").IsNil());
}

// The trash folders do not exist yet, so this move has to create them; work stays empty, which
// shows none of them was made relative to the current folder.
TEST_F(FolderItemTest, MoveToTrashFromAFreshHomeLeavesTheWorkingFolderAlone) {
    ASSERT_FALSE(fs::exists(home / ".local"));
    const fs::path work = root / "work";
    fs::create_directories(work);
    const fs::path previous = fs::current_path();
    // The previous working folder is restored before any assertion, so a failed check cannot leave
    // the process in work.
    fs::current_path(work);
    WriteFile(root / "a/item", "data");
    FolderItem item = FolderItem(root / "a").Child("item");
    item.MoveFileTo(SpecialFolder::Trash());
    fs::current_path(previous);
    EXPECT_EQ(item.LastErrorCode(), 0);
    EXPECT_EQ(item.NativePath(), trash / "item");
    EXPECT_EQ(ReadFile(trash / "item"), "data");
    EXPECT_TRUE(Entries(work).empty());
}

// The record is named after the trashed item plus ".trashinfo", which is 10 characters, and a name
// may have at most 255. So up to length 245 the name fits as it is (245+10=255), while at 246 and
// 255 the trashed item must take a shorter name.
TEST_F(FolderItemTest, MoveToTrashTakesNamesUpToTheLongestAFileMayHave) {
    for (const size_t length : {size_t(230), size_t(245), size_t(246), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        WriteFile(root / "a" / name, "data");
        FolderItem item = FolderItem(root / "a").Child(name);
        EXPECT_EQ(item.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Moved);
        EXPECT_EQ(item.LastErrorCode(), 0);
        EXPECT_FALSE(fs::exists(root / "a" / name));
        EXPECT_EQ(ReadFile(item.NativePath()), "data");
        // The record names where the item was, whole.
        const fs::path record = home / ".local/share/Trash/info" /
                                (item.NativePath().filename().string() + ".trashinfo");
        // Whatever the trashed item is called, the record's Path line holds the full original
        // path.
        EXPECT_NE(ReadFile(record).find("Path=" + (root / "a" / name).string() + "\n"),
                  std::string::npos);
    }
}

// Unlike the failed Delete above, a refused SetPermissions leaves the folder's own error code at
// 0.
TEST_F(FolderItemTest, RefusedPermissionChangeIsNotRecordedOnTheFolder) {
    fs::create_directories(root / "a");
    FolderItem folder(root / "a");
    FolderItem missing = folder.Child("missing");
    missing.SetPermissions(0777);
    EXPECT_EQ(missing.LastErrorCode(), ENOENT);
    EXPECT_EQ(folder.LastErrorCode(), 0);
}

// None of these names is a single component inside the folder, so every operation on such a child
// must fail with EINVAL and touch nothing.
TEST_F(FolderItemTest, ChildNamesThatNameNothingFailEveryOperation) {
    WriteFile(root / "folder/file", "data");
    // The folder is set to 0700 so that a stray permission change would show in the check below
    // the loop.
    fs::permissions(root / "folder", fs::perms::owner_all);
    FolderItem folder(root / "folder");
    for (const std::string name : {"", ".", "..", "a/b", "/", "file/"}) {
        for (const bool resolve : {true, false}) {
            SCOPED_TRACE("\"" + name + "\"" + (resolve ? " Child" : " TrueChild"));
            FolderItem child = resolve ? folder.Child(name) : folder.TrueChild(name);
            EXPECT_FALSE(child.Exists());
            EXPECT_FALSE(child.Directory());
            EXPECT_EQ(child.Count(), 0);
            const auto expectInvalid = [&] {
                EXPECT_EQ(child.LastErrorCode(), EINVAL);
                // Clearing after each check means one operation's EINVAL cannot stand in for the
                // next operation failing to set it.
                child.ClearLastErrorCode();
            };
            child.CreateAsFolder();
            expectInvalid();
            child.SetPermissions(0777);
            expectInvalid();
            child.SetName("renamed");
            expectInvalid();
            EXPECT_EQ(child.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Failed);
            expectInvalid();
            child.CopyFileTo(FolderItem(root));
            expectInvalid();
            EXPECT_EQ(child.OpenAsTextFile(), nullptr);
            expectInvalid();
            EXPECT_EQ(child.CreateTextFile(), nullptr);
            expectInvalid();
            child.Delete();
            expectInvalid();
            EXPECT_EQ(ReadFile(root / "folder/file"), "data");
        }
    }
    EXPECT_EQ(ModeOf(root / "folder"), 0700);
    // Nothing was created in root and nothing reached the trash.
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"Users", "folder", "home"}));
    EXPECT_FALSE(fs::exists(trash));
}

// A trailing separator is ignored, so the name is the last real component and the parent is
// shared; GetRelative also collapses "//" and "./".
TEST_F(FolderItemTest, AReferenceEndingInASeparatorNamesTheFolderItself) {
    const FolderItem lib(shared.string() + "/Harrowby Vantrell Library/");
    EXPECT_EQ(lib.Name(), "Harrowby Vantrell Library");
    EXPECT_EQ(lib.Parent().NativePath(), shared);
    EXPECT_EQ(FolderItem().GetRelative(shared.string() + "//Lib/./").NativePath(), shared / "Lib");
}

// SetPermissions on a link is refused with EOPNOTSUPP, and the 0700 and 0600 modes of the targets
// stay as they were.
TEST_F(FolderItemTest, PermissionsNeverLandOnWhatALinkLeadsTo) {
    WriteFile(root / "private/file", "secret");
    fs::permissions(root / "private/file", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(root / "private", fs::perms::owner_all);
    fs::create_directory_symlink(root / "private", root / "folder-link");
    fs::create_symlink(root / "private/file", root / "file-link");
    for (const char* link : {"folder-link", "file-link"}) {
        SCOPED_TRACE(link);
        FolderItem item = FolderItem(root).Child(link);
        item.SetPermissions(0777);
        EXPECT_EQ(item.LastErrorCode(), EOPNOTSUPP);
    }
    EXPECT_EQ(ModeOf(root / "private"), 0700);
    EXPECT_EQ(ModeOf(root / "private/file"), 0600);
}

TEST_F(FolderItemTest, MoveTellsWhetherItRenamedOrCopied) {
    WriteFile(root / "a/Button Bars/x/one.fcbtb", "one");
    fs::create_directories(root / "b");
    FolderItem bars = FolderItem(root / "a").Child("Button Bars");
    // Within one mount the move is a plain rename.
    EXPECT_EQ(bars.MoveFileTo(FolderItem(root / "b")), FolderItem::MoveResult::Moved);
    EXPECT_EQ(bars.NativePath(), root / "b/Button Bars");
    EXPECT_FALSE(fs::exists(root / "a/Button Bars"));

    // Another mount of the same file system: the device is the same, but a rename fails.
    if (!BindMount(root / "b", root / "bound"))
        GTEST_SKIP() << "needs root for a bind mount";
    WriteFile(root / "a/Button Bars/y/two.fcbtb", "two");
    FolderItem again = FolderItem(root / "a").Child("Button Bars");
    FolderItem bound(root / "bound/x");
    bound.CreateAsFolder();
    // Both items report the same volume, yet a rename across two mounts fails with EXDEV, so
    // MoveFileTo falls back to copying and reports Copied.
    EXPECT_EQ(again.MacVRefNum(), bound.MacVRefNum());
    EXPECT_EQ(again.MoveFileTo(bound), FolderItem::MoveResult::Copied);
    EXPECT_EQ(again.LastErrorCode(), 0);
    EXPECT_EQ(again.NativePath(), root / "bound/x/Button Bars");
    EXPECT_EQ(ReadFile(root / "bound/x/Button Bars/y/two.fcbtb"), "two");
    // The source stays for the caller to remove.
    EXPECT_EQ(ReadFile(root / "a/Button Bars/y/two.fcbtb"), "two");
}

// A file and a folder whose names are 255 characters, the longest a name may have, both copy; the
// folder also holds a 255-character name inside it.
TEST_F(FolderItemTest, NamesUpToTheLongestAFileMayHaveCopy) {
    for (const size_t length : {size_t(230), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        WriteFile(root / "a" / name, "file");
        WriteFile(root / "b" / name / name, "inside");
        const FolderItem dest(root / ("dest" + std::to_string(length)));
        fs::create_directories(dest.NativePath());
        FolderItem file = FolderItem(root / "a").Child(name);
        file.CopyFileTo(dest);
        EXPECT_EQ(file.LastErrorCode(), 0);
        FolderItem folder = FolderItem(root / "b").Child(name);
        fs::create_directories(dest.NativePath() / "sub");
        folder.CopyFileTo(dest.Child("sub"));
        EXPECT_EQ(folder.LastErrorCode(), 0);
        EXPECT_EQ(ReadFile(dest.NativePath() / name), "file");
        EXPECT_EQ(ReadFile(dest.NativePath() / "sub" / name / name), "inside");
    }
}

TEST_F(FolderItemTest, LeftoversOfAKilledCopyAreRemovedWhenTheFolderIsNextListed) {
    // A copy of a large folder, killed while it is being made.
    for (int i = 0; i < 20000; ++i) WriteFile(root / "big" / std::to_string(i), "data");
    WriteFile(root / "dest/kept", "the user's");
    WriteFile(root / "dest/.hv-partial-not-ours", "the user's too");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FolderItem(root / "big").CopyFileTo(FolderItem(root / "dest"));
        ::_exit(0);
    }
    // Caught once the copy has begun to fill its temporary.
    bool seen = false;
    // The parent polls at most 20000 times, 100 microseconds apart, until some entry other than
    // the two placed by hand holds something.
    for (int i = 0; i < 20000 && !seen; ++i) {
        for (const auto& name : Entries(root / "dest"))
            seen = seen || (name != "kept" && name != ".hv-partial-not-ours" &&
                            !Entries(root / "dest" / name).empty());
        if (!seen)
            ::usleep(100);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(seen) << "the copy was not caught while it was being made";
    ASSERT_FALSE(fs::exists(root / "dest/big")) << "the copy finished before it was killed";
    const auto names = Entries(root / "dest");
    // Three names are on disk: kept, the hand-made one and the killed copy's leftover.
    ASSERT_EQ(names.size(), 3u);
    const FolderItem dest(root / "dest");
    // Listing through FolderItem removes the leftover, so it reports only the two entries placed
    // by hand, in name order.
    const FolderEntries entries = dest.Entries();
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.TrueName(1), ".hv-partial-not-ours");
    EXPECT_EQ(entries.TrueName(2), "kept");
    EXPECT_EQ(Entries(root / "dest"), (std::vector<std::string>{".hv-partial-not-ours", "kept"}));
}

// A temporary the program made is removed by a listing only once its maker's lock is free;
// one made by hand under a temporary's name is never listed and never removed, however old.
TEST_F(FolderItemTest, OnlyARecordedTemporaryWhoseLockIsFreeIsRemoved) {
    // A hand-made folder under a temporary-style name is left alone, however old.
    WriteFile(root / "dest/.hv-partial-0123456789ab/part", "made by hand");
    // The access time is left alone (UTIME_OMIT) and the modification time is set one hour back.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (root / "dest/.hv-partial-0123456789ab").c_str(), old, 0);
    const FolderItem dest(root / "dest");
    // MakeTemporaryFolder holds its maker's lock while the item lives.
    FolderItem temporary = dest.MakeTemporaryFolder();
    ASSERT_FALSE(temporary.IsNil());
    WriteFile(temporary.NativePath() / "part", "in the making");
    // Temporaries are never counted, and a held one survives the listing.
    EXPECT_EQ(dest.Count(), 0);
    EXPECT_EQ(ReadFile(temporary.NativePath() / "part"), "in the making");
    const fs::path made = temporary.NativePath();
    // Letting go of the item frees the lock without deleting the folder, so the next listing
    // removes it.
    temporary = {};  // its maker lets go without removing it, as a killed one does
    EXPECT_EQ(dest.Count(), 0);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(ReadFile(root / "dest/.hv-partial-0123456789ab/part"), "made by hand");
}

// Owed permissions go to the very folder they were owed to, wherever it stands in its folder by
// then, and to nothing else: not to another folder put under its old name once it is gone.
TEST_F(FolderItemTest, OwedPermissionsGoOnlyToTheFolderTheyWereOwedTo) {
    const FolderItem dest(root / "dest");
    fs::create_directories(root / "dest/Owed");
    fs::create_directories(root / "dest/Gone");
    for (const char* name : {"Owed", "Gone"}) {
        fs::permissions(root / "dest" / name, fs::perms::owner_all);
        // 0777 is owed to both folders while each is still 0700.
        dest.Child(name).OwePermissions(0777);
    }
    // Renaming keeps the folder itself, so the debt follows it; Gone is removed and remade, so the
    // new Gone is a different folder.
    fs::rename(root / "dest/Owed", root / "dest/Renamed");
    fs::remove(root / "dest/Gone");
    fs::create_directories(root / "dest/Gone");  // another folder, perhaps on the same inode
    fs::permissions(root / "dest/Gone", fs::perms::owner_all);
    dest.GiveOwedPermissions();
    EXPECT_EQ(ModeOf(root / "dest/Renamed"), 0777);
    EXPECT_EQ(ModeOf(root / "dest/Gone"), 0700);
    // Given once: a mode set afterwards stays.
    fs::permissions(root / "dest/Renamed", fs::perms::owner_all);
    // A second call finds nothing owed, so the 0700 set in between stays.
    dest.GiveOwedPermissions();
    EXPECT_EQ(ModeOf(root / "dest/Renamed"), 0700);
}

TEST_F(FolderItemTest, ATextFileThatIsALinkStaysALink) {
    WriteFile(root / "real/settings.xml", "old");
    fs::create_directories(root / "prefs");
    fs::create_symlink("../real/settings.xml", root / "prefs/settings.xml");
    // Writing through a link replaces the text of the file the link leads to, not the link.
    auto out = FolderItem(root / "prefs/settings.xml").CreateTextFile();
    ASSERT_TRUE(out);
    out->Write("new");
    out->Close();
    EXPECT_TRUE(fs::is_symlink(root / "prefs/settings.xml"));
    EXPECT_EQ(ReadFile(root / "real/settings.xml"), "new");
    // No temporary is left in either folder.
    EXPECT_EQ(Entries(root / "real"), std::vector<std::string>{"settings.xml"});
    EXPECT_EQ(Entries(root / "prefs"), std::vector<std::string>{"settings.xml"});
}

TEST_F(FolderItemTest, OnlyRegularFilesAreReadAndNeverMoreThanTheLimit) {
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero");
    for (const char* name : {"fifo", "zero"}) {
        SCOPED_TRACE(name);
        // A FIFO would block on open and /dev/zero never ends, so each read runs in a child with a
        // limit of 20 and must finish with code 0.
        const auto result = testsupport::RunInChild(
            [&] {
                auto in = FolderItem(root / name).OpenAsTextFile();
                // Code 0 needs both an open stream and an empty result, so these items open but
                // yield no text.
                return in && in->ReadAll().empty() ? 0 : 1;
            },
            20);
        EXPECT_TRUE(result.finished) << "opening hung";
        EXPECT_EQ(result.code, 0);
    }
}
