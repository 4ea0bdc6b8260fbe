// The library over time: the answer to a question acts on the chosen profile or says why
// not, what killed commands leave behind is cleaned up (the user's own, never another
// account's), and backups are unique, hold no temporaries, never stand under their name when
// they failed, and are not failed by a save that runs meanwhile.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "Child.h"
#include "CompleteFixture.h"
#include "FolderWatch.h"
#include "MainApp.h"
#include "MainWindow.h"
#include "TextStream.h"

namespace fs = std::filesystem;
using testsupport::FolderWatch;

namespace completetest {
namespace {

constexpr const char* kBackupDone = "Backup of your Profiles was Successful.";

// The names an archive holds, in its order.
std::vector<std::string> ArchiveNames(const fs::path& archive) {
    std::vector<std::string> names;
    const std::string command = "unzip -Z1 '" + archive.string() + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        names.push_back(name);
    }
    ::pclose(out);
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool HoldsATemporary(const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name.find("/.hv-") != std::string::npos;
    });
}

// Dates an item back by an hour, as what a command killed long ago left.
void MakeOld(const fs::path& item) {
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, item.c_str(), old, AT_SYMLINK_NOFOLLOW);
}

void GiveAway(const fs::path& item) {
    ::lchown(item.c_str(), testsupport::kUnprivilegedUser, testsupport::kUnprivilegedUser);
    if (fs::is_directory(fs::symlink_status(item)))
        for (const auto& e : fs::recursive_directory_iterator(item))
            ::lchown(e.path().c_str(), testsupport::kUnprivilegedUser,
                     testsupport::kUnprivilegedUser);
}

// ---- the question outlives its profile

class VanishedWhileAskedTest : public CompleteTest, public ::testing::WithParamInterface<Command> {
protected:
    static Alert FailureAlert(Command command) {
        if (command == Command::Delete)
            return {"The Selected Profile could not be deleted.",
                    "Make sure the Selected Profile folder is valid and writeable."};
        return {"FCP's current configuration could not be Saved into the Selected Profile.",
                "Make sure the Selected Profile folder is valid and writeable."};
    }
};

// Another user takes the chosen profile away while the question is open (and the list is
// rebuilt meanwhile): the answer does not pass silently, it says that the command could not
// act on that profile, and nothing else is touched.
TEST_P(VanishedWhileAskedTest, AnswerSaysWhyItCouldNotAct) {
    ActivePreferences("active");
    StoredProfile("Alpha");
    StoredProfile("Beta");
    const fs::path away = root / "taken away";
    dialogs.onShow = [&](const MessageDialog&) {
        dialogs.onShow = nullptr;
        fs::rename(profiles / "Beta", away);
        Window().PopulateData();
    };
    const Listing alpha = Tree(profiles / "Alpha");
    const std::string settings = Settings();

    Run(GetParam(), "Beta");

    const std::vector<Alert> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 2u) << "the answer did nothing and showed nothing";
    EXPECT_EQ(alerts[1], FailureAlert(GetParam()));
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(Tree(profiles / "Alpha"), alpha);
    EXPECT_EQ(Entries(deleted), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(away / "extra.txt"), "Beta extra");
    EXPECT_EQ(Settings(), settings);
}

INSTANTIATE_TEST_SUITE_P(Questions, VanishedWhileAskedTest,
                         ::testing::Values(Command::SaveOver, Command::Delete),
                         [](const auto& info) {
                             return info.param == Command::Delete ? "Delete" : "SaveOver";
                         });

// ---- leftovers

// The temporary that a process made in `in` and left behind: it ends right after `make`,
// without letting the temporary go, as a killed one does.
fs::path KilledWhileMaking(const std::function<void()>& make, const fs::path& in) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        make();
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    for (const auto& entry : fs::directory_iterator(in))
        if (entry.path().filename().string().rfind(".hv-partial-", 0) == 0)
            return entry.path();
    return {};
}

// What killed commands left: the user's own temporaries go the next time their folder is
// listed or written (Profiles when the list is rebuilt, Preferences at start), a Trash record
// whose item is gone goes at the next trash; another account's temporaries stay, and so do
// the user's own items of temporaries' names that the program did not make; no temporary is
// ever archived.
TEST_F(CompleteTest, LeftoversOfKilledCommandsAreRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's leftovers need root";
    StoredProfile("Alpha");
    ActivePreferences("active");
    // The user's own, left by commands killed while they made them.
    const fs::path ownBuild = KilledWhileMaking(
        [&] {
            const FolderItem build = FolderItem(profiles).MakeTemporaryFolder();
            WriteFile(build.NativePath() / "Keys.fcmap",
                      "a partial copy of the user's preferences");
        },
        profiles);
    const fs::path ownText = KilledWhileMaking(
        [&] {
            TextOutputStream::Create(preferences / "settings.xml", nullptr)
                ->Write("<settings half written");
        },
        preferences);
    // Made by hand under temporaries' names: no proof that they are leftovers.
    const fs::path handMade = profiles / ".hv-new-0123456789abcdef";
    const fs::path theirBuild = profiles / ".hv-new-fedcba9876543210";
    const fs::path theirCopy = profiles / ".hv-partial-fedcba987654";
    const fs::path info = trash.parent_path() / "info";
    const fs::path orphanRecord = info / "Gone.fcpch.trashinfo";
    const fs::path keptRecord = info / "Kept.fcpch.trashinfo";
    WriteFile(handMade / "Keys.fcmap", "the user's own");
    fs::permissions(handMade, fs::perms::owner_all);
    WriteFile(theirBuild / "Keys.fcmap", "their partial copy");
    WriteFile(theirCopy, "their partial file");
    GiveAway(theirBuild);
    GiveAway(theirCopy);
    WriteFile(orphanRecord,
              "[Trash Info]\nPath=/gone/Gone.fcpch\nDeletionDate=2008-11-23T14:00:00\n");
    WriteFile(trash / "Kept.fcpch", "kept");
    WriteFile(keptRecord,
              "[Trash Info]\nPath=/kept/Kept.fcpch\nDeletionDate=2008-11-23T14:00:00\n");
    for (const fs::path& item : {handMade, handMade / "Keys.fcmap", theirBuild,
                                 theirBuild / "Keys.fcmap", theirCopy, orphanRecord, keptRecord})
        MakeOld(item);

    Window().PopulateData();  // the list is rebuilt
    EXPECT_FALSE(fs::exists(ownBuild)) << "the user's own killed build stays in Profiles";
    EXPECT_TRUE(fs::exists(theirBuild)) << "another account's build was removed";
    EXPECT_TRUE(fs::exists(theirCopy)) << "another account's copy was removed";
    EXPECT_EQ(ReadFile(handMade / "Keys.fcmap"), "the user's own");

    Globals::RecordAgreementAccepted();  // the next start
    {
        auto app = Startup::NewAppInstance();
        app->RaiseOpen();
    }
    EXPECT_FALSE(fs::exists(ownText)) << "the user's own killed write stays in Preferences";

    Menu("FileTrash");
    EXPECT_FALSE(fs::exists(orphanRecord)) << "a Trash record without its item stays";
    EXPECT_TRUE(fs::exists(keptRecord));
    EXPECT_EQ(ReadFile(trash / "Kept.fcpch"), "kept");

    Menu("LibraryBackup");
    const fs::path archive = backups / (std::string("AllUserProfiles") + kStamp + ".zip");
    ASSERT_TRUE(fs::exists(archive)) << testing::PrintToString(Alerts());
    const auto names = ArchiveNames(archive);
    EXPECT_TRUE(Holds(names, "Profiles/Alpha/Keys.fcmap"));
    EXPECT_FALSE(HoldsATemporary(names)) << testing::PrintToString(names);
    EXPECT_TRUE(fs::exists(theirBuild / "Keys.fcmap"));
}

// A command killed while it set things aside left its set-aside folder closed (0700) with a
// copy it had not finished: the next command that writes the Deleted folder removes that copy
// (a temporary the program recorded) and opens the folder (777). Nothing else in it goes, not
// even an item of a temporary's name that the program did not make, and another account's
// folder is left as it is.
TEST_F(CompleteTest, SetAsideFoldersOfKilledCommandsAreCompletedAndNothingOfTheirsRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's leftovers need root";
    ActivePreferences("active");
    const fs::path own = deleted / "OverwrittenFCPPrefs 2008-11-23 13-00-00";
    const fs::path theirs = deleted / "OverwrittenFCPPrefs 2008-11-23 13-00-01";
    const fs::path handMade = own / ".hv-partial-0123456789ab";
    const fs::path theirCopy = theirs / ".hv-partial-0123456789ab";
    WriteFile(own / "Window Layouts/done.fcwnl", "moved before the kill");
    WriteFile(handMade / "half.fcbtb", "not the program's");
    WriteFile(theirCopy / "half.fcbtb", "their half a copy");
    fs::path ownCopy;
    {
        const FolderItem copy = FolderItem(own).MakeTemporaryFolder();
        ASSERT_FALSE(copy.IsNil());
        ownCopy = copy.NativePath();
        WriteFile(ownCopy / "half.fcbtb", "half a copy");
    }  // the copy's maker lets it go without removing it, as a killed one does
    for (const fs::path& folder : {own, theirs}) fs::permissions(folder, fs::perms::owner_all);
    GiveAway(theirs);
    for (const fs::path& item : {handMade, theirCopy, theirCopy / "half.fcbtb"}) MakeOld(item);

    Menu("FileTrash");
    EXPECT_FALSE(fs::exists(ownCopy));
    EXPECT_EQ(ReadFile(handMade / "half.fcbtb"), "not the program's");
    EXPECT_EQ(ReadFile(own / "Window Layouts/done.fcwnl"), "moved before the kill");
    EXPECT_EQ(ModeOf(own), 0777);
    EXPECT_EQ(ReadFile(theirCopy / "half.fcbtb"), "their half a copy");
    EXPECT_EQ(ModeOf(theirs), 0700);
}

// ---- backups

// Two backups within one second: two archives, the second under the same name with " 2",
// each holding the profiles as they were.
TEST_F(CompleteTest, TwoBackupsWithinOneSecondMakeTwoArchives) {
    StoredProfile("Alpha");
    Window().PopulateData();
    Menu("LibraryBackup");
    StoredProfile("Beta");
    Window().PopulateData();
    Menu("LibraryBackup");

    const std::string first = std::string("AllUserProfiles") + kStamp + ".zip";
    const std::string second = std::string("AllUserProfiles") + kStamp + " 2.zip";
    ASSERT_EQ(Alerts().size(), 2u);
    EXPECT_EQ(Alerts()[0].first, kBackupDone);
    EXPECT_EQ(Alerts()[1].first, kBackupDone);
    EXPECT_EQ(Entries(backups), (std::vector<std::string>{second, first}));  // sorted
    const auto once = ArchiveNames(backups / first);
    const auto twice = ArchiveNames(backups / second);
    EXPECT_TRUE(Holds(once, "Profiles/Alpha/extra.txt"));
    EXPECT_FALSE(Holds(once, "Profiles/Beta/extra.txt")) << "the first archive was rewritten";
    EXPECT_TRUE(Holds(twice, "Profiles/Alpha/extra.txt"));
    EXPECT_TRUE(Holds(twice, "Profiles/Beta/extra.txt"));
}

// A backup that fails (its archive cannot be written whole: here a file size limit, as a
// full disk would) says so with the archiver's code and leaves no archive under any name.
TEST_F(CompleteTest, FailedBackupLeavesNoArchive) {
    StoredProfile("Alpha");
    std::string noise(1 << 20, '\0');
    unsigned state = 1;
    for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 16);
    WriteFile(profiles / "Alpha/noise", noise);
    Window().PopulateData();
    std::signal(SIGXFSZ, SIG_IGN);
    {
        const testsupport::HangGuard limit("none", 600, 64 << 10);
        Menu("LibraryBackup");
    }

    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].first, "Your Backup could not be completed.");
    EXPECT_EQ(Alerts()[0].second.rfind("Error Code: ", 0), 0u) << Alerts()[0].second;
    EXPECT_EQ(Alerts()[0].second.find("Error Code: 0,"), std::string::npos);
    EXPECT_NE(Alerts()[0].second.find(", Result: "), std::string::npos);
    EXPECT_EQ(Entries(backups), std::vector<std::string>{}) << "a failed archive stands";
}

// A save into a new profile finishes while the backup reads the profiles: its temporary
// takes its name the moment the backup reads its first file. The backup neither fails
// because of it nor holds the temporary, and it holds every profile that was complete.
TEST_F(CompleteTest, ASaveDuringABackupIsNoFailure) {
    StoredProfile("Alpha");
    ManyFiles(profiles / "Alpha/Button Bars", 200, "alpha");
    const fs::path building = profiles / ".hv-new-0123456789abcdef";
    ManyFiles(building / "Button Bars", 200, "gamma");
    Window().PopulateData();

    FolderWatch save(
        {profiles / "Alpha", profiles / "Alpha/Button Bars", building / "Button Bars"}, IN_OPEN,
        [&](const FolderWatch::Event& e) {
            if (e.name.empty() || (e.mask & IN_ISDIR))
                return FolderWatch::kGoOn;
            return std::rename(building.c_str(), (profiles / "Gamma").c_str()) == 0 ? 0 : 1;
        });
    ASSERT_TRUE(save.Started());
    Menu("LibraryBackup");
    ASSERT_EQ(save.Finish(), 0) << "the save did not finish during the backup";

    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].first, kBackupDone) << Alerts()[0].second.substr(0, 200);
    const fs::path archive = backups / (std::string("AllUserProfiles") + kStamp + ".zip");
    EXPECT_EQ(Entries(backups), std::vector<std::string>{archive.filename()});
    const auto names = ArchiveNames(archive);
    EXPECT_FALSE(HoldsATemporary(names));
    EXPECT_TRUE(Holds(names, "Profiles/Alpha/extra.txt"));
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(Holds(names, "Profiles/Alpha/Button Bars/item " + std::to_string(i) + ".fcbtb"))
            << i;
}

}  // namespace
}  // namespace completetest
