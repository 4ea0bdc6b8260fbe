#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LibraryCheck.h"
#include "Locations.h"
#include "Prefs.h"
#include "PrefsSheet.h"
#include "Sandbox.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;

namespace {

class LibraryCheckTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        Globals::SetPrefsSheetHook(
            [this](const std::string& notice) { notices.push_back(notice); });
    }
    void TearDown() override {
        Globals::SetPrefsSheetHook({});
        SandboxTest::TearDown();
    }

    // A library recorded in the settings, in its own parent folder.
    fs::path RecordLibrary(const fs::path& parent) {
        fs::create_directories(parent);
        Prefs::mLocationLibraryParent = FolderItem(parent);
        const FolderItem library = Globals::GetFolderLibrary(Prefs::mLocationLibraryParent);
        EXPECT_TRUE(Globals::IsPresent(library));
        Prefs::mLocationLibraryParent = {};
        return library.NativePath();
    }

    fs::path DefaultLibrary() const { return shared / Globals::kLibraryName; }

    std::vector<std::string> notices;  // what the sheet was asked to show
};

TEST_F(LibraryCheckTest, PresentLibraryOnlySetsTheParent) {
    const fs::path library = RecordLibrary(root / "Volume");
    for (int i = 0; i < 2; ++i) {
        Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
        EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), library);
        EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), root / "Volume");
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(fs::exists(DefaultLibrary()));
}

TEST_F(LibraryCheckTest, VanishedLibraryTurnsToTheDefaultWithTheNotice) {
    const fs::path library = RecordLibrary(root / "Volume");
    fs::remove_all(library);
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();

    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), DefaultLibrary());
    EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), shared);
    EXPECT_EQ(Entries(DefaultLibrary()),
              (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "Library Location can no longer be found (it was moved, deleted, or dismounted). \n"
              "Please Customize to a different location if desired (or press ESCape or OK to "
              "accept default):");
    // The settings file is not written by the check.
    EXPECT_FALSE(fs::exists(preferences / Prefs::kPrefsFileName));
    // The vanished library is not made again.
    EXPECT_FALSE(fs::exists(library));
}

TEST_F(LibraryCheckTest, FileOfTheLibrarysNameIsNoLibrary) {
    const fs::path library = RecordLibrary(root / "Volume");
    fs::remove_all(library);
    WriteFile(library);
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), DefaultLibrary());
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(LibraryCheckTest, LibraryOnAnUnmountedVolumeCountsAsVanished) {
    const fs::path volume = root / "Volume";
    if (!MountTmpfs(volume, "size=2m"))
        GTEST_SKIP() << "mounting a volume needs root";
    const fs::path library = RecordLibrary(volume);
    ASSERT_EQ(::umount(volume.c_str()), 0);
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), DefaultLibrary());
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(fs::exists(library));
}

// The default cannot be made either: the vanished library stays recorded, its parent is taken
// from it and the notice still shows, so that the user can choose another place.
TEST_F(LibraryCheckTest, NoDefaultKeepsTheVanishedLibrary) {
    const fs::path library = RecordLibrary(root / "Volume");
    fs::remove_all(library);
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "missing");
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, std::filesystem::path());
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), library);
    EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), root / "Volume");
    EXPECT_EQ(notices.size(), 1u);
}

// A fresh account whose default place cannot be made: nothing recorded, nothing to take the
// parent from. The check leaves the parent unset instead of failing and still shows the sheet.
TEST_F(LibraryCheckTest, NothingRecordedAndNoDefaultLeavesTheParentUnset) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "missing");
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, std::filesystem::path());
    EXPECT_NO_THROW(Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser());
    EXPECT_TRUE(Prefs::mLocationLibrary.IsNil());
    EXPECT_TRUE(Prefs::mLocationLibraryParent.IsNil());
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace

namespace {

// The check at a start completes what commands killed before left closed in the Deleted
// folder: the temporaries they recorded inside go, nothing else, and the folder gets 777. A
// folder still in use (its lock held) is left alone.
TEST_F(LibraryCheckTest, AtAStartSetAsideFoldersLeftClosedAreCompleted) {
    const fs::path library = RecordLibrary(root / "parent");
    const fs::path killed = library / "Deleted/OverwrittenFCPPrefs 2008-11-23 13-00-00";
    const fs::path inUse = library / "Deleted/OverwrittenFCPPrefs 2008-11-23 13-00-01";
    WriteFile(killed / "com.apple.FinalCutPro.plist", "set aside");
    WriteFile(killed / ".hv-partial-0123456789ab/made by hand", "kept");
    fs::path recorded;
    {
        const FolderItem copy = FolderItem(killed).MakeTemporaryFolder();
        ASSERT_FALSE(copy.IsNil());
        recorded = copy.NativePath();
        WriteFile(recorded / "half", "half a copy");
    }
    fs::create_directories(inUse);
    for (const fs::path& folder : {killed, inUse}) fs::permissions(folder, fs::perms::owner_all);
    FolderItem held = FolderItem(library / "Deleted").Child(inUse.filename());
    ASSERT_TRUE(held.HoldOpen());

    Prefs::mLocationLibrary = FolderItem(library);
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    EXPECT_FALSE(fs::exists(recorded));
    EXPECT_EQ(ReadFile(killed / "com.apple.FinalCutPro.plist"), "set aside");
    EXPECT_EQ(ReadFile(killed / ".hv-partial-0123456789ab/made by hand"), "kept");
    EXPECT_EQ(ModeOf(killed), 0777);
    EXPECT_EQ(ModeOf(inUse), 0700);
}

}  // namespace
