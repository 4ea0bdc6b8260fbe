// What the file layer removes of its own and what it leaves: temporaries by their record, the
// Trash's orphan records by their age, a folder's contents without ever following a link, and
// a new folder that cannot be used.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "Child.h"
#include "FolderItem.h"
#include "Racer.h"
#include "Sandbox.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;
using testsupport::RaceEvent;
using testsupport::Racer;
using testsupport::SandboxTest;

namespace {

class LeftoversTest : public SandboxTest {
protected:
    static void MakeOld(const fs::path& item) {
        const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, item.c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
};

// A temporary that took its name is no temporary any more: renamed back into its temporary
// name (as another account may rename anything in a shared folder), it is never removed.
TEST_F(LeftoversTest, ATemporaryThatTookItsNameIsNeverRemovedUnderItsOldName) {
    const FolderItem profiles(root / "Profiles");
    fs::create_directories(profiles.NativePath());
    std::string temporaryName;
    {
        FolderItem temporary = profiles.MakeTemporaryFolder();
        ASSERT_FALSE(temporary.IsNil());
        temporaryName = temporary.Name();
        WriteFile(temporary.NativePath() / "Keys.fcmap", "the user's profile");
        temporary.SetName("Mine");
        ASSERT_EQ(temporary.LastErrorCode(), 0);
    }
    fs::rename(profiles.NativePath() / "Mine", profiles.NativePath() / temporaryName);
    EXPECT_EQ(profiles.Count(), 0);  // a temporary's name is never listed
    EXPECT_EQ(ReadFile(profiles.NativePath() / temporaryName / "Keys.fcmap"), "the user's profile");
}

// A record in the Trash whose item is not (yet) there goes only once it is old: a move on its
// way writes the record first.
TEST_F(LeftoversTest, AnOrphanTrashRecordGoesOnlyOnceItIsOld) {
    const fs::path info = trash.parent_path() / "info";
    fs::create_directories(trash);
    fs::create_directories(info);
    const std::string record = "[Trash Info]\nPath=/gone/x\nDeletionDate=2008-11-23T14:00:00\n";
    WriteFile(info / "Old.trashinfo", record);
    WriteFile(info / "Fresh.trashinfo", record);
    WriteFile(info / "Kept.trashinfo", record);
    WriteFile(trash / "Kept", "kept");
    for (const char* name : {"Old.trashinfo", "Kept.trashinfo"}) MakeOld(info / name);

    WriteFile(root / "item", "trashed");
    FolderItem item(root / "item");
    item.MoveFileTo(SpecialFolder::Trash());
    ASSERT_EQ(item.LastErrorCode(), 0);
    EXPECT_EQ(Entries(info),
              (std::vector<std::string>{"Fresh.trashinfo", "Kept.trashinfo", "item.trashinfo"}));
}

// The other account swaps the folders inside a folder being emptied for links to the user's
// folder once the removal has begun (after it listed them): the removal never goes through
// them.
TEST_F(LeftoversTest, RemovalNeverDescendsThroughALinkSwappedInAfterTheListing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other account needs root";
    OpenSharedFolderToOtherAccounts();
    const fs::path keep = home / "keep";
    WriteFile(keep / "id_rsa", "the user's key");
    const fs::path tree = shared / "tree";
    for (int i = 0; i < 200; ++i) WriteFile(tree / ("s" + std::to_string(1000 + i)) / "f", "x");
    fs::permissions(tree, fs::perms::all);

    Racer racer;
    racer.Watch(tree, IN_DELETE)
        .On(testsupport::AnyEntry(IN_DELETE),
            testsupport::Once([keep, swap = testsupport::SwapForLink(keep)](const RaceEvent& e) {
                std::vector<std::string> names;
                if (DIR* d = ::opendir(e.folder.c_str())) {
                    while (const dirent* entry = ::readdir(d))
                        if (entry->d_type == DT_DIR && entry->d_name[0] != '.' &&
                            !testsupport::IsRacerName(entry->d_name))
                            names.push_back(entry->d_name);
                    ::closedir(d);
                }
                bool swapped = false;
                for (const std::string& name : names)
                    swapped = swap(RaceEvent{e.folder, name, IN_DELETE}) || swapped;
                return swapped;
            }));
    std::string why;
    ASSERT_TRUE(racer.Start(&why)) << why;
    FolderItem(tree).DeleteAll();
    racer.Stop();

    EXPECT_EQ(ReadFile(keep / "id_rsa"), "the user's key");
    // The race landed inside the removal: it met links where it had listed folders.
    int links = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tree, ec)) links += entry.is_symlink();
    EXPECT_GT(links, 0) << "no swap landed before the removal reached its folder";
}

// A new folder whose listing fails (no descriptor left to read it with) is not left behind.
TEST_F(LeftoversTest, ANewFolderThatCannotBeListedIsRemoved) {
    const fs::path parent = root / "parent";
    fs::create_directories(parent);
    const auto result = testsupport::RunInChild(
        [&] {
            // Room for two more descriptors: the parent and the new folder; none to list it.
            const int lowest = ::dup(0);
            ::close(lowest);
            const struct rlimit limit = {rlim_t(lowest + 2), rlim_t(lowest + 2)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 250;
            FolderItem made = FolderItem(parent).Child("new");
            made.CreateAsFolder();
            return std::min(made.LastErrorCode(), 249);
        },
        20);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.code, EMFILE);
    EXPECT_FALSE(fs::exists(parent / "new"));
}

}  // namespace
