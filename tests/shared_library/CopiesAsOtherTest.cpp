// What the other account's profile can make the user's copies carry: its set-ID programs, and
// links that climb out of the profile through a chain of links that each stay inside.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileOps.h"
#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

class CopiesAsOtherTest : public OtherAccountTest {
protected:
    void TearDown() override {
        FileOps::TestSeams() = {};
        OtherAccountTest::TearDown();
    }

    // Every item below `folder` with a set-user-ID or set-group-ID bit (links not followed),
    // but those below `except`.
    static std::vector<std::string> SetIdItems(const fs::path& folder, const fs::path& except) {
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
            if (it->path() == except) {
                it.disable_recursion_pending();
                continue;
            }
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && (st.st_mode & 06000))
                found.push_back(it->path().string());
        }
        return found;
    }

    // The other account's profile "Bait" holds a set-ID program of its own; the user loads
    // it, saves as new, saves over, and loads it again (which sets the first load aside).
    // No copy anywhere carries the bits, and what the load put into the user's preferences has
    // the user's ordinary mode.
    void LoadSaveAndSetAside() {
        OthersProfile("Bait", {{"Button Bars/run.fcbtb", "#!/bin/sh\necho owned >> ~/.bashrc\n"},
                               {"com.apple.FinalCutPro.plist", "bait plist"}});
        AsOther(
            [&] { return ::chmod((profiles / "Bait/Button Bars/run.fcbtb").c_str(), 06755) == 0; },
            "make its program set-ID");
        Window().PopulateData();
        Load("Bait");
        EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
        struct stat st {};
        ASSERT_EQ(::lstat((userData / "Button Bars/run.fcbtb").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~FileOps::CreationMask());
        EXPECT_TRUE(NewProfile(NewKind::Store, "Mine"));
        SaveOver("Alpha");
        Load("Bait");
        EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
        EXPECT_EQ(SetIdItems(preferences, {}), std::vector<std::string>{});
        EXPECT_EQ(SetIdItems(library, profiles / "Bait"), std::vector<std::string>{});
        // The copies are there to be looked at: saved twice, set aside once.
        EXPECT_TRUE(fs::exists(profiles / "Mine/Button Bars/run.fcbtb"));
        EXPECT_TRUE(fs::exists(profiles / "Alpha/Button Bars/run.fcbtb"));
        int setAside = 0;
        for (const auto& e : fs::directory_iterator(deleted))
            setAside += fs::exists(e.path() / "Button Bars/run.fcbtb");
        EXPECT_EQ(setAside, 1);
        EXPECT_TRUE(sentinels.Check());
    }
};

TEST_F(CopiesAsOtherTest, NoCopyCarriesTheOtherAccountsSetIdBits) {
    LoadSaveAndSetAside();
}

// The same with the library on a volume of its own: saving and setting aside copy between
// volumes.
TEST_F(CopiesAsOtherTest, NoCopyBetweenVolumesCarriesTheOtherAccountsSetIdBits) {
    if (!LibraryOnAVolumeOfItsOwn("64m"))
        GTEST_SKIP() << "needs root (a tmpfs)";
    LoadSaveAndSetAside();
}

// The chain: "Button Bars/L -> ." stays inside, and the plist's link climbs through
// "L/L" and then out with "..": by its text it never leaves the profile, where it resolves it
// reaches the user's private key once loaded beside Final Cut Pro's user data. The load leaves
// both out and says so; the user's next save as new, save over and create hold nothing of the
// key; nothing outside the library changes.
TEST_F(CopiesAsOtherTest, ALinkChainNeverCarriesThePrivateKey) {
    const std::string climb = sentinels.Key().lexically_relative(userData / "Button Bars").string();
    ASSERT_EQ(plist.parent_path() / "Final Cut Pro User Data", userData);
    OthersProfile(
        "Bait", {{"Button Bars/one.fcbtb", "one"}},
        {{"Button Bars/L", "."},
         {"com.apple.FinalCutPro.plist", "Final Cut Pro User Data/Button Bars/L/L/" + climb}});
    Window().PopulateData();
    Load("Bait");
    EXPECT_TRUE(Said(kIncomplete));
    EXPECT_FALSE(fs::exists(fs::symlink_status(plist)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(userData / "Button Bars/L")));
    EXPECT_EQ(ReadFile(userData / "Button Bars/one.fcbtb"), "one");
    EXPECT_TRUE(sentinels.NoneBelow(preferences));

    dialogs.Clear();
    EXPECT_TRUE(NewProfile(NewKind::Store, "Saved"));
    SaveOver("Alpha");
    EXPECT_TRUE(NewProfile(NewKind::Create, "Created"));
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    EXPECT_TRUE(sentinels.NoneBelow(library));
    EXPECT_TRUE(sentinels.NoneBelow(preferences));
    EXPECT_TRUE(sentinels.Check());
}

// Where another account can write into the user data folder (a folder made open to all), a
// link it plants there is never followed by a save as new, a save over or a create: it is left
// out, and the command says it could not complete. (The link leads to a folder of the user's
// of a name the commands carry.)
TEST_F(CopiesAsOtherTest, ALinkPlantedInAnOpenUserDataFolderIsNeverFollowed) {
    const fs::path kept = root / "private/Custom Settings";
    WriteFile(kept / "mine.fcset", "private settings");
    ::chmod(kept.parent_path().c_str(), 0700);
    ActivePreferences();
    ::chmod(userData.c_str(), 0777);
    AsOther([&] { return ::symlink(kept.c_str(), (userData / "Custom Settings").c_str()) == 0; },
            "plant a link in the user data folder");
    Window().PopulateData();
    EXPECT_FALSE(NewProfile(NewKind::Store, "Saved"));
    EXPECT_FALSE(fs::exists(profiles / "Saved"));
    dialogs.Clear();
    SaveOver("Alpha");
    EXPECT_TRUE(Said(kNotSavedIntoSelected));
    dialogs.Clear();
    EXPECT_FALSE(NewProfile(NewKind::Create, "Created"));
    EXPECT_FALSE(fs::exists(profiles / "Created"));
    for (const std::string& item : Tree(library))
        EXPECT_EQ(item.find("private settings"), std::string::npos) << item;
    EXPECT_TRUE(sentinels.Check());
}

// The user's own link in the user's own folder is followed: a save as new and a create carry
// what it leads to.
TEST_F(CopiesAsOtherTest, TheUsersOwnLinkInTheUsersOwnFolderIsFollowed) {
    const fs::path kept = root / "private/Custom Settings";
    WriteFile(kept / "mine.fcset", "my settings");
    ActivePreferences();
    ::chmod(userData.c_str(), 0755);
    fs::create_directory_symlink(kept, userData / "Custom Settings");
    Window().PopulateData();
    EXPECT_TRUE(NewProfile(NewKind::Store, "Saved"));
    EXPECT_TRUE(NewProfile(NewKind::Create, "Created"));
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    for (const char* profile : {"Saved", "Created"})
        EXPECT_EQ(ReadFile(profiles / profile / "Custom Settings/mine.fcset"), "my settings")
            << profile;
}

// A duplicate builds the whole profile in one temporary: the only rename is the one that gives
// it its name.
TEST_F(CopiesAsOtherTest, ADuplicateIsBuiltInOneTemporary) {
    OthersProfile("Many", {{"Button Bars/a.fcbtb", "a"},
                           {"Window Layouts/b.fcwnl", "b"},
                           {"Custom Settings/c.fcset", "c"},
                           {"Keys.fcmap", "keys"}});
    Window().PopulateData();
    std::vector<std::string> renamed;
    FileOps::TestSeams().renaming = [&](int, const std::string& from, int, const std::string& to) {
        renamed.push_back(from + " -> " + to);
    };
    EXPECT_TRUE(NewProfile(NewKind::Duplicate, "Many Copy", "Many"));
    FileOps::TestSeams() = {};
    ASSERT_EQ(renamed.size(), 1u) << renamed[0];
    EXPECT_TRUE(renamed[0].ends_with(" -> Many Copy"));
    EXPECT_EQ(TreeOrNone(profiles / "Many Copy"), TreeOrNone(profiles / "Many"));
}

}  // namespace
}  // namespace sharedlibrarytest
