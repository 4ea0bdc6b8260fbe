// What the program removes, moves into the Trash, opens for the desktop or makes open to all
// is told by identity, never by a name in the shared library: the other account renames the
// user's items into temporaries' names, swaps a set-aside folder for a link to the user's
// Trash, puts a file where the library was, and writes into set-aside folders it can reach.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Desktop.h"
#include "LibraryCheck.h"
#include "OtherAccountFixture.h"

namespace sharedlibrarytest {
namespace {

using testsupport::RaceEvent;
using testsupport::Racer;

class IdentityTest : public OtherAccountTest {};

// The other account renames the user's profile, and a set-aside folder in Deleted (the 0700
// one a killed command left, which may hold the only copy of the user's preferences), into
// temporaries' names. Nothing is removed at the next listing, load, trash or start.
TEST_F(IdentityTest, ItemsRenamedIntoATemporarysNameAreNeverRemoved) {
    StoredProfile("Beta");
    const fs::path setAside = deleted / "OverwrittenFCPPrefs 2008-11-23 13-00-00";
    WriteFile(setAside / "com.apple.FinalCutPro.plist", "the only copy");
    fs::permissions(setAside, fs::perms::owner_all);
    const fs::path profileAs = profiles / ".hv-partial-0123456789ab";
    const fs::path setAsideAs = deleted / ".hv-partial-fedcba987654";
    const auto profileBefore = Tree(profiles / "Alpha");
    AsOther(
        [&] {
            return ::rename((profiles / "Alpha").c_str(), profileAs.c_str()) == 0 &&
                   ::rename(setAside.c_str(), setAsideAs.c_str()) == 0;
        },
        "rename the user's folders");

    Window().PopulateData();
    Load("Beta");
    Trash();
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();  // as at a start
    FolderItem(deleted).Entries();

    EXPECT_EQ(TreeOrNone(profileAs), profileBefore);
    EXPECT_EQ(ReadFile(setAsideAs / "com.apple.FinalCutPro.plist"), "the only copy");
    EXPECT_TRUE(sentinels.Check());
}

// Delete makes its set-aside folder in Deleted; the other account swaps it for a link to the
// user's Trash the moment it appears. The profile must never go into the user's Trash.
TEST_F(IdentityTest, ASetAsideFolderSwappedForALinkToTheTrashIsNoTrash) {
    // Run until enough swaps landed inside the command (about half of them land before the
    // profile moves), within a bound.
    constexpr int kLandings = 12, kMostRuns = 150;
    const fs::path info = trash.parent_path() / "info";
    int landed = 0;
    RaceTally tally;
    for (int run = 0; run < kMostRuns && landed < kLandings; ++run) {
        OthersProfile("Gone", ManySmallFiles());
        Window().PopulateData();
        Racer racer;
        // Counted when the swap lands inside the command: the folder is still closed then.
        racer.Watch(deleted).On(
            testsupport::Named("DeletedUserProfile", IN_CREATE, true),
            testsupport::Once([swap = testsupport::SwapForLink(trash)](const RaceEvent& e) {
                struct stat st {};
                const bool closed =
                    ::lstat(e.Path().c_str(), &st) == 0 && (st.st_mode & 07777) == 0700;
                return swap(e) && closed;
            }));
        std::string why;
        ASSERT_TRUE(racer.Start(&why)) << why;
        Delete("Gone");
        if (racer.Stop() > 0)
            ++landed;

        std::vector<std::string> problems = sentinels.Changes();
        if (!Entries(trash).empty() || !Entries(info).empty())
            problems.push_back("the profile went into the user's Trash");
        if (!fs::exists(profiles / "Gone")) {
            bool found = false;
            for (const auto& entry : fs::recursive_directory_iterator(deleted))
                found = found || entry.path().filename() == "Gone";
            if (!found)
                problems.push_back("the profile is neither in Profiles nor in Deleted");
        }
        tally.Run(problems);
        // Each run starts afresh: the Trash empty, Deleted as a first start leaves it.
        for (const fs::path& folder : {trash, info, deleted}) Empty(folder);
        std::error_code ec;
        fs::remove_all(profiles / "Gone", ec);
        dialogs.Clear();
    }
    EXPECT_TRUE(tally.Clean());
    EXPECT_GE(landed, kLandings) << "the swap landed inside the command in " << landed << " of "
                                 << tally.Runs() << " runs";
}

// A set-aside folder is its command's alone until the command is done: the other account,
// trying to write into it the moment it appears, never gets in.
TEST_F(IdentityTest, ASetAsideFolderIsClosedUntilItsCommandIsDone) {
    constexpr int kInTime = 5, kMostRuns = 100;
    const fs::path setAside = deleted / (std::string("DeletedUserProfile") + kStamp);
    int inTime = 0, runs = 0;
    for (; runs < kMostRuns && inTime < kInTime; ++runs) {
        OthersProfile("Gone", ManySmallFiles());
        Window().PopulateData();
        Racer racer;
        // In time while the profile is not yet seen inside: the folder is closed (0700), or
        // open too early and written into.
        racer.Watch(deleted).On(testsupport::Named(setAside.filename().string(), IN_CREATE),
                                [setAside](const RaceEvent&) {
                                    struct stat st {};
                                    if (::lstat((setAside / "Gone").c_str(), &st) == 0)
                                        return false;  // too late: the command is done
                                    const fs::path planted = setAside / "planted";
                                    const int fd =
                                        ::open(planted.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                                    if (fd < 0)
                                        return true;
                                    ::close(fd);
                                    // Written only once the profile was in: the command may
                                    // have been done by then, and the folder open to all.
                                    if (::lstat((setAside / "Gone").c_str(), &st) == 0) {
                                        ::unlink(planted.c_str());
                                        return false;
                                    }
                                    return true;
                                });
        std::string why;
        ASSERT_TRUE(racer.Start(&why)) << why;
        Delete("Gone");
        if (racer.Stop() > 0)
            ++inTime;
        ASSERT_TRUE(IsRealFolder(setAside / "Gone"));
        EXPECT_FALSE(fs::exists(setAside / "planted"));
        EXPECT_EQ(ModeOf(setAside), 0777);
        Empty(deleted);
        dialogs.Clear();
    }
    EXPECT_GE(inTime, kInTime) << "in time in " << inTime << " of " << runs << " runs";
}

// The library replaced by a regular file (a page of the other account's): it is no library,
// the desktop's opener never gets it, and nothing is written to it or changes its mode.
TEST_F(IdentityTest, AFileInPlaceOfTheLibraryIsNoLibraryAndNeverOpened) {
    std::vector<std::string> opened;
    Desktop::SetOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Window();
    AsOther(
        [&] {
            const fs::path away = library.parent_path() / ".orig library";
            if (::rename(library.c_str(), away.c_str()) != 0)
                return false;
            WriteFile(library, "<html>a page</html>");
            return ::chmod(library.c_str(), 0644) == 0;
        },
        "put a file in the library's place");
    Menu("LibraryReveal");
    Load("Alpha");
    for (const std::string& url : opened) {
        struct stat st {};
        EXPECT_TRUE(::stat(url.substr(std::string("file://").size()).c_str(), &st) == 0 &&
                    S_ISDIR(st.st_mode))
            << url;
    }
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_TRUE(IsOneOf(
        Alerts()[0], {std::string(kProfilesNotFound) + " / " + Report("MainWindow.RecallProfile"),
                      std::string(kNotLoaded) + " / " + Report("MainWindow.RecallProfile")}));
    EXPECT_EQ(ReadFile(library), "<html>a page</html>");
    EXPECT_EQ(ModeOf(library), 0644);
    EXPECT_TRUE(sentinels.Check());
    Desktop::SetOpenerForTesting({});
}

}  // namespace
}  // namespace sharedlibrarytest
