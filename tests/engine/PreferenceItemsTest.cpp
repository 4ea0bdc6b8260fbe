/*
 * Tests AreActivePrefsTrashed, which inspects the user data folder and the plist in the
 * preferences folder. It returns whether the active settings count as trashed, and sets
 * Globals::mAnythingInFCPWorthStoring. A table covers the effect of the folder's contents.
 * Separate tests cover a missing user data folder, a missing preferences folder, a folder that
 * cannot be created (the only case that shows a dialog) and dangling links. The exclude-name
 * matchers are checked by a table. A traced run counts the directory reads the call makes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Child.h"
#include "Locations.h"
#include "PreferenceItems.h"
#include "Sandbox.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;

class TrashedTest : public testsupport::SandboxTest {
protected:
    fs::path UserData() const { return preferences / "Final Cut Pro User Data"; }
};

TEST_F(TrashedTest, TableOfFolderContents) {
    const struct {
        // A trailing '/' makes the entry a folder; any other entry is written as an empty file.
        std::vector<std::string> entries;  // a trailing '/' makes a folder
        bool plist;
        bool trashed;
        bool worth;
    } cases[] = {
        {{}, false, true, false},
        {{}, true, false, true},
        {{"Layout.fcpch"}, false, false, false},
        {{"cache.FCMCH"}, true, false, true},
        {{"Settings.fcset"}, false, false, true},
        {{"fcset"}, false, false, true},
        {{"Main.FCWNL"}, false, false, true},
        {{"odd.fcset/"}, false, false, true},
        {{"Window Layouts"}, false, false, true},
        {{"Button Bars/"}, false, false, true},
        {{"Button Bars old/"}, false, true, false},
        {{"notes.txt", "Thumbs/"}, false, true, false},
        {{"notes.txt", "Keyboard Layouts/", "x.fcmch"}, false, false, true},
    };
    for (const auto& c : cases) {
        // Both the folder and the plist are removed so that each case starts from nothing left by
        // the one before.
        fs::remove_all(UserData());
        fs::remove(preferences / "com.apple.FinalCutPro.plist");
        fs::create_directories(UserData());
        std::string label;
        for (const auto& e : c.entries) {
            label += e + " ";
            if (e.back() == '/') {
                fs::create_directories(UserData() / e);
            } else {
                WriteFile(UserData() / e);
            }
        }
        if (c.plist)
            WriteFile(preferences / "com.apple.FinalCutPro.plist");
        // The flag is set to the opposite of the expected value, so the check after the call
        // proves the call wrote it.
        Globals::mAnythingInFCPWorthStoring = !c.worth;
        EXPECT_EQ(Globals::AreActivePrefsTrashed(), c.trashed) << label << c.plist;
        EXPECT_EQ(Globals::mAnythingInFCPWorthStoring, c.worth) << label << c.plist;
    }
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// When the user data folder has to be made, the call reports trashed even though the plist exists,
// and it leaves the worth flag as it was.
TEST_F(TrashedTest, MissingUserDataFolderIsCreatedAndTheWorthFlagKept) {
    Globals::mAnythingInFCPWorthStoring = true;
    WriteFile(preferences / "com.apple.FinalCutPro.plist");
    EXPECT_TRUE(Globals::AreActivePrefsTrashed());
    // The user's own folder, made as any folder the user makes.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(UserData()), int(0777 & ~mask));
    EXPECT_TRUE(Globals::mAnythingInFCPWorthStoring);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// A missing preferences folder counts as trashed. Nothing is created and the worth flag is not
// touched.
TEST_F(TrashedTest, NoPreferencesFolderCountsAsTrashedAndCreatesNothing) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, root / "missing");
    Globals::mAnythingInFCPWorthStoring = true;
    EXPECT_TRUE(Globals::AreActivePrefsTrashed());
    EXPECT_FALSE(fs::exists(root / "missing"));
    EXPECT_TRUE(Globals::mAnythingInFCPWorthStoring);
}

TEST_F(TrashedTest, UserDataFolderThatCannotBeCreatedIsReported) {
    if (!MakeReadOnly(preferences))
        GTEST_SKIP() << "cannot make a read-only folder here";
    // The only failure that reports anything is a user data folder that cannot be created; it
    // gives a caution dialog ending in the report text with the function's name.
    EXPECT_TRUE(Globals::AreActivePrefsTrashed());
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    const MessageDialog& d = dialogs.Dialogs()[0].dialog;
    EXPECT_EQ(d.icon, MessageDialog::kIconCaution);
    EXPECT_EQ(d.message, "The 'FCP User Data Folder' didn't exist, and could not be created.");
    EXPECT_EQ(d.explanation,
              "If this occurs again, and you think it shouldn't, please report this to Harrowby "
              "Support (along with the precise circumstances) as:  Globals.AreActivePrefsTrashed "
              "Error.");
}

// A dangling link counts by its own name: "notes" is not recognized and leaves the settings
// trashed, while "Button Bars" is recognized even though its target is gone.
TEST_F(TrashedTest, AnEntryWhoseLinkTargetIsGoneCountsByItsOwnName) {
    // A link in the user data folder to a volume that is not mounted is a normal state.
    fs::create_directories(UserData());
    fs::create_symlink(root / "gone", UserData() / "notes");
    EXPECT_TRUE(Globals::AreActivePrefsTrashed());
    EXPECT_FALSE(Globals::mAnythingInFCPWorthStoring);
    fs::create_symlink(root / "gone", UserData() / "Button Bars");
    EXPECT_FALSE(Globals::AreActivePrefsTrashed());
    EXPECT_TRUE(Globals::mAnythingInFCPWorthStoring);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// By the cases, the matching ignores case. A name with ".fcmch" matches when at most one character
// follows it and fails with two. Names containing "fcpch" or the plist name match, while ".fcset"
// names and the empty name do not.
TEST(ExcludeMatch, FileNames) {
    const struct {
        const char* name;
        bool excluded;
    } cases[] = {
        {"render.fcmch", true},
        {"render.fcmchX", true},
        {"render.fcmchXY", false},
        {"com.apple.FinalCutPro.plist", true},
        {"old com.apple.finalcutpro.plist.bak", true},
        {"Settings.fcset", false},
        {"FCPCH", true},
        {"a.fcpch", true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Globals::IsExcludeFileMatch(c.name), c.excluded) << c.name;
    EXPECT_FALSE(Globals::IsExcludeFolderMatch("Button Bars"));
    EXPECT_FALSE(Globals::IsExcludeFolderMatch("x.fcmch"));
}

// 3000 entries are written so that listing the folder once per entry would take thousands of
// reads. The child run, under the tracer, only calls the function, while the parent counts its
// getdents64 lines that mention the folder.
TEST_F(TrashedTest, ListsTheFolderOncePerTest) {
    fs::create_directories(UserData());
    for (int i = 0; i < 3000; ++i) WriteFile(UserData() / ("entry " + std::to_string(i) + ".txt"));
    if (testsupport::InTracedRun()) {
        Globals::AreActivePrefsTrashed();
        return;
    }
    std::string skip;
    const auto lines = testsupport::TraceThisTest("getdents64", skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // The traced run reads its user data folder in a few reads of 32 KB for the test and for
    // the sandbox's removal: far fewer than one listing per entry would take.
    const long reads = testsupport::CountLinesWith(lines, "/Final Cut Pro User Data>");
    // A count above zero shows the trace caught the folder at all; a count below 40 shows a few
    // batched listings rather than one per entry.
    EXPECT_GT(reads, 0);
    EXPECT_LT(reads, 40);
}
