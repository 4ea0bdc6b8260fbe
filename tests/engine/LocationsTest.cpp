#include <gtest/gtest.h>

#include "Locations.h"
#include "Prefs.h"
#include "Sandbox.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;
using testsupport::SandboxTest;

class LocationsTest : public SandboxTest {};

TEST_F(LocationsTest, FinalCutProLocationsAreNoneWhenMissingAndCreateNothing) {
    EXPECT_TRUE(Globals::GetLocationFCPUserData().IsNil());
    EXPECT_TRUE(Globals::GetPlistFCP().IsNil());
    EXPECT_TRUE(Entries(preferences).empty());

    fs::create_directory(preferences / "Final Cut Pro User Data");
    WriteFile(preferences / "com.apple.FinalCutPro.plist");
    EXPECT_EQ(Globals::GetLocationFCPUserData().NativePath(),
              preferences / "Final Cut Pro User Data");
    EXPECT_EQ(Globals::GetPlistFCP().NativePath(), preferences / "com.apple.FinalCutPro.plist");

    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, root / "no-such-folder");
    EXPECT_TRUE(Globals::GetPlistFCP().IsNil());
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, fs::path());
    EXPECT_TRUE(Globals::GetLocationFCPUserData().IsNil());
}

TEST_F(LocationsTest, LibraryIsCreatedWithItsSubfoldersAndRecorded) {
    FolderItem parent(root / "parent");
    parent.CreateAsFolder();
    const FolderItem library = Globals::GetFolderLibrary(parent);
    ASSERT_FALSE(library.IsNil());
    const fs::path lib = root / "parent/Harrowby Vantrell Library";
    EXPECT_EQ(library.NativePath(), lib);
    for (const fs::path& p : {lib, lib / "Profiles", lib / "Backups", lib / "Deleted"})
        EXPECT_EQ(ModeOf(p), 0777) << p;
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), lib);
    EXPECT_TRUE(Prefs::mLocationLibraryParent.SameObject(parent));
}

// A folder found in place keeps its mode: modes change only on what the program made.
TEST_F(LocationsTest, ExistingLibraryIsReturnedAsItIsWithoutRecording) {
    fs::create_directories(root / "parent/Harrowby Vantrell Library");
    fs::permissions(root / "parent/Harrowby Vantrell Library", fs::perms::owner_all);
    const FolderItem library = Globals::GetFolderLibrary(FolderItem(root / "parent"));
    ASSERT_FALSE(library.IsNil());
    EXPECT_EQ(ModeOf(library.NativePath()), 0700);
    EXPECT_TRUE(Entries(library.NativePath()).empty());  // no Profiles made here
    EXPECT_TRUE(Prefs::mLocationLibrary.IsNil());

    const FolderItem profiles = Globals::GetFolderProfiles(library);
    EXPECT_EQ(profiles.NativePath(), library.NativePath() / "Profiles");
    EXPECT_EQ(ModeOf(profiles.NativePath()), 0777);
}

TEST_F(LocationsTest, SubfolderGettersNeedAPresentLibrary) {
    EXPECT_TRUE(Globals::GetFolderProfiles(FolderItem()).IsNil());
    EXPECT_TRUE(Globals::GetFolderArchive(FolderItem(root / "gone")).IsNil());
    EXPECT_TRUE(Globals::GetFolderDeleted(FolderItem(root / "gone")).IsNil());
    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_TRUE(Globals::GetFolderLibrary(FolderItem(root / "gone")).IsNil());
}

// Only a real folder serves as one of the library's folders; what stands in its place is
// neither taken nor replaced.
TEST_F(LocationsTest, AFileInPlaceOfAFolderIsNoFolder) {
    WriteFile(root / "lib/Backups", "not a folder");
    EXPECT_TRUE(Globals::GetFolderArchive(FolderItem(root / "lib")).IsNil());
    EXPECT_EQ(ReadFile(root / "lib/Backups"), "not a folder");
}

TEST_F(LocationsTest, DefaultLibraryIsInTheSharedFolderAndNotRecorded) {
    const FolderItem library = Prefs::GetLocationLibraryDefault();
    ASSERT_FALSE(library.IsNil());
    EXPECT_EQ(library.NativePath(), shared / "Harrowby Vantrell Library");
    EXPECT_EQ(Entries(library.NativePath()),
              (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
    EXPECT_TRUE(Prefs::mLocationLibrary.IsNil());

    Prefs::SetDefaultLibraryLocation();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), shared / "Harrowby Vantrell Library");
    EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), shared);
}

TEST_F(LocationsTest, DefaultLibraryFallsBackToDocumentsWhenTheSharedFolderIsMissing) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "Users/Nobody");
    EXPECT_EQ(Prefs::GetLocationLibraryDefault().NativePath(),
              documents / "Harrowby Vantrell Library");
    EXPECT_FALSE(fs::exists(root / "Users/Nobody"));
}

TEST_F(LocationsTest, DefaultLibraryFallsBackToDocumentsWhenTheSharedFolderIsNotWriteable) {
    if (!MakeReadOnly(shared))
        GTEST_SKIP() << "cannot make a read-only folder here";
    EXPECT_EQ(Prefs::GetLocationLibraryDefault().NativePath(),
              documents / "Harrowby Vantrell Library");
}

TEST_F(LocationsTest, NoDefaultLibraryLeavesTheLocationAsItWas) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, fs::path());
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, root / "missing/Documents");
    Prefs::mLocationLibrary = FolderItem(root / "old");
    EXPECT_TRUE(Prefs::GetLocationLibraryDefault().IsNil());
    Prefs::SetDefaultLibraryLocation();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), root / "old");
}

// The mode changes on what the program made, not on what it found.
TEST_F(LocationsTest, SetPermissionsActsOnWhatTheProgramMadeAndIgnoresMissingItems) {
    WriteFile(root / "f");
    fs::permissions(root / "f", fs::perms::owner_read);
    Globals::SetPermissions(FolderItem(root / "f"));
    EXPECT_EQ(ModeOf(root / "f"), 0400);
    FolderItem made(root / "made");
    made.CreateAsFolder();
    Globals::SetPermissions(FolderItem(root / "made"));
    EXPECT_EQ(ModeOf(root / "made"), 0777);
    Globals::SetPermissions(FolderItem());
    Globals::SetPermissions(FolderItem(root / "none"));
    EXPECT_FALSE(fs::exists(root / "none"));
}

TEST_F(LocationsTest, AFolderOfTheLibraryThatIsALinkKeepsTheModeOfWhatItLeadsTo) {
    // Another user's private folders, and links to them where the library's folders belong.
    fs::create_directories(root / "private/library");
    fs::create_directories(root / "private/profiles");
    for (const char* dir : {"private/library", "private/profiles"})
        fs::permissions(root / dir, fs::perms::owner_all);
    fs::create_directories(root / "parent");
    fs::create_directory_symlink(root / "private/library",
                                 root / "parent/Harrowby Vantrell Library");
    const fs::path real = root / "real/Harrowby Vantrell Library";
    fs::create_directories(real);
    fs::create_directory_symlink(root / "private/profiles", real / "Profiles");

    EXPECT_FALSE(Globals::GetFolderLibrary(FolderItem(root / "parent")).IsNil());
    const FolderItem library = Globals::GetFolderLibrary(FolderItem(root / "real"));
    // A link in place of "Profiles" is no Profiles folder: it is not followed, not replaced.
    EXPECT_TRUE(Globals::GetFolderProfiles(library).IsNil());
    EXPECT_TRUE(fs::is_symlink(real / "Profiles"));
    Globals::SetPermissions(FolderItem(root / "parent/Harrowby Vantrell Library"));
    EXPECT_EQ(ModeOf(root / "private/library"), 0700);
    EXPECT_EQ(ModeOf(root / "private/profiles"), 0700);
}

TEST_F(LocationsTest, AFreshAccountGetsItsLibraryInTheDesktopsDocumentsFolder) {
    // The user's XDG settings name no documents folder (~/Documents), then another one.
    UseFreshAccountsDocumentsFolder();
    for (const char* folder : {"Documents", "Dokumente"}) {
        SCOPED_TRACE(folder);
        if (std::string(folder) == "Dokumente")
            WriteFile(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        Prefs::ResetState();
        Prefs::SetDefaultLibraryLocation();
        const fs::path lib = home / folder / "Harrowby Vantrell Library";
        ASSERT_FALSE(Prefs::mLocationLibrary.IsNil());
        EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), lib);
        EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), home / folder);
        for (const fs::path& p : {lib, lib / "Profiles", lib / "Backups", lib / "Deleted"})
            EXPECT_EQ(ModeOf(p), 0777) << p;
    }
}
