/*
 * Tests for NewProfileFolder, which builds a new profile in a hidden temporary folder inside the
 * Profiles folder and names it only on Commit. Each test makes one over a FolderItem of Profiles,
 * writes into its Folder(), calls Commit with a name, and checks the Result (Done, Taken or
 * Failed) and what Entries lists. A Commit that returns Taken or Failed leaves the temporary in
 * place for another name. Leaving the scope without a Done Commit removes the temporary, while a
 * named folder stays.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NewProfileFolder.h"
#include "Sandbox.h"

namespace fs = std::filesystem;

namespace {

class NewProfileFolderTest : public testsupport::SandboxTest {
protected:
    // The base SetUp runs first. Each test then works in a Profiles folder made below root.
    void SetUp() override {
        SandboxTest::SetUp();
        profiles = root / "Profiles";
        fs::create_directories(profiles);
    }

    fs::path profiles;
};

TEST_F(NewProfileFolderTest, BuiltUnderAHiddenNameAndNamedWhenComplete) {
    NewProfileFolder profile{FolderItem(profiles)};
    ASSERT_TRUE(profile.Created());
    const std::string temporary = profile.Folder().Name();
    // The prefix ".hv-partial-" is 12 bytes, so a 24-byte name has 12 more bytes after it.
    EXPECT_EQ(temporary.rfind(".hv-partial-", 0), 0u);
    EXPECT_EQ(temporary.size(), 24u);
    EXPECT_FALSE(profile.Folder().Visible());
    EXPECT_EQ(ModeOf(profiles / temporary), 0700);
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{temporary});

    WriteFile(profiles / temporary / "Button Bars/bar.fcbtb", "bars");
    EXPECT_EQ(profile.Commit("Studio"), NewProfileFolder::Result::Done);
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Studio"});
    EXPECT_EQ(ModeOf(profiles / "Studio"), 0777);
    EXPECT_EQ(ReadFile(profiles / "Studio/Button Bars/bar.fcbtb"), "bars");
    EXPECT_EQ(profile.Folder().NativePath(), profiles / "Studio");
    profile.Discard();  // nothing to discard once named
    EXPECT_TRUE(fs::exists(profiles / "Studio/Button Bars/bar.fcbtb"));
}

// The profile names a file system allows are up to 255 bytes; the temporary name is short.
TEST_F(NewProfileFolderTest, LongestNameFits) {
    std::string name;
    // 126 two-byte "é" sequences give 252 bytes, and "xyz" brings the name to 255, the longest
    // allowed.
    for (int i = 0; i < 126; ++i) name += "\xc3\xa9";  // é
    name += "xyz";
    ASSERT_EQ(name.size(), 255u);
    NewProfileFolder profile{FolderItem(profiles)};
    EXPECT_EQ(profile.Commit(name), NewProfileFolder::Result::Done);
    EXPECT_TRUE(fs::is_directory(profiles / name));
}

// Whatever appeared under the name while the folder was being built stays as it was.
TEST_F(NewProfileFolderTest, NeverReplacesAnItemThatAppeared) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        void (*check)(const fs::path& at);
    };
    // Each case plants a different kind of item at "Studio" after the temporary exists, so the
    // rename must refuse to replace it.
    const Case cases[] = {
        {"empty folder", [](const fs::path& at) { fs::create_directory(at); },
         [](const fs::path& at) {
             EXPECT_TRUE(fs::is_directory(at));
             EXPECT_TRUE(fs::is_empty(at));
         }},
        {"file", [](const fs::path& at) { WriteFile(at, "theirs"); },
         [](const fs::path& at) { EXPECT_EQ(ReadFile(at), "theirs"); }},
        {"dangling link", [](const fs::path& at) { fs::create_symlink("gone", at); },
         [](const fs::path& at) { EXPECT_EQ(fs::read_symlink(at), "gone"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Profiles is remade for each case, so Entries sees only that case's items.
        fs::remove_all(profiles);
        fs::create_directory(profiles);
        {
            NewProfileFolder profile{FolderItem(profiles)};
            WriteFile(profile.Folder().NativePath() / "mine.fcset", "mine");
            c.make(profiles / "Studio");
            EXPECT_EQ(profile.Commit("Studio"), NewProfileFolder::Result::Taken);
            c.check(profiles / "Studio");
            EXPECT_TRUE(fs::exists(profile.Folder().NativePath() / "mine.fcset"));
            // Another name may be tried with the same folder.
            EXPECT_EQ(profile.Commit("Studio 2"), NewProfileFolder::Result::Done);
        }
        // The temporary itself became "Studio 2", so no hidden entry is left.
        EXPECT_EQ(Entries(profiles), (std::vector<std::string>{"Studio", "Studio 2"}));
        EXPECT_EQ(ReadFile(profiles / "Studio 2/mine.fcset"), "mine");
    }
}

// Without a successful Commit the temporary goes with everything in it; links inside are
// removed as themselves, and nothing outside it is touched, another temporary included.
TEST_F(NewProfileFolderTest, DiscardRemovesOnlyItsOwnTemporary) {
    // This hidden folder stands for another builder's temporary and must survive this one's
    // cleanup.
    const fs::path others = profiles / ".hv-new-0123456789abcdef";
    WriteFile(others / "theirs.fcset", "theirs");
    WriteFile(root / "outside/keep.txt", "keep");
    WriteFile(profiles / "Existing/x.fcset");
    {
        NewProfileFolder profile{FolderItem(profiles)};
        const fs::path temporary = profile.Folder().NativePath();
        WriteFile(temporary / "Button Bars/deep/bar.fcbtb");
        // These links point outside the temporary. Removal must take the links themselves, and
        // keep.txt proves that their targets were not touched.
        fs::create_directory_symlink(root / "outside", temporary / "Button Bars/link");
        fs::create_symlink(root / "outside/keep.txt", temporary / "file-link");
        // "Existing" is taken, so the scope ends without a Done Commit and the temporary is
        // removed.
        EXPECT_EQ(profile.Commit("Existing"), NewProfileFolder::Result::Taken);
    }
    EXPECT_EQ(Entries(profiles),
              (std::vector<std::string>{".hv-new-0123456789abcdef", "Existing"}));
    EXPECT_EQ(ReadFile(others / "theirs.fcset"), "theirs");
    EXPECT_EQ(ReadFile(root / "outside/keep.txt"), "keep");
}

// Another user of a shared library may put a link in place of the temporary: it is not
// followed, neither to open up permissions nor to remove anything.
TEST_F(NewProfileFolderTest, LinkInPlaceOfTheTemporaryIsNotFollowed) {
    const fs::path elsewhere = root / "elsewhere";
    WriteFile(elsewhere / "private.txt", "private");
    // Making this folder 0700 means any following of the link to open permissions would show in
    // ModeOf below.
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
    fs::path temporary;
    {
        NewProfileFolder profile{FolderItem(profiles)};
        temporary = profile.Folder().NativePath();
        // The real temporary is moved away and a link takes its path, so Commit sees a link where
        // its folder was.
        fs::rename(temporary, root / "moved away");
        fs::create_directory_symlink(elsewhere, temporary);
        EXPECT_EQ(profile.Commit("Studio"), NewProfileFolder::Result::Failed);
    }
    EXPECT_EQ(ModeOf(elsewhere), 0700);
    EXPECT_EQ(ReadFile(elsewhere / "private.txt"), "private");
    EXPECT_TRUE(fs::is_symlink(temporary));
    EXPECT_FALSE(fs::exists(profiles / "Studio"));
}

TEST_F(NewProfileFolderTest, RenameRefusedForAnotherReason) {
    {
        NewProfileFolder profile{FolderItem(profiles)};
        // At 256 bytes the name is one byte past the limit, so the rename fails even though
        // nothing holds the name.
        EXPECT_EQ(profile.Commit(std::string(256, 'n')), NewProfileFolder::Result::Failed);
        EXPECT_EQ(Entries(profiles).size(), 1u);  // still the temporary
    }
    EXPECT_TRUE(Entries(profiles).empty());
}

TEST_F(NewProfileFolderTest, NotCreatedInAFolderThatCannotBeWritten) {
    if (!MakeReadOnly(profiles))
        GTEST_SKIP() << "no read-only folder on this machine";
    NewProfileFolder profile{FolderItem(profiles)};
    EXPECT_FALSE(profile.Created());
    // Nothing was created, so Folder is nil, and Commit fails without making any entry.
    EXPECT_TRUE(profile.Folder().IsNil());
    EXPECT_EQ(profile.Commit("Studio"), NewProfileFolder::Result::Failed);
    EXPECT_TRUE(Entries(profiles).empty());
}

}  // namespace
