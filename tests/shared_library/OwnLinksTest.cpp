// A profile that is the user's own link: a folder the user keeps elsewhere, linked into
// Profiles. It is listed and every command works with it; another account's link, or a link to
// what is not the user's folder, is never listed and never followed, even when it is swapped
// in while a command runs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Controls.h"
#include "InputWindow.h"
#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

using testsupport::RaceEvent;
using testsupport::Racer;

class OwnLinksTest : public OtherAccountTest {
protected:
    void SetUp() override {
        OtherAccountTest::SetUp();
        if (IsSkipped())
            return;
        kept = shared / "Kept" / "Mine";
        for (const auto& [path, contents] : ManySmallFiles()) WriteFile(kept / path, contents);
        WriteFile(kept / "com.apple.FinalCutPro.plist", "mine plist");
        WriteFile(kept / "Keys.fcmap", "mine keys");
        for (const fs::path& folder : {kept.parent_path(), kept, kept / "sub"})
            ::chmod(folder.c_str(), 0755);
        keptTree = Tree(kept);
        fs::create_directory_symlink(kept, profiles / "Mine");
    }

    // Makes a link as the other account.
    void OthersLink(const fs::path& at, const fs::path& target) {
        AsOther([&] { return ::symlink(target.c_str(), at.c_str()) == 0; },
                "make its link " + at.filename().string());
    }
    // The set-aside folder of that prefix in Deleted.
    fs::path SetAside(const std::string& prefix) const { return deleted / (prefix + kStamp); }

    fs::path kept;
    std::vector<std::string> keptTree;
};

// Of the links in Profiles only the user's own that lead to a real folder of the user's are
// listed, by an absolute or a relative path, and only those are archived as folders.
TEST_F(OwnLinksTest, OnlyTheUsersOwnLinkToAFolderOfTheUsersIsListed) {
    const fs::path theirs = shared / "Theirs";
    AsOther(
        [&] {
            std::error_code ec;
            fs::create_directories(theirs / "Bait", ec);
            return !ec;
        },
        "make its folder");
    WriteFile(shared / "Kept" / "File", "a file");
    fs::create_directory_symlink(kept, shared / "Kept" / "Link");

    fs::create_directory_symlink(fs::path("../../Kept/Mine"), profiles / "Relative");
    OthersLink(profiles / "Others link to the user's folder", kept);
    OthersLink(profiles / "Others link to its folder", theirs / "Bait");
    OthersLink(profiles / "Others link to the user's keys", sentinels.Ssh());
    fs::create_directory_symlink(theirs / "Bait", profiles / "To another's folder");
    fs::create_directory_symlink(shared / "Kept" / "Link", profiles / "To a link");
    fs::create_symlink(shared / "Kept" / "File", profiles / "To a file");
    fs::create_directory_symlink(shared / "Gone", profiles / "To nothing");
    fs::create_directory_symlink(kept, profiles / ".Hidden");

    Window().PopulateData();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Mine", "Relative"}));
    EXPECT_TRUE(Alerts().empty());

    // A backup holds the user's folder twice and every other link as the link.
    Backup();
    EXPECT_TRUE(Said(kBackedUp));
    const auto names =
        testsupport::ZipEntryNames(backups / (std::string("AllUserProfiles") + kStamp + ".zip"));
    for (const char* name : {"Profiles/Mine/Keys.fcmap", "Profiles/Relative/Keys.fcmap",
                             "Profiles/Others link to the user's folder",
                             "Profiles/Others link to the user's keys", "Profiles/To a link"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(sentinels.NoneBelow(library));
}

// The user's own link is loaded from the folder it leads to, duplicated into a real folder
// with what that folder holds, backed up as that folder, renamed and deleted as the link (the
// folder stays as it is), and saved over by a new profile that takes its place (the link is
// set aside, the folder stays as it is). Nothing is ever written into the user's folder.
TEST_F(OwnLinksTest, EveryCommandWorksWithTheUsersOwnLink) {
    Window().PopulateData();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Mine"}));

    Load("Mine");
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    EXPECT_EQ(ReadFile(plist), "mine plist");
    EXPECT_EQ(ReadFile(userData / "Keys.fcmap"), "mine keys");
    EXPECT_EQ(Prefs::mLastFolderCopied, "Mine");

    EXPECT_TRUE(NewProfile(NewKind::Duplicate, "Mine Copy", "Mine"));
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    ASSERT_TRUE(IsRealFolder(profiles / "Mine Copy"));
    EXPECT_EQ(Tree(profiles / "Mine Copy"), keptTree);

    Backup();
    EXPECT_TRUE(Said(kBackedUp));
    const auto names =
        testsupport::ZipEntryNames(backups / (std::string("AllUserProfiles") + kStamp + ".zip"));
    for (const char* name :
         {"Profiles/Mine/", "Profiles/Mine/Keys.fcmap", "Profiles/Mine/sub/inner.fcset"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    dialogs.Clear();

    // Saved over: the active preferences become a real profile under the link's name.
    ActivePreferences();
    Window().PopulateData();
    SaveOver("Mine");
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    ASSERT_TRUE(IsRealFolder(profiles / "Mine"));
    EXPECT_EQ(ReadFile(profiles / "Mine/Keys.fcmap"), "active keys");
    EXPECT_TRUE(IsLink(SetAside("OverwrittenUserProfile") / "Mine"));
    EXPECT_EQ(LinkTarget(SetAside("OverwrittenUserProfile") / "Mine"), kept);
    EXPECT_EQ(Tree(kept), keptTree);
}

// Renamed and deleted, the link is what changes: the folder it leads to stays as it was.
TEST_F(OwnLinksTest, RenameAndDeleteActOnTheLinkItself) {
    Window().PopulateData();
    Select("Mine");
    Menu("LibraryRename");
    InputWindow* dialog = nullptr;
    for (::Window* w : ::Window::OpenWindows())
        if (auto* input = dynamic_cast<InputWindow*>(w))
            dialog = input;
    ASSERT_NE(dialog, nullptr);
    dialog->Control<EditField>("FieldInput").SetText("Renamed");
    dialog->Control<PushButton>("ButtonOK").Push();
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    EXPECT_TRUE(IsLink(profiles / "Renamed"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(profiles / "Mine")));

    Window().PopulateData();
    Delete("Renamed");
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    EXPECT_FALSE(fs::exists(fs::symlink_status(profiles / "Renamed")));
    EXPECT_TRUE(IsLink(SetAside("DeletedUserProfile") / "Renamed"));
    EXPECT_EQ(Tree(kept), keptTree);
    EXPECT_TRUE(sentinels.Check());
}

// The other account swaps its link to the user's ~/.ssh with the user's link, back and forth,
// each time the command opens something in the user's folder, over 10 loads and 10
// duplicates: each command reads the user's folder whole or refuses, and never reads through
// the other account's link.
TEST_F(OwnLinksTest, AnotherAccountsLinkSwappedInDuringACommandIsNeverFollowed) {
    OthersLink(profiles / ".theirs", sentinels.Ssh());
    Window().PopulateData();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Mine"}));
    const fs::path mine = profiles / "Mine", theirs = profiles / ".theirs";
    const fs::path running = shared / "command running";

    // What an undisturbed load of the user's folder gives.
    Empty(userData);
    ::unlink(plist.c_str());
    Load("Mine");
    ASSERT_TRUE(Alerts().empty()) << Alerts()[0];
    const std::vector<std::string> loadedTree = Tree(userData);
    Window().PopulateData();

    RaceTally tally;
    long swaps = 0;  // while a command ran
    for (int run = 0; run < 20; ++run) {
        const bool load = run % 2 == 0;
        Empty(userData);  // trashed: a load sets nothing aside
        ::unlink(plist.c_str());
        Racer racer;
        racer.Watch(kept)
            .Watch(kept / "sub")
            .On([](const RaceEvent& e) { return e.Is(IN_OPEN); },
                [mine, theirs, running](const RaceEvent&) {
                    // Counted when it landed while the command ran.
                    return ::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, theirs.c_str(),
                                       RENAME_EXCHANGE) == 0 &&
                           ::access(running.c_str(), F_OK) == 0;
                });
        std::string why;
        ASSERT_TRUE(racer.Start(&why)) << why;
        std::vector<std::string> problems;
        WriteFile(running, "");
        if (load) {
            Load("Mine");
            if (Alerts().empty() &&
                (Tree(userData) != loadedTree || ReadFile(plist) != "mine plist"))
                problems.push_back("a load said nothing and loaded something else");
        } else if (NewProfile(NewKind::Duplicate, "Mine Copy", "Mine")) {
            if (Tree(profiles / "Mine Copy") != keptTree)
                problems.push_back("a duplicate holds something else");
        }
        fs::remove(running);
        swaps += racer.Stop();
        if (!sentinels.NoneBelow(preferences) || !sentinels.NoneBelow(library))
            problems.push_back("the user's keys were read through the other account's link");
        tally.Run(problems);
        // The user's link back in its place, for the next run.
        if (OwnerOf(mine) != ::geteuid())
            ASSERT_EQ(
                ::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
        testsupport::RemoveTreeAnyDepth(profiles / "Mine Copy");
        dialogs.Clear();
        Window().PopulateData();
    }
    // The swaps landed while the commands ran: once a run at least, on average.
    EXPECT_GE(swaps, 20);
    EXPECT_TRUE(tally.Clean());
    EXPECT_TRUE(sentinels.Check());
}

}  // namespace
}  // namespace sharedlibrarytest
