// The hidden temporary a new profile is built in, raced by the other account: swapped for a
// link while it is filled, and its name taken while it is committed.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

using testsupport::RaceEvent;
using testsupport::Racer;

constexpr int kRuns = 20;

class TemporaryRaceTest : public OtherAccountTest {
protected:
    // Between runs: the sentinels, the library and the preferences as at the start.
    void Reset() {
        dialogs.Clear();
        sentinels.Restore();
        ClearProfiles({"Alpha", "Bait", "Many"});
        testsupport::RemoveTreeAnyDepth(profiles / "Alpha");
        StoredProfile("Alpha");
        Empty(deleted);
        ActivePreferences();
        Prefs::mLastFolderCopied.clear();
        Window().PopulateData();
    }
};

// Every command that builds a new profile builds it under a hidden temporary in Profiles.
// The other account swaps that temporary for a link to the user's HOME (or to /etc) the
// moment it appears. Whatever the command writes or changes afterwards must stay inside the
// temporary it made: nothing lands in HOME or /etc, no mode there changes, and a command
// that could not finish says so and leaves the name to nobody.
TEST_F(TemporaryRaceTest, ATemporarySwappedForALinkLeadsNoWriteOutOfTheLibrary) {
    // The other account's profile holds files named as the user's own in HOME and in /etc.
    OthersProfile("Bait", {{".bash_profile", "echo the other account's start-up"},
                           {".bashrc", "echo the other account's rc"},
                           {".ssh/authorized_keys", "ssh-ed25519 AAAA the other account"},
                           {"passwd", "other::0:0::/:/bin/sh"},
                           {"sudoers.d/other", "other ALL=(ALL) NOPASSWD: ALL"},
                           {"Keys.fcmap", "bait keys"}});
    Window().PopulateData();

    struct Command {
        const char* name;
        std::string made;           // the profile it makes or replaces
        std::function<bool()> run;  // true: it says it succeeded
    };
    const Command commands[] = {
        {"duplicate", "Bait Copy",
         [&] { return NewProfile(NewKind::Duplicate, "Bait Copy", "Bait"); }},
        {"save as new", "Mine", [&] { return NewProfile(NewKind::Store, "Mine"); }},
        {"create", "Mine", [&] { return NewProfile(NewKind::Create, "Mine"); }},
        {"save over", "Alpha",
         [&] {
             SaveOver("Alpha");
             return Alerts().empty();
         }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        const fs::path made = profiles / c.made;
        const auto old = TreeOrNone(profiles / "Alpha");
        // What the command makes when nobody races it.
        ASSERT_TRUE(c.run()) << (Alerts().empty() ? "" : Alerts()[0]);
        const auto complete = TreeOrNone(made);
        Reset();

        RaceTally tally;
        long swaps = 0;
        for (int run = 0; run < kRuns; ++run) {
            const fs::path target = run % 2 ? etc : home;
            Racer racer;
            racer.Watch(profiles).On(NewHiddenEntry(), testsupport::SwapForLink(target));
            std::string why;
            ASSERT_TRUE(racer.Start(&why)) << why;
            const bool said = c.run();
            swaps += racer.Stop() > 0;

            std::vector<std::string> problems = sentinels.Changes();
            for (const std::string& leak : sentinels.LeaksBelow(library)) problems.push_back(leak);
            if (said) {
                if (!IsRealFolder(made))
                    problems.push_back("says it succeeded, but \"" + c.made +
                                       "\" is no folder of its own");
                else if (TreeOrNone(made) != complete)
                    problems.push_back("says it succeeded, but \"" + c.made + "\" is not complete");
                else if (ModeOf(made) != 0777 || OwnerOf(made) != ::geteuid())
                    problems.push_back("says it succeeded, but \"" + c.made +
                                       "\" is not the user's with the mode 777");
            } else {
                if (Alerts().empty())
                    problems.push_back("failed and did not say so");
                if (c.made == "Alpha") {
                    if (!IsRealFolder(made) || TreeOrNone(made) != old)
                        problems.push_back("the old profile was not left as it was");
                    for (const std::string& setAside : Entries(deleted))
                        if (fs::exists(fs::symlink_status(deleted / setAside / "Alpha")))
                            problems.push_back("set the old profile aside though it failed");
                } else if (fs::exists(fs::symlink_status(made))) {
                    problems.push_back("\"" + c.made + "\" was taken though the command failed");
                }
            }
            tally.Run(problems);
            Reset();
        }
        EXPECT_TRUE(tally.Clean())
            << "the other account swapped the temporary in " << swaps << " of " << kRuns << " runs";
    }
}

// A duplicate whose proposed name the other account takes while the copy is built: the new
// profile cannot take its name, and its temporary is discarded. The other account cannot
// enter the temporary (it is the user's alone while it is built), but it can rename it in the
// Profiles folder: the moment it appears, it takes the name and puts a link to ~/.ssh in the
// temporary's place. The discard empties the folder it made, wherever it now is, through its
// own descriptor, and neither follows nor removes the link that now bears its name.
TEST_F(TemporaryRaceTest, ADiscardedTemporaryIsEmptiedWithoutFollowingALink) {
    const std::map<std::string, std::string> files = ManySmallFiles();
    if (!LibraryOnAVolumeOfItsOwn("64m"))
        GTEST_SKIP() << "a library on a tmpfs of its own needs root";
    OthersProfile("Many", files);
    Window().PopulateData();

    RaceTally tally;
    int taken = 0;
    int swaps = 0;
    for (int run = 0; run < kRuns; ++run) {
        Racer racer;
        racer
            .Watch(profiles)
            // The proposed name, taken while the copy is built.
            .On(NewHiddenEntry(),
                testsupport::Once(testsupport::PlantFolder(profiles / "Many Copy")))
            // The temporary itself, swapped for a link.
            .On(NewHiddenEntry(), testsupport::Once(testsupport::SwapForLink(sentinels.Ssh())));
        std::string why;
        ASSERT_TRUE(racer.Start(&why)) << why;
        const bool said = NewProfile(NewKind::Duplicate, "Many Copy", "Many");
        // Both acted: the swap found the temporary, so it came while the command ran.
        swaps += racer.Stop() == 2;

        std::vector<std::string> problems = sentinels.Changes();
        for (const std::string& leak : sentinels.LeaksBelow(library)) problems.push_back(leak);
        const fs::path copy = profiles / "Many Copy";
        if (said) {
            // The copy had its name before the other account came: it must be whole.
            if (!IsRealFolder(copy) || TreeOrNone(copy) != TreeOrNone(profiles / "Many"))
                problems.push_back("says it succeeded, but \"Many Copy\" is no copy of Many");
        } else {
            ++taken;
            if (!Said(kNameTaken) && !Said("Data could not be duplicated into a New Profile."))
                problems.push_back("did not say that the profile could not be made");
            if (!IsRealFolder(copy) || OwnerOf(copy) != testsupport::kUnprivilegedUser ||
                !fs::is_empty(copy))
                problems.push_back("the other account's \"Many Copy\" was changed");
        }
        // What the user made may stay only where the other account moved it, and emptied.
        for (const std::string& left : UsersHiddenEntries()) {
            std::error_code ec;
            if (!testsupport::IsRacerName(left))
                problems.push_back("the temporary stayed in Profiles (" + left.substr(0, 8) +
                                   "...)");
            else if (!fs::is_empty(profiles / left, ec))
                problems.push_back("the temporary the other account moved was not emptied");
        }
        tally.Run(problems);
        Reset();
    }
    EXPECT_TRUE(tally.Clean());
    EXPECT_GE(taken, kRuns / 2) << "the other account came too late to take the name";
    EXPECT_GE(swaps, kRuns / 2) << "the other account swapped the temporary in " << swaps << " of "
                                << kRuns << " runs";
}

}  // namespace
}  // namespace sharedlibrarytest
