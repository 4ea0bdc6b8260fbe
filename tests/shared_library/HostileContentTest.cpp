// What the other account can put into the shared library besides links: names that are not
// UTF-8, a profile deeper than a path can name, a sparse file of a gigabyte.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "BevelButton.h"
#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

class HostileContentTest : public OtherAccountTest {
protected:
    // The archives the backups made in Backups, as regular files.
    std::vector<fs::path> Archives() const {
        std::vector<fs::path> archives;
        for (const std::string& name : Entries(backups)) {
            struct stat st {};
            if (name.rfind("AllUserProfiles", 0) == 0 &&
                ::lstat((backups / name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                archives.push_back(backups / name);
        }
        return archives;
    }
    static bool Holds(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

// Two profiles whose names differ only in bytes that are not UTF-8 (the user's Latin-1
// "Studio\xe9", the other account's "Studio" and U+FFFD) show as two different rows, each row
// loads its own profile, and a backup holds both under their own bytes.
TEST_F(HostileContentTest, NamesThatAreNotUtf8AreKeptAsTheirBytes) {
    const std::string users = "Studio\xe9";
    const std::string others = "Studio\xef\xbf\xbd";
    StoredProfile(users);
    OthersProfile(others,
                  {{"com.apple.FinalCutPro.plist", "other plist"}, {"Keys.fcmap", "other keys"}});
    Window().PopulateData();

    std::vector<int> rows;
    for (int r = 0; r < List().ListCount(); ++r)
        if (List().List(r) != "Alpha")
            rows.push_back(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(List().List(rows[0]), List().List(rows[1])) << "two names look the same";

    std::set<std::string> loaded;
    for (const int r : rows) {
        Empty(userData);  // trashed: nothing to set aside
        ::unlink(plist.c_str());
        List().SetListIndex(r);
        Get<BevelButton>("ButtonRecall").Push();
        loaded.insert(ReadFile(plist));
    }
    EXPECT_EQ(loaded, (std::set<std::string>{users + " plist", "other plist"}));
    EXPECT_EQ(Alerts(), std::vector<std::string>{});

    dialogs.Clear();
    Backup();
    EXPECT_TRUE(Said(kBackedUp));
    ASSERT_EQ(Archives().size(), 1u);
    const auto names = testsupport::ZipEntryNames(Archives()[0]);
    EXPECT_TRUE(Holds(names, "Profiles/" + users + "/extra.txt"));
    EXPECT_TRUE(Holds(names, "Profiles/" + others + "/Keys.fcmap"));
    EXPECT_TRUE(sentinels.Check());
}

// A profile 6,000 folders deep is copied whole by a duplicate and archived whole by a
// backup, or the command says that it could not: no walk stops silently.
TEST_F(HostileContentTest, AProfileDeeperThanAPathCanNameIsCopiedWholeOrNotAtAll) {
    constexpr int kDepth = 6000;
    if (!LibraryOnAVolumeOfItsOwn("256m"))
        GTEST_SKIP() << "a library on a tmpfs of its own needs root";
    OthersProfile("Deep", {{"Keys.fcmap", "deep keys"}});
    AsOther(
        [&] {
            return testsupport::MakeFolderChain(profiles / "Deep", kDepth, "d", "bottom.fcset",
                                                "the bottom");
        },
        "make a deep profile");
    Window().PopulateData();

    if (NewProfile(NewKind::Duplicate, "Deep Copy", "Deep")) {
        EXPECT_EQ(Alerts(), std::vector<std::string>{});
        const testsupport::ChainEnd end =
            testsupport::FollowFolderChain(profiles / "Deep Copy", "d", "bottom.fcset");
        EXPECT_EQ(end.depth, kDepth) << "the duplicate says it succeeded";
        EXPECT_EQ(end.contents.value_or("(missing)"), "the bottom");
    } else {
        EXPECT_FALSE(Alerts().empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(profiles / "Deep Copy")));
    }
    testsupport::RemoveTreeAnyDepth(profiles / "Deep Copy");

    dialogs.Clear();
    Backup();
    std::string deepest = "Profiles/Deep/";
    for (int i = 0; i < kDepth; ++i) deepest += "d/";
    deepest += "bottom.fcset";
    if (Said(kBackedUp)) {
        ASSERT_EQ(Archives().size(), 1u);
        EXPECT_TRUE(Holds(testsupport::ZipEntryNames(Archives()[0]), deepest))
            << "the backup says it succeeded, but its archive lacks the deepest file";
    } else {
        EXPECT_TRUE(Said(kBackupFailed));
        EXPECT_TRUE(Archives().empty());
    }
    EXPECT_TRUE(sentinels.Check());
}

// A sparse file of a gigabyte that holds a few bytes costs the blocks it holds when a
// duplicate or a load copies it. The library and the preferences lie on small file systems
// of their own here, which writing out the holes would fill.
TEST_F(HostileContentTest, ASparseFileCostsOnlyTheBlocksItHolds) {
    if (!LibraryOnAVolumeOfItsOwn("64m") || !MountTmpfs(preferences, "size=64m,mode=0755"))
        GTEST_SKIP() << "small file systems of their own need root and tmpfs mounts";
    fs::create_directories(userData);
    constexpr off_t kSize = off_t(1) << 30;
    OthersProfile("Sparse", {{"com.apple.FinalCutPro.plist", "sparse plist"}});
    AsOther(
        [&] {
            const int fd =
                ::open((profiles / "Sparse/Huge.fcset").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool made = fd >= 0 && ::ftruncate(fd, kSize) == 0 &&
                              ::pwrite(fd, "head", 4, 0) == 4 &&
                              ::pwrite(fd, "tail", 4, kSize - 4) == 4;
            ::close(fd);
            return made;
        },
        "make a sparse file");
    struct stat source {};
    ASSERT_EQ(::stat((profiles / "Sparse/Huge.fcset").c_str(), &source), 0);
    Window().PopulateData();

    const auto sameAndSparse = [&](const fs::path& copy) {
        struct stat st {};
        if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return ::testing::AssertionFailure() << copy << " is missing";
        if (st.st_size != kSize)
            return ::testing::AssertionFailure() << copy << " has " << st.st_size << " bytes";
        if (st.st_blocks > source.st_blocks + 64)
            return ::testing::AssertionFailure() << copy << " takes " << st.st_blocks
                                                 << " blocks, the source " << source.st_blocks;
        char head[4] = {}, tail[4] = {};
        const int fd = ::open(copy.c_str(), O_RDONLY);
        const bool read = ::pread(fd, head, 4, 0) == 4 && ::pread(fd, tail, 4, kSize - 4) == 4;
        ::close(fd);
        if (!read || std::string(head, 4) != "head" || std::string(tail, 4) != "tail")
            return ::testing::AssertionFailure() << copy << " holds other data";
        return ::testing::AssertionSuccess();
    };

    EXPECT_TRUE(NewProfile(NewKind::Duplicate, "Sparse Copy", "Sparse"));
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
    EXPECT_TRUE(sameAndSparse(profiles / "Sparse Copy/Huge.fcset"));
    testsupport::RemoveTreeAnyDepth(profiles / "Sparse Copy");

    dialogs.Clear();
    Load("Sparse");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
    EXPECT_TRUE(sameAndSparse(userData / "Huge.fcset"));
    EXPECT_EQ(ReadFile(plist), "sparse plist");
    EXPECT_TRUE(sentinels.Check());
}

}  // namespace
}  // namespace sharedlibrarytest
