// Setting aside: each command makes a set-aside folder of its own, stops before it touches
// anything when it cannot make one, never leaves a file only where the user cannot reach it,
// and a load completes from the profile it holds.

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

#include "Child.h"
#include "CompleteFixture.h"
#include "FolderWatch.h"
#include "Prefs.h"

namespace fs = std::filesystem;
using testsupport::FolderWatch;

namespace completetest {
namespace {

std::string Named(const std::string& prefix) {
    return prefix + kStamp;
}

// ---- a second set-aside within the same second

struct SameSecond {
    const char* name;
    bool otherAccount;  // another account's load made the folder of that second
};

void PrintTo(const SameSecond& c, std::ostream* out) {
    *out << c.name;
}

class SameSecondTest : public CompleteTest, public ::testing::WithParamInterface<SameSecond> {};

// A second set-aside of one kind within one second makes a folder of its own (" 2") and
// never displaces what is already set aside, whoever set it aside: nothing of it goes to this
// user's Trash, where its owner could not reach it.
TEST_P(SameSecondTest, EachSetAsideMakesAFolderOfItsOwn) {
    const fs::path first = deleted / Named("OverwrittenFCPPrefs");
    const fs::path second = deleted / (Named("OverwrittenFCPPrefs") + " 2");
    ActivePreferences("active");
    StoredProfile("P1");
    Listing firstHolds = SetAsideOf("active");
    Listing secondHolds = SetAsideOf("P1");
    if (GetParam().otherAccount) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another account needs root";
        LetOtherAccountsIn();
        const auto made = testsupport::RunInChild(
            [&] {
                fs::create_directory(first);
                WriteFile(first / "Keys.fcmap", "their keys");
                WriteFile(first / "com.apple.FinalCutPro.plist", "their plist");
                return 0;
            },
            10, true);
        ASSERT_TRUE(made.finished && made.code == 0) << made.code;
        firstHolds = {"Keys.fcmap=their keys", "com.apple.FinalCutPro.plist=their plist"};
        secondHolds = SetAsideOf("active");
    } else {
        Run(Command::Load, "P1");  // the first load of that second
        ASSERT_EQ(Tree(first), firstHolds);
        StoredProfile("P2");
    }
    const auto before = TakeInventory();

    Run(Command::Load, GetParam().otherAccount ? "P1" : "P2");

    EXPECT_EQ(LostSince(before), std::vector<std::string>{});
    EXPECT_EQ(Contents(first), firstHolds) << "what was set aside was displaced";
    EXPECT_EQ(Contents(second), secondHolds);
    EXPECT_EQ(Entries(trash), std::vector<std::string>{});
    EXPECT_EQ(Alerts(), std::vector<Alert>{});
}

INSTANTIATE_TEST_SUITE_P(Loads, SameSecondTest,
                         ::testing::Values(SameSecond{"SameUserTwice", false},
                                           SameSecond{"AnotherAccountFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the library's volume detached while the active preferences are set aside

class DetachedVolumeTest : public CompleteTest, public ::testing::WithParamInterface<Command> {};

// The library is on a volume of its own, so the set-aside is a copy and a removal. The volume
// is detached the moment the copy reads its first file: the copy may still finish into the
// detached volume through its open descriptors, but the user's files must not then be
// removed, since the copy is no longer where the command put it. No file of the active
// preferences may end up only on the detached volume, and the user is told.
TEST_P(DetachedVolumeTest, NoFileIsLeftOnlyOnADetachedVolume) {
    if (!MountLibraryVolume("size=64m,mode=0777"))
        GTEST_SKIP() << "a volume of its own needs root";
    StoredProfile("Alpha");
    // One desired folder, big enough that its copy is under way when the volume goes.
    ManyFiles(userData / "Button Bars", 2000, "bar");
    WriteFile(userData / "Render.fcpch", "cache");
    Prefs::mLastFolderCopied = "Beta";
    Prefs::SavePrefsFile();
    const std::string settings = Settings();
    const auto take = [&] {
        testsupport::Inventory inventory;
        inventory.Add("preferences", preferences, userData);
        inventory.Add("trash", trash);
        return inventory;
    };
    const auto before = take();
    Window().PopulateData();

    FolderWatch detach({userData / "Button Bars"}, IN_OPEN, [&](const FolderWatch::Event& e) {
        if (e.name.empty() || (e.mask & IN_ISDIR))
            return FolderWatch::kGoOn;
        return ::umount2(library.c_str(), MNT_DETACH) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(detach.Started());
    Run(GetParam(), "Alpha");
    ASSERT_EQ(detach.Finish(), 0) << "the volume was not detached during the command";

    const auto lost = take().LostFrom(before, {{"preferences", {"trash"}}});
    EXPECT_TRUE(lost.empty()) << "files of the active preferences are only on the detached "
                                 "volume: "
                              << Summary(lost);
    EXPECT_NE(Alerts(), std::vector<Alert>{}) << "the user was not told";
    if (GetParam() == Command::Trash) {
        EXPECT_EQ(Settings(), settings) << "recorded as trashed";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, DetachedVolumeTest,
                         ::testing::Values(Command::Load, Command::Trash), [](const auto& info) {
                             return info.param == Command::Load ? "Load" : "Trash";
                         });

// ---- the profile being loaded goes while the active preferences are set aside

struct Vanish {
    const char* name;
    const char* to;  // where it goes, relative to the sandbox
};

void PrintTo(const Vanish& c, std::ostream* out) {
    *out << c.name;
}

class VanishingProfileTest : public CompleteTest, public ::testing::WithParamInterface<Vanish> {};

// Another process (another user of the shared library) renames or moves the profile the
// moment the set-aside begins (Deleted is on another volume, so the set-aside takes a
// while). The load completes from the profile it holds: Final Cut Pro is never left without
// preferences while the load says nothing.
TEST_P(VanishingProfileTest, LoadCompletesFromTheProfileItHolds) {
    if (!MountTmpfs(deleted, "size=64m,mode=0777"))
        GTEST_SKIP() << "a volume of its own needs root";
    ActivePreferences("active");
    ManyFiles(userData / "Button Bars", 1000, "bar");
    StoredProfile("Alpha");
    fs::create_directories(root / "elsewhere");
    const fs::path to = root / GetParam().to;
    testsupport::Inventory before;
    before.Add("preferences", preferences, plist);
    before.Add("preferences", preferences, userData);
    Window().PopulateData();

    FolderWatch other({deleted}, IN_CREATE | IN_MOVED_TO, [&](const FolderWatch::Event& e) {
        if (!e.name.starts_with("OverwrittenFCPPrefs"))
            return FolderWatch::kGoOn;
        if (std::rename((profiles / "Alpha").c_str(), to.c_str()) != 0)
            return 2;
        // Acted while the set-aside was still under way.
        return fs::exists(userData / "Button Bars") ? 0 : 1;
    });
    ASSERT_TRUE(other.Started());
    Run(Command::Load, "Alpha");
    ASSERT_EQ(other.Finish(), 0) << "the profile did not go while the set-aside ran";

    EXPECT_EQ(Alerts(), std::vector<Alert>{});
    EXPECT_EQ(ReadFile(plist), "Alpha plist");
    EXPECT_EQ(Tree(userData), (Listing{"Keys.fcmap=Alpha keys", "Notes.txt=active notes",
                                       "Render.fcpch=active cache", "Window Layouts",
                                       "Window Layouts/Standard.fcwnl=Alpha layout"}));
    EXPECT_EQ(ReadFile(to / "extra.txt"), "Alpha extra");
    testsupport::Inventory after;
    after.Add("preferences", preferences, plist);
    after.Add("preferences", preferences, userData);
    after.Add("deleted", deleted);
    after.Add("trash", trash);
    EXPECT_EQ(after.LostFrom(before, {{"preferences", {"deleted", "trash"}}}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Loads, VanishingProfileTest,
    ::testing::Values(Vanish{"RenamedInProfiles",
                             "Users/Shared/Harrowby Vantrell Library/Profiles/Alpha 2"},
                      Vanish{"MovedOutOfTheLibrary", "elsewhere/Alpha"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- no set-aside folder can be made, or its name is taken

enum class Condition {
    ReadOnlyLibrary,
    DeletedIsAFile,
    NoFreeInodes,
    NameTakenByAFile,
    NameTakenByALink
};

struct NoSetAside {
    std::string name;
    Condition condition;
    Command command;
};

void PrintTo(const NoSetAside& c, std::ostream* out) {
    *out << c.name;
}

class NoSetAsideTest : public CompleteTest, public ::testing::WithParamInterface<NoSetAside> {
protected:
    // The alert of a command that cannot make its set-aside folder.
    static Alert StopAlert(Command command) {
        switch (command) {
            case Command::Load:
                return {"The selected Profile could not be loaded.",
                        Report("MainWindow.RecallProfile")};
            case Command::Trash:
                return {"An error occurred when attempting to trash FCP's active preferences.",
                        Report("MainWindow.TrashActive")};
            case Command::Delete:
                return {"The Selected Profile could not be deleted.",
                        "Make sure the Selected Profile folder is valid and writeable."};
            default:
                return {
                    "Error: Unable to create folder for setting aside old Profile.  Please "
                    "ensure that the 'Deleted' folder is not locked or Read-only on the "
                    "Finder level (by selecting it, and using File > Get Info.",
                    Report("MainWindow.StoreActiveSelected")};
        }
    }
    static const char* Label(Command command) {
        switch (command) {
            case Command::Load:
                return "MainWindow.RecallProfile";
            case Command::Trash:
                return "MainWindow.TrashActive";
            case Command::Delete:
                return "MainWindow.DeleteProfile";
            default:
                return "MainWindow.StoreActiveSelected";
        }
    }
    static bool Asks(Command command) {
        return command == Command::Delete || command == Command::SaveOver;
    }
};

// The conditions in which no set-aside folder can be made stop the command before it
// touches anything, with its alert; a name that is taken is passed over for the same name
// with " 2", and what holds it is left alone (a link is never followed).
TEST_P(NoSetAsideTest, CommandStopsOrTakesTheNextName) {
    const NoSetAside& c = GetParam();
    const bool stops =
        c.condition != Condition::NameTakenByAFile && c.condition != Condition::NameTakenByALink;
    if (c.condition == Condition::NoFreeInodes && !MountLibraryVolume("size=8m,nr_inodes=64"))
        GTEST_SKIP() << "a volume of its own needs root";
    ActivePreferences("active");
    StoredProfile("Alpha");
    Prefs::mLastFolderCopied = "Alpha";
    Prefs::SavePrefsFile();
    Window().PopulateData();
    const fs::path taken = deleted / Named(SetAsidePrefix(c.command));
    const fs::path elsewhere = root / "elsewhere";
    switch (c.condition) {
        case Condition::ReadOnlyLibrary:
            if (::geteuid() != 0 || !MakeReadOnly(library))
                GTEST_SKIP() << "a read-only library needs a read-only mount: run as root";
            break;
        case Condition::DeletedIsAFile:
            fs::remove_all(deleted);
            WriteFile(deleted, "not a folder");
            break;
        case Condition::NoFreeInodes:
            FillInodes(backups);
            break;
        case Condition::NameTakenByAFile:
            WriteFile(taken, "someone else's");
            break;
        case Condition::NameTakenByALink:
            fs::create_directories(elsewhere);
            fs::create_directory_symlink(elsewhere, taken);
            break;
    }
    const std::string settings = Settings();
    const Listing activeBefore = Tree(userData);
    const Listing alphaBefore = Tree(profiles / "Alpha");
    const auto before = TakeInventory();

    Run(c.command, "Alpha");

    std::vector<Alert> alerts = Alerts();
    if (Asks(c.command) && !alerts.empty())
        alerts.erase(alerts.begin());  // the question
    if (stops) {
        // A Deleted that is no folder may also be reported as not found.
        const Alert notFound{"The Deleted folder could not be found.", Report(Label(c.command))};
        if (!(c.condition == Condition::DeletedIsAFile && alerts == std::vector{notFound})) {
            EXPECT_EQ(alerts, std::vector{StopAlert(c.command)});
        }
        // Nothing touched, nothing recorded.
        EXPECT_EQ(TakeInventory().LostFrom(before, {}), std::vector<std::string>{});
        EXPECT_EQ(Tree(userData), activeBefore);
        EXPECT_EQ(ReadFile(plist), "active plist");
        EXPECT_EQ(Contents(profiles / "Alpha"), alphaBefore);
        EXPECT_EQ(Entries(trash), std::vector<std::string>{});
        EXPECT_EQ(Settings(), settings);
        return;
    }

    // The name stays with what held it.
    if (c.condition == Condition::NameTakenByAFile) {
        EXPECT_EQ(ReadFile(taken), "someone else's");
    } else {
        EXPECT_EQ(fs::read_symlink(taken), elsewhere);
        EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{}) << "written through a link";
    }
    EXPECT_EQ(LostSince(before), std::vector<std::string>{});
    EXPECT_EQ(alerts, std::vector<Alert>{});
    const fs::path next = deleted / (Named(SetAsidePrefix(c.command)) + " 2");
    switch (c.command) {
        case Command::Load:
            EXPECT_EQ(Contents(next), SetAsideOf("active"));
            EXPECT_EQ(ReadFile(plist), "Alpha plist");
            break;
        case Command::Trash:
            EXPECT_EQ(Contents(next), SetAsideOf("active"));
            EXPECT_FALSE(fs::exists(plist));
            break;
        case Command::Delete:
            EXPECT_EQ(Contents(next / "Alpha"), alphaBefore);
            EXPECT_FALSE(fs::exists(profiles / "Alpha"));
            break;
        default:
            EXPECT_EQ(Contents(next / "Alpha"), alphaBefore);
            EXPECT_EQ(Contents(profiles / "Alpha"), SetAsideOf("active"));
            break;
    }
}

std::vector<NoSetAside> NoSetAsideCases() {
    const std::pair<const char*, Condition> conditions[] = {
        {"ReadOnlyLibrary", Condition::ReadOnlyLibrary},
        {"DeletedIsAFile", Condition::DeletedIsAFile},
        {"NoFreeInodes", Condition::NoFreeInodes},
        {"NameTakenByAFile", Condition::NameTakenByAFile},
        {"NameTakenByALink", Condition::NameTakenByALink},
    };
    const std::pair<const char*, Command> commands[] = {
        {"Load", Command::Load},
        {"Trash", Command::Trash},
        {"Delete", Command::Delete},
        {"SaveOver", Command::SaveOver},
    };
    std::vector<NoSetAside> cases;
    for (const auto& [conditionName, condition] : conditions)
        for (const auto& [commandName, command] : commands)
            cases.push_back({std::string(conditionName) + "_" + commandName, condition, command});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Conditions, NoSetAsideTest, ::testing::ValuesIn(NoSetAsideCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace completetest
