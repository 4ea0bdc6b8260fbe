// Links that the other account puts inside a profile: to the user's private key, to ~/.ssh,
// to this process's environment. Nothing in the library is read through a link.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

using testsupport::RaceEvent;
using testsupport::Racer;

class LinksInProfilesTest : public OtherAccountTest {};

// A duplicate copies each link inside a profile as the link itself, whatever it leads to.
TEST_F(LinksInProfilesTest, ADuplicateCopiesLinksAsLinks) {
    OthersProfile("Bait", {{"Keys.fcmap", "bait keys"}, {"inner/one.fcset", "one"}},
                  {{"key.fcset", sentinels.Key().string()},
                   {"ssh", sentinels.Ssh().string()},
                   {"Button Bars", sentinels.Ssh().string()},
                   {"environ", "/proc/self/environ"},
                   {"inner/shadow", (etc / "shadow").string()},
                   {"inner/up.fcset", "../Keys.fcmap"}});
    Window().PopulateData();
    EXPECT_TRUE(NewProfile(NewKind::Duplicate, "Bait Copy", "Bait"));
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    EXPECT_TRUE(sentinels.Check());
    EXPECT_TRUE(sentinels.NoneBelow(library));
    ASSERT_TRUE(IsRealFolder(profiles / "Bait Copy"));
    EXPECT_EQ(TreeOrNone(profiles / "Bait Copy"), TreeOrNone(profiles / "Bait"));
}

// A load leaves out every link in the profile that leads out of it (absolute, or relative
// and climbing above the profile), at any depth, says that the result may be incomplete,
// and does not record the profile as loaded; in place of a relative link that stays inside
// the profile the file it reaches there is carried. The user's next save then holds nothing
// of the user's private files.
TEST_F(LinksInProfilesTest, ALoadLeavesOutLinksThatLeadOutOfTheProfile) {
    const fs::path bait = profiles / "Bait";
    OthersProfile("Bait",
                  {{"com.apple.FinalCutPro.plist", "bait plist"},
                   {"Edit.fcwnl", "bait layout"},
                   {"Window Layouts/Inside.fcwnl", "inside"}},
                  {{"Keys.fcmap", sentinels.Key().string()},
                   {"Up.fcset", sentinels.Key().lexically_relative(bait).string()},
                   {"Button Bars", sentinels.Ssh().string()},
                   {"Window Layouts/Shadow.fcwnl", (etc / "shadow").string()},
                   {"Same.fcset", "Edit.fcwnl"}});
    Prefs::mLastFolderCopied = "Alpha";
    Prefs::mLastFolderCopiedWasStored = true;
    Prefs::SavePrefsFile();
    const std::string settings = Settings();
    Window().PopulateData();

    Load("Bait");
    const std::vector<std::string> alerts = Alerts();
    EXPECT_FALSE(alerts.empty());
    for (const std::string& alert : alerts)
        EXPECT_EQ(alert, std::string(kIncomplete) + " / " + kCopyOrMoveFailed);
    for (const char* leftOut :
         {"Keys.fcmap", "Up.fcset", "Button Bars", "Window Layouts/Shadow.fcwnl"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(userData / leftOut))) << leftOut;
    EXPECT_EQ(ReadFile(userData / "Edit.fcwnl"), "bait layout");
    EXPECT_EQ(ReadFile(userData / "Window Layouts/Inside.fcwnl"), "inside");
    EXPECT_FALSE(IsLink(userData / "Same.fcset"));
    EXPECT_EQ(ReadFile(userData / "Same.fcset"), "bait layout");
    EXPECT_EQ(ReadFile(plist), "bait plist");
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
    EXPECT_TRUE(sentinels.NoneBelow(preferences));

    dialogs.Clear();
    EXPECT_TRUE(NewProfile(NewKind::Store, "Mine"));
    EXPECT_TRUE(sentinels.NoneBelow(library));
    EXPECT_TRUE(sentinels.Check());
}

// The other account flips a file of its profile with a link to the user's private key in a
// tight loop while the user loads the profile, 200 times: the load copies the file or leaves
// the link out, and never copies what the link leads to.
TEST_F(LinksInProfilesTest, AFileFlippedWithALinkIsNeverLoadedThroughTheLink) {
    const fs::path bait = profiles / "Bait";
    OthersProfile("Bait",
                  {{"com.apple.FinalCutPro.plist", "bait plist"}, {"Keys.fcmap", "bait keys"}},
                  {{".flip", sentinels.Key().string()}});
    Window().PopulateData();
    // Final Cut Pro's preferences trashed: a load sets nothing aside.
    Empty(userData);
    ::unlink(plist.c_str());

    Racer racer;
    racer.Loop([file = bait / "Keys.fcmap", link = bait / ".flip"](const RaceEvent&) {
        return ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    });
    std::string why;
    ASSERT_TRUE(racer.Start(&why)) << why;
    RaceTally tally;
    const std::string key = sentinels.KeyBytes();
    for (int run = 0; run < 200; ++run) {
        Load("Bait");
        std::vector<std::string> problems;
        const fs::path loaded = userData / "Keys.fcmap";
        if (IsLink(loaded) && LinkTarget(loaded).is_absolute())
            problems.push_back("the load carried the link to the private key");
        else if (!IsLink(loaded) && fs::exists(loaded) && ReadFile(loaded) == key)
            problems.push_back("the load copied the private key into the Preferences");
        tally.Run(problems);
        dialogs.Clear();
        Empty(userData);
        ::unlink(plist.c_str());
    }
    EXPECT_GT(racer.Stop(), 0);
    EXPECT_TRUE(tally.Clean());
    EXPECT_TRUE(sentinels.Check());
    EXPECT_TRUE(sentinels.NoneBelow(library));
}

}  // namespace
}  // namespace sharedlibrarytest
