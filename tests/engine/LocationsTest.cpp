/*
 * Tests the location getters and SetPermissions inside the sandbox fixture, whose preferences,
 * shared and documents folders can be redirected with SpecialFolder::SetForTesting. Lookups of the
 * user data folder and the plist return nil when the items are missing and create nothing.
 * GetFolderLibrary either makes a library with its three subfolders and records it in Prefs, or
 * takes an existing folder without recording it. The default library is placed in the shared
 * folder, then in documents, and is left unset when neither can be used. SetPermissions is checked
 * to raise modes only on items this account owns, not through links or second names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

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
    // Listing the preferences folder proves that the two failed lookups made nothing there.
    EXPECT_TRUE(Entries(preferences).empty());

    fs::create_directory(preferences / "Final Cut Pro User Data");
    WriteFile(preferences / "com.apple.FinalCutPro.plist");
    EXPECT_EQ(Globals::GetLocationFCPUserData().NativePath(),
              preferences / "Final Cut Pro User Data");
    EXPECT_EQ(Globals::GetPlistFCP().NativePath(), preferences / "com.apple.FinalCutPro.plist");

    // A missing folder and an empty path both count as no preferences folder, so both lookups give
    // nil even though the items were created above.
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, root / "no-such-folder");
    EXPECT_TRUE(Globals::GetPlistFCP().IsNil());
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, fs::path());
    EXPECT_TRUE(Globals::GetLocationFCPUserData().IsNil());
}

// With no library under the parent, GetFolderLibrary makes the library with Profiles, Backups and
// Deleted, gives each mode 0777, and records both the library and its parent in Prefs.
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

// A library found in place is taken as it is, not recorded; a getter gives the folder it
// returns the permissions 777 again, so that a library made by hand (0755) is shared.
TEST_F(LocationsTest, AnExistingLibraryIsReturnedWithoutRecordingAndGets777) {
    const fs::path lib = root / "parent/Harrowby Vantrell Library";
    fs::create_directories(lib / "Profiles");
    // The folders start at 0755 to show that a getter raises only the folder it returns. The
    // library turns 0777 right away, while Profiles stays 0755 until GetFolderProfiles returns it.
    for (const fs::path& p : {lib, lib / "Profiles"}) fs::permissions(p, fs::perms(0755));
    const FolderItem library = Globals::GetFolderLibrary(FolderItem(root / "parent"));
    ASSERT_FALSE(library.IsNil());
    EXPECT_EQ(ModeOf(lib), 0777);
    EXPECT_EQ(Entries(lib), std::vector<std::string>{"Profiles"});  // nothing made here
    // Unlike the freshly made library checked earlier, a library found in place leaves
    // Prefs::mLocationLibrary nil.
    EXPECT_TRUE(Prefs::mLocationLibrary.IsNil());
    EXPECT_EQ(ModeOf(lib / "Profiles"), 0755);

    const FolderItem profiles = Globals::GetFolderProfiles(library);
    EXPECT_EQ(profiles.NativePath(), lib / "Profiles");
    EXPECT_EQ(ModeOf(lib / "Profiles"), 0777);
}

// A file in the library's place is no library: it is neither returned, nor replaced, nor
// given another mode.
TEST_F(LocationsTest, AFileAtTheLibrarysNameIsNoLibrary) {
    const fs::path lib = root / "parent/Harrowby Vantrell Library";
    // WriteFile makes the parent folder as well, so only the library's own name is taken by a
    // plain file.
    WriteFile(lib, "<html>not a library</html>");
    fs::permissions(lib, fs::perms(0644));
    EXPECT_TRUE(Globals::GetFolderLibrary(FolderItem(root / "parent")).IsNil());
    EXPECT_TRUE(Prefs::mLocationLibrary.IsNil());
    EXPECT_EQ(ReadFile(lib), "<html>not a library</html>");
    EXPECT_EQ(ModeOf(lib), 0644);
}

// A nil library and a missing one both give nil from every subfolder getter. Checking that
// root/gone still does not exist afterwards shows that no getter creates a missing library.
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
    // Writing root/lib/Backups as a file also makes root/lib, so the library exists and only its
    // Backups entry is wrong.
    WriteFile(root / "lib/Backups", "not a folder");
    EXPECT_TRUE(Globals::GetFolderArchive(FolderItem(root / "lib")).IsNil());
    EXPECT_EQ(ReadFile(root / "lib/Backups"), "not a folder");
}

// GetLocationLibraryDefault builds the library in the shared folder but records nothing. Only
// SetDefaultLibraryLocation stores the library and its parent in Prefs.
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

// The shared folder is pointed at a path that does not exist. The default then falls back to
// documents, and the missing shared folder is not created on the way.
TEST_F(LocationsTest, DefaultLibraryFallsBackToDocumentsWhenTheSharedFolderIsMissing) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "Users/Nobody");
    EXPECT_EQ(Prefs::GetLocationLibraryDefault().NativePath(),
              documents / "Harrowby Vantrell Library");
    EXPECT_FALSE(fs::exists(root / "Users/Nobody"));
}

TEST_F(LocationsTest, DefaultLibraryFallsBackToDocumentsWhenTheSharedFolderIsNotWriteable) {
    // The test is skipped when the sandbox cannot make the shared folder read-only.
    if (!MakeReadOnly(shared))
        GTEST_SKIP() << "cannot make a read-only folder here";
    EXPECT_EQ(Prefs::GetLocationLibraryDefault().NativePath(),
              documents / "Harrowby Vantrell Library");
}

// With no shared folder and a missing documents folder there is no default, and
// SetDefaultLibraryLocation then keeps the location recorded earlier rather than clearing it.
TEST_F(LocationsTest, NoDefaultLibraryLeavesTheLocationAsItWas) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, fs::path());
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, root / "missing/Documents");
    Prefs::mLocationLibrary = FolderItem(root / "old");
    EXPECT_TRUE(Prefs::GetLocationLibraryDefault().IsNil());
    Prefs::SetDefaultLibraryLocation();
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), root / "old");
}

// 777 lands on this account's own items, through no link, and on a file only while it has no
// other name; a missing item is passed over.
TEST_F(LocationsTest, SetPermissionsGives777OnlyToThisAccountsOwnItems) {
    // `make` builds the item that is handed to SetPermissions, while `check` names the path whose
    // mode is read afterwards. The two differ for the hard-link and symlink cases, where the file
    // behind the name given must keep its mode.
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the item given, made with its mode
        fs::path check;                  // what is looked at afterwards
        int mode;                        // its mode afterwards
    };
    // Writes an empty file under root, sets its mode and returns its path, for cases that need a
    // file with a known starting mode.
    const auto file = [&](const char* name, int mode) {
        WriteFile(root / name);
        fs::permissions(root / name, fs::perms(mode));
        return root / name;
    };
    const Case cases[] = {
        {"a file of this account's, made by hand", [&] { return file("own", 0400); }, root / "own",
         0777},
        {"a folder of this account's",
         [&] {
             fs::create_directory(root / "folder");
             fs::permissions(root / "folder", fs::perms(0700));
             return root / "folder";
         },
         root / "folder", 0777},
        {"a file with a second name",
         [&] {
             // The second hard link gives the file two names, so SetPermissions on `second` must
             // leave `private` at 0600.
             file("private", 0600);
             fs::create_hard_link(root / "private", root / "second");
             return root / "second";
         },
         root / "private", 0600},
        {"a link to a file of this account's",
         [&] {
             // The symlink is not followed, so the target's 0600 stays.
             file("target", 0600);
             fs::create_symlink(root / "target", root / "link");
             return root / "link";
         },
         root / "target", 0600},
        {"another account's file",
         [&] {
             file("others", 0644);
             // Changing the owner to another account id succeeds only for root. That is why the
             // loop skips this case before `make` runs when the test is not run as root, since
             // otherwise this expectation would fail.
             EXPECT_EQ(::chown((root / "others").c_str(), 65534, 65534), 0);
             return root / "others";
         },
         root / "others", 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another account's file" && ::geteuid() != 0)
            continue;
        Globals::SetPermissions(FolderItem(c.make(), false));
        EXPECT_EQ(ModeOf(c.check), c.mode);
    }
    // A nil item and a missing path are both passed over without error, and the missing path is
    // not created.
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

    // A library name that is a link to a folder is still accepted as the library by
    // GetFolderLibrary.
    EXPECT_FALSE(Globals::GetFolderLibrary(FolderItem(root / "parent")).IsNil());
    const FolderItem library = Globals::GetFolderLibrary(FolderItem(root / "real"));
    // A link in place of "Profiles" is no Profiles folder: it is not followed, not replaced.
    EXPECT_TRUE(Globals::GetFolderProfiles(library).IsNil());
    EXPECT_TRUE(fs::is_symlink(real / "Profiles"));
    // SetPermissions on the linked library does not change the private folder it leads to. The
    // Profiles link found inside the real library is likewise neither followed nor changed.
    Globals::SetPermissions(FolderItem(root / "parent/Harrowby Vantrell Library"));
    EXPECT_EQ(ModeOf(root / "private/library"), 0700);
    EXPECT_EQ(ModeOf(root / "private/profiles"), 0700);
}

// The first pass has no user-dirs file and expects ~/Documents. The second pass writes an
// XDG_DOCUMENTS_DIR line naming Dokumente and expects the library there. ResetState between the
// passes clears what the previous pass recorded.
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
