#include "Child.h"
#include "Date.h"
#include "Shell.h"
#include "TransferFixture.h"
#include "ZipShell.h"
#include "ZipWriter.h"

namespace fs = std::filesystem;
using namespace transfertest;
using Strings = std::vector<std::string>;

class ZipShellTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        Date::SetNowForTesting(November23());
    }

    // Unpacks `archive` into a new folder `into` with unzip, arguments passed as they are.
    static void Unpack(const fs::path& archive, const fs::path& into) {
        fs::create_directories(into);
        Shell unzip;
        unzip.Execute("unzip", {"-q", archive.string(), "-d", into.string()});
        ASSERT_EQ(unzip.ErrorCode(), 0) << unzip.Result();
    }

    static constexpr const char* kArchiveName = "AllUserProfiles 2008-11-23 14-05-09.zip";
};

TEST_F(ZipShellTest, BackupUnpacksToTheProfilesFolder) {
    const fs::path profiles = root / "Harrowby Vantrell Library/Profiles";
    const fs::path backups = root / "Harrowby Vantrell Library/Backups";
    WriteFile(profiles / "Editing/Button Bars/b.fcbtb", std::string(100000, 'b'));
    WriteFile(profiles / "Editing/a.fcset", "set");
    WriteFile(profiles / "Colour/.hidden", "hidden");
    WriteFile(profiles / "Colour/com.apple.FinalCutPro.plist", "<plist/>");
    fs::create_directories(profiles / "Empty Profile");
    fs::create_directories(backups);

    ZipShell shell;
    EXPECT_EQ(shell.Mode, 0);
    EXPECT_TRUE(shell.Zip(FolderItem(profiles), FolderItem(backups)));
    EXPECT_EQ(shell.ErrorCode(), 0);
    EXPECT_EQ(Entries(backups), Strings{kArchiveName});

    Unpack(backups / kArchiveName, root / "unpacked");
    EXPECT_EQ(Entries(root / "unpacked"), Strings{"Profiles"});
    EXPECT_EQ(Tree(root / "unpacked/Profiles"), Tree(profiles));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(ZipShellTest, PathsReachTheArchiverUnchanged) {
    for (const std::string name : {"with blank", "quote ' and \"", "dollar $HOME", "back`tick`",
                                   "back\\slash", "-dash", "star * [x]"}) {
        SCOPED_TRACE(name);
        const fs::path source = root / name / name;
        const fs::path dest = root / name / ("dest " + name);
        WriteFile(source / "file", name);
        fs::create_directories(dest);
        ZipShell shell;
        ASSERT_TRUE(shell.Zip(FolderItem(source), FolderItem(dest))) << shell.Result();
        Unpack(dest / kArchiveName, root / name / "unpacked");
        EXPECT_EQ(Tree(root / name / "unpacked"), (Strings{name, name + "/file=" + name}));
    }
}

TEST_F(ZipShellTest, ArchiverFailureGivesFalseAndItsExitStatus) {
    WriteFile(root / "Profiles/p/a.fcset");
    ZipShell shell;
    EXPECT_FALSE(shell.Zip(FolderItem(root / "Profiles"), FolderItem(root / "missing")));
    EXPECT_NE(shell.ErrorCode(), 0);
    EXPECT_FALSE(shell.Result().empty());
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(ZipShellTest, ErrorBeforeTheRunIsReported) {
    ZipShell shell;
    EXPECT_FALSE(shell.Zip(FolderItem(), FolderItem(root)));
    EXPECT_EQ(Alerts(),
              (std::vector{
                  Alert{"A Shell error occurred while creating the Backup zip file.",
                        "If this occurs again, and you think it shouldn't, please report this to "
                        "Harrowby Support (along with the precise circumstances) as:  ZipShell.Zip "
                        "Error."}}));
}

// A Profiles folder that is a link (another account may have put it there, to the user's
// HOME or to /) is never followed: the backup fails and no archive appears, with a full or an
// empty folder behind the link.
TEST_F(ZipShellTest, ABackupRefusesAProfilesFolderThatIsALink) {
    const fs::path backups = root / "Harrowby Vantrell Library/Backups";
    fs::create_directories(backups);
    const fs::path profiles = root / "Harrowby Vantrell Library/Profiles";
    const fs::path real = root / "on another volume";
    WriteFile(real / "Editing/a.fcset", "set");
    fs::create_symlink("a.fcset", real / "Editing/link");
    fs::create_directory_symlink(real, profiles);
    ZipShell shell;
    EXPECT_FALSE(shell.Zip(FolderItem(profiles), FolderItem(backups)));
    EXPECT_NE(shell.ErrorCode(), 0);
    EXPECT_EQ(Entries(backups), Strings{});

    fs::remove_all(real);
    fs::create_directories(real);
    ZipShell again;
    EXPECT_FALSE(again.Zip(FolderItem(profiles), FolderItem(backups)));
    EXPECT_EQ(Entries(backups), Strings{});
    EXPECT_TRUE(fs::is_symlink(profiles));
}

// Entries removed between the listing of their folder and their opening (a file, a folder with
// what it holds, a link) are passed over: the backup succeeds with everything else and
// leaves nothing out.
TEST_F(ZipShellTest, EntriesThatVanishAfterTheListingArePassedOver) {
    const fs::path profiles = root / "Library/Profiles";
    const fs::path backups = root / "Library/Backups";
    WriteFile(profiles / "Editing/a.fcset", "a");
    WriteFile(profiles / "Editing/gone.fcset", "gone");
    WriteFile(profiles / "Editing/Gone Folder/inner.fcset", "inner");
    fs::create_symlink("a.fcset", profiles / "Editing/gone link");
    WriteFile(profiles / "Editing/z.fcset", "z");
    fs::create_directories(backups);
    int removed = 0;
    FileOps::SetZipListedHookForTests([&](const std::string& path) {
        if (path != "Profiles/Editing/")
            return;
        for (const char* name : {"gone.fcset", "Gone Folder", "gone link"})
            removed += int(fs::remove_all(profiles / "Editing" / name) > 0);
    });
    ZipShell shell;
    const bool zipped = shell.Zip(FolderItem(profiles), FolderItem(backups));
    FileOps::SetZipListedHookForTests({});
    ASSERT_EQ(removed, 3) << "the entries were not removed inside the backup";
    EXPECT_TRUE(zipped) << shell.Result();
    EXPECT_EQ(shell.LeftOut().count, 0u);
    Unpack(backups / kArchiveName, root / "unpacked");
    EXPECT_EQ(Tree(root / "unpacked/Profiles"), Tree(profiles));
}

// Once the archive stands complete under its name, what fails after it (here the sync of the
// Backups folder, failed by strace) is no failure of the backup: it says it succeeded, and the
// archive is there, whole.
TEST_F(ZipShellTest, AFailureAfterTheArchiveHasItsNameIsNoFailure) {
    const fs::path profiles = root / "Library/Profiles";
    const fs::path backups = root / "Library/Backups";
    WriteFile(profiles / "Editing/a.fcset", "a");
    fs::create_directories(backups);
    if (testsupport::InTracedRun()) {
        ZipShell shell;
        EXPECT_TRUE(shell.Zip(FolderItem(profiles), FolderItem(backups))) << shell.Result();
        EXPECT_EQ(Entries(backups), Strings{kArchiveName});
        Unpack(backups / kArchiveName, root / "unpacked");
        EXPECT_EQ(Tree(root / "unpacked/Profiles"), Tree(profiles));
        return;
    }
    std::string skip;
    // The archive's own fsync, then its folder's.
    const auto lines =
        testsupport::TraceThisTest("fsync", skip, {"-e", "inject=fsync:error=EIO:when=2"});
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EQ(testsupport::CountLinesWith(lines,
                                          "/Library/Backups>) = -1 EIO (Input/output "
                                          "error) (INJECTED)"),
              1)
        << ::testing::PrintToString(lines);
}
