// A profile set aside into Deleted on another file system is copied there and then removed
// from Profiles. The other account swaps a folder inside it for a link to ~/.ssh once the
// removal has listed it: at the first entry it removes. The folder is made before the files,
// so that the removal, which takes the entries as the folder lists them (on tmpfs the newest
// first), comes to it last, after the swap.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

using testsupport::RaceEvent;
using testsupport::Racer;

constexpr int kRuns = 20;

class SetAsideRaceTest : public OtherAccountTest {};

TEST_F(SetAsideRaceTest, AProfileRemovedAfterItsCopyNeverEmptiesWhatALinkLeadsTo) {
    // The library on a file system of its own, Deleted on another.
    const fs::path volume = root / "volume";
    if (!LibraryOnAVolumeOfItsOwn("32m") || !MountTmpfs(volume, "size=32m,mode=0777"))
        GTEST_SKIP() << "file systems of their own need root and tmpfs mounts";
    // Enough files that the removal is still at them when the other account acts.
    std::map<std::string, std::string> files = ManySmallFiles();
    for (int i = 0; i < 600; ++i) files["b" + std::to_string(i) + ".fcset"] = "set";

    struct Case {
        const char* what;
        bool link;  // Deleted is a link to the other file system (else the file system itself)
    };
    const Case cases[] = {
        {"Deleted is a link to another file system", true},
        {"Deleted is another file system", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path drop = volume / "drop";  // where the other account's link leads
        if (c.link) {
            AsOther([&] { return ::mkdir(drop.c_str(), 0777) == 0; }, "make a folder");
            ReplaceByLink(deleted, drop);
        } else {
            ASSERT_TRUE(MountTmpfs(deleted, "size=32m,mode=0777"));
        }
        const fs::path setAsideIn = c.link ? drop : deleted;

        RaceTally tally;
        int swaps = 0;
        for (int run = 0; run < kRuns; ++run) {
            OthersProfile("Gone", {{"sub/inner.fcset", "inner"}});
            OthersProfile("Gone", files);
            const auto before = TreeOrNone(profiles / "Gone");
            Window().PopulateData();
            Racer racer;
            racer.Watch(profiles / "Gone")
                .On(testsupport::AnyEntry(IN_DELETE),
                    testsupport::Once(testsupport::SwapForLink(sentinels.Ssh(), "sub")));
            std::string why;
            ASSERT_TRUE(racer.Start(&why)) << why;
            Delete("Gone");
            swaps += racer.Stop() > 0;

            std::vector<std::string> problems = sentinels.Changes();
            for (const std::string& leak : sentinels.LeaksBelow(library)) problems.push_back(leak);
            for (const std::string& leak : sentinels.LeaksBelow(volume)) problems.push_back(leak);
            const std::vector<std::string> alerts = Alerts();
            if (c.link) {
                // Never followed: the command stops before it touches anything.
                const std::vector<std::string> expected = {
                    std::string(kDeletedNotFound) + " / " + Report("MainWindow.DeleteProfile"),
                    std::string(kNotDeleted) + " / " + kSelectedValidHint};
                if (alerts.size() != 1 || !IsOneOf(alerts[0], expected))
                    problems.push_back("did not say that the Deleted folder could not be used");
                if (!IsRealFolder(profiles / "Gone") || TreeOrNone(profiles / "Gone") != before)
                    problems.push_back("the profile was changed");
                std::error_code ec;
                if (!fs::is_empty(drop, ec))
                    problems.push_back("something was written where the link leads");
            } else if (alerts.empty()) {
                if (fs::exists(fs::symlink_status(profiles / "Gone")))
                    problems.push_back("says it deleted the profile, but it is still there");
                const fs::path copy =
                    deleted / (std::string("DeletedUserProfile") + kStamp) / "Gone";
                if (!IsRealFolder(copy) || TreeOrNone(copy) != before)
                    problems.push_back(
                        "says it deleted the profile, but no complete copy is "
                        "set aside");
            } else if (!Said(kNotDeleted) && !Said(kIncomplete)) {
                problems.push_back("said: " + alerts[0]);
            }
            if (c.link && !IsLink(deleted))
                problems.push_back("the other account's link in place of Deleted was replaced");
            tally.Run(problems);

            dialogs.Clear();
            sentinels.Restore();
            ClearProfiles({"Alpha"});
            Empty(setAsideIn);
        }
        EXPECT_TRUE(tally.Clean());
        // With Deleted a link, the command stops before it removes anything: nothing to race.
        if (c.link) {
            UndoReplaceByLink(deleted);
        } else {
            EXPECT_GE(swaps, kRuns / 2) << "the other account swapped the folder in " << swaps
                                        << " of " << kRuns << " runs";
        }
    }
}

}  // namespace
}  // namespace sharedlibrarytest
