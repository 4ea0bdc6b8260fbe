// Each command that changes Final Cut Pro's preferences or the profiles, run while one of its
// system calls fails: nothing is lost, every visible profile is whole, the active preferences
// are the old ones or the new ones, and a command that changed nothing says so.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "CompleteFixture.h"
#include "Controls.h"
#include "FaultInjection.h"
#include "Globals.h"
#include "InputWindow.h"
#include "LibraryCheck.h"
#include "Prefs.h"

namespace fs = std::filesystem;
using testsupport::faults::Call;
using testsupport::faults::Fault;

namespace completetest {
namespace {

constexpr const char* kIncomplete = "Error: Operation may be incomplete.";

// The message a command shows when it did not complete.
const char* FailureOf(Command command) {
    switch (command) {
        case Command::Load:
            return "The selected Profile could not be loaded.";
        case Command::Trash:
            return "An error occurred when attempting to trash FCP's active preferences.";
        case Command::SaveOver:
            return "FCP's current configuration could not be Saved into the Selected Profile.";
        case Command::Store:
            return "Data could not be saved into a New Profile.";
        case Command::Create:
            return "New Profile could not be created.";
        default:
            return "";
    }
}

class FailureFixture : public CompleteTest {
protected:
    // The state every trial starts from: Final Cut Pro's active preferences and the profile
    // "Alpha", nothing set aside, nothing in the Trash, the window refreshed.
    void Prepare() {
        for (const fs::path& folder :
             {preferences, profiles, deleted, trash, trash.parent_path() / "info"}) {
            if (!fs::is_directory(folder))
                continue;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename() != Globals::kCommandLockName)
                    fs::remove_all(entry.path());
        }
        fs::create_directories(userData);
        ActivePreferences();
        StoredProfile("Alpha");
        Prefs::mLastFolderCopied.clear();
        Prefs::mLastFolderCopiedWasStored = false;
        Window().PopulateData();
        dialogs.Clear();
    }

    // Runs the command on "Alpha" (load, save over), or with "New" typed into the name-entry
    // dialog when the command opens it.
    void RunCommand(Command command) {
        if (command == Command::Store || command == Command::Create) {
            Window().PopulateData();
            Select("");
            Menu(command == Command::Store ? "FileStore" : "LibraryCreate");
            InputWindow* dialog = OpenDialog();
            if (!dialog || dialog->IsClosed())
                return;  // the command stopped before the dialog
            dialog->Control<EditField>("FieldInput").SetText("New");
            dialog->Control<PushButton>("ButtonOK").Push();
            return;
        }
        Run(command, command == Command::Load || command == Command::SaveOver ? "Alpha" : "");
    }

    // What the user sees of a command's outcome: the active preferences (cache files, which
    // are never worth keeping, aside) and every visible profile, each with its contents.
    Listing State() const {
        Listing state;
        for (const std::string& line : Contents(userData))
            if (!line.starts_with('.') && !Globals::IsCacheFile(line.substr(0, line.find('='))))
                state.push_back("user data/" + line);
        state.push_back(fs::exists(plist) ? "plist=" + ReadFile(plist) : "no plist");
        for (const std::string& line : Contents(profiles))
            if (!line.starts_with('.'))
                state.push_back("profiles/" + line);
        return state;
    }

    // One trial: the command run from the prepared state with `fault` armed. Checks what every
    // outcome must hold; `before` and `after` are the states without the fault and after a
    // clean run of the command.
    void Trial(Command command, const Fault& fault, const Listing& before, const Listing& after) {
        Prepare();
        const testsupport::Inventory inventory = TakeInventory();
        testsupport::faults::Arm(fault);
        RunCommand(command);
        const bool fired = testsupport::faults::Disarm();
        const std::string trial =
            std::string(NameOf(command)) + ", " + testsupport::faults::NameOf(fault.call) + " " +
            std::strerror(fault.error) + " at call " + std::to_string(fault.nth) +
            (fault.contains.empty() ? "" : " of " + fault.contains);
        ++trials;
        EXPECT_EQ(LostSince(inventory), std::vector<std::string>{}) << trial;
        const Listing state = State();
        const std::vector<Alert> alerts = Outcomes();
        const auto said = [&](const std::string& message) {
            return std::any_of(alerts.begin(), alerts.end(),
                               [&](const Alert& a) { return a.first == message; });
        };
        if (state == before) {
            ++unchanged;
            // A command that changed nothing because of the fault says so.
            if (fired)
                EXPECT_FALSE(alerts.empty()) << trial << ": a silent failure";
        } else if (state == after) {
            ++completed;
            // Never a failure alert for a command that completed.
            EXPECT_FALSE(said(FailureOf(command)) || said(kIncomplete))
                << trial << ": completed, but said it failed: " << alerts[0].first;
        } else {
            ADD_FAILURE() << trial << ": neither the old state nor the new one:\n"
                          << ::testing::PrintToString(state);
        }
    }

    // The alerts shown, without the save's question (which is no alert of an outcome).
    std::vector<Alert> Outcomes() const {
        std::vector<Alert> alerts = Alerts();
        std::erase_if(alerts, [](const Alert& a) { return a.first.starts_with("Do you wish"); });
        return alerts;
    }

    void TearDown() override {
        testsupport::faults::Disarm();
        CompleteTest::TearDown();
    }

    int trials = 0, unchanged = 0, completed = 0;
};

// ---- every call of a kind failing in turn

struct SweepCase {
    Command command;
    Call call;
    int error;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << NameOf(c.command) << ", " << testsupport::faults::NameOf(c.call) << " "
         << std::strerror(c.error);
}

class FailingCallTest : public FailureFixture, public ::testing::WithParamInterface<SweepCase> {};

// The command runs once without a fault, counting its calls of the kind; then each of those
// calls (a sample of at most kTrials, spread over them) fails in a trial of its own.
TEST_P(FailingCallTest, EachCommandEndsWithTheOldStateOrTheNewOneAndSaysWhich) {
    constexpr int kTrials = 12;
    const SweepCase& c = GetParam();
    Prepare();
    const Listing before = State();
    testsupport::faults::Arm({c.call, INT_MAX, c.error, root.string()});
    RunCommand(c.command);
    testsupport::faults::Disarm();
    const int calls = testsupport::faults::Counted();
    ASSERT_EQ(Outcomes(), std::vector<Alert>{});
    const Listing after = State();
    ASSERT_NE(after, before);
    ASSERT_GT(calls, 0);

    std::vector<int> nth;
    for (int i = 0; i < kTrials; ++i) nth.push_back(1 + int(i * std::int64_t(calls) / kTrials));
    nth.erase(std::unique(nth.begin(), nth.end()), nth.end());
    for (const int n : nth) Trial(c.command, {c.call, n, c.error, root.string()}, before, after);
    RecordProperty("trials", trials);
    RecordProperty("unchanged", unchanged);
    RecordProperty("completed", completed);
}

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    for (const Command command :
         {Command::Load, Command::Store, Command::SaveOver, Command::Create, Command::Trash}) {
        for (const Call call : {Call::Stat, Call::Open})
            for (const int error : {EIO, EACCES}) cases.push_back({command, call, error});
        for (const Call call : {Call::Rename, Call::Mkdir, Call::Write, Call::Fsync})
            for (const int error : {ENOSPC, EIO}) cases.push_back({command, call, error});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, FailingCallTest, ::testing::ValuesIn(SweepCases()));

// ---- one look-up failing for good

struct LookUpCase {
    Command command;
    const char* path;  // the look-ups of paths that hold this fail, all of them
    Call call;
};

void PrintTo(const LookUpCase& c, std::ostream* out) {
    *out << NameOf(c.command) << ", " << testsupport::faults::NameOf(c.call) << " of " << c.path;
}

class FailingLookUpTest : public FailureFixture,
                          public ::testing::WithParamInterface<LookUpCase> {};

// A folder or plist that cannot be looked up is never taken for a missing one: no profile is
// made without its plist, no load leaves Final Cut Pro without one; the command completes as
// without the fault (a look-up it did not need) or changes nothing and says so.
TEST_P(FailingLookUpTest, ACommandCompletesOrStopsAndSaysSo) {
    const LookUpCase& c = GetParam();
    Prepare();
    const Listing before = State();
    RunCommand(c.command);
    ASSERT_EQ(Outcomes(), std::vector<Alert>{});
    const Listing after = State();
    Trial(c.command, {c.call, 1, EIO, root.string(), c.path, true}, before, after);
}

std::vector<LookUpCase> LookUpCases() {
    std::vector<LookUpCase> cases;
    for (const Command command :
         {Command::Load, Command::Store, Command::SaveOver, Command::Create, Command::Trash})
        for (const char* path :
             {"/com.apple.FinalCutPro.plist", "/Library/Preferences", "/Library"})
            for (const Call call : {Call::Stat, Call::Open}) cases.push_back({command, path, call});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, FailingLookUpTest, ::testing::ValuesIn(LookUpCases()));

// ---- a load whose set-aside does not complete

// The second of the active items cannot be set aside: the first goes back, nothing of the
// profile comes in, and the load is not recorded.
TEST_F(FailureFixture, ALoadNeverGoesOnOverASetAsideThatDidNotComplete) {
    Prepare();
    const Listing before = State();
    const std::string settings = Settings();
    // The renames into the set-aside folder: the first goes, the second fails.
    testsupport::faults::Arm({Call::Rename, 2, EIO, deleted.string()});
    Run(Command::Load, "Alpha");
    ASSERT_TRUE(testsupport::faults::Disarm());
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Contents(deleted), Listing{});
    EXPECT_EQ(Alerts(),
              (std::vector<Alert>{{FailureOf(Command::Load), Report("MainWindow.RecallProfile")}}));
    EXPECT_EQ(Settings(), settings);
}

// ---- what the alerts say

// A load with no Profiles folder to be had (a file stands in its place) says so, before anything
// changes.
TEST_F(FailureFixture, ALoadWithoutTheProfilesFolderSaysItCouldNotBeFound) {
    Prepare();
    const Listing active = Contents(userData);
    Select("Alpha");
    fs::remove_all(profiles);
    WriteFile(profiles, "not a folder");
    Menu("FileRecall");
    EXPECT_EQ(Outcomes(), (std::vector<Alert>{{"The Profiles folder could not be found.",
                                               Report("MainWindow.RecallProfile")}}));
    EXPECT_EQ(Contents(userData), active);
    EXPECT_EQ(ReadFile(plist), "active plist");
    EXPECT_EQ(Contents(deleted), Listing{});
}

// A save over whose new folder cannot be made changes nothing and says what is true: the
// Profiles folder must be writeable; the old profile is untouched.
TEST_F(FailureFixture, ASaveOverWithoutItsNewFolderSaysTheProfilesFolderMustBeWriteable) {
    Prepare();
    const Listing before = State();
    testsupport::faults::Arm({Call::Mkdir, 1, ENOSPC, profiles.string()});
    RunCommand(Command::SaveOver);
    ASSERT_TRUE(testsupport::faults::Disarm());
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Outcomes(),
              (std::vector<Alert>{{FailureOf(Command::SaveOver),
                                   "Make sure Profiles folder is valid and writeable."}}));
}

// The refresh never takes a user data folder it could not look up for a missing one: it makes
// nothing in its place and says that the folder could not be read.
TEST_F(FailureFixture, TheRefreshSaysTheUserDataFolderCouldNotBeRead) {
    Prepare();
    fs::remove_all(userData);
    testsupport::faults::Arm({Call::Stat, 1, EIO, root.string(), "/Final Cut Pro User Data", true});
    Window().PopulateData();
    ASSERT_TRUE(testsupport::faults::Disarm());
    EXPECT_FALSE(fs::exists(userData));
    ASSERT_FALSE(Outcomes().empty());
    for (const Alert& alert : Outcomes())
        EXPECT_EQ(alert.first, "The 'FCP User Data Folder' could not be read.");
}

// ---- a new profile's permissions

// The last step of a new profile, its permissions 777, fails: the profile stands whole under its
// name, and the command says nothing of a failure. The permissions are owed to that very folder:
// it gets them when the next new profile is made, or at the next start.
TEST_F(FailureFixture, PermissionsThatFailedAreGivenLater) {
    const auto failedPermissions = [&](Command command, const std::string& name) {
        testsupport::faults::Arm({Call::Chmod, 1, EIO, (profiles / name).string(), "", true});
        Run(command, command == Command::SaveOver || command == Command::Duplicate ? "Alpha" : "",
            name);
        EXPECT_TRUE(testsupport::faults::Disarm()) << NameOf(command);
        EXPECT_EQ(Outcomes(), std::vector<Alert>{}) << NameOf(command);
        EXPECT_FALSE(Contents(profiles / name).empty()) << NameOf(command);
        EXPECT_EQ(ModeOf(profiles / name), 0700) << NameOf(command);
    };
    for (const Command command :
         {Command::Store, Command::Create, Command::Duplicate, Command::SaveOver}) {
        Prepare();
        const std::string name = command == Command::SaveOver ? "Alpha" : "New";
        failedPermissions(command, name);
        dialogs.Clear();
        Run(Command::Create, "", "Next");
        EXPECT_EQ(Outcomes(), std::vector<Alert>{}) << NameOf(command);
        EXPECT_EQ(ModeOf(profiles / name), 0777) << NameOf(command);
    }
    // A set-aside folder likewise: it is opened when the Deleted folder is next written to.
    Prepare();
    testsupport::faults::Arm({Call::Chmod, 1, EIO, deleted.string(), "", true});
    Run(Command::Load, "Alpha");
    EXPECT_TRUE(testsupport::faults::Disarm());
    EXPECT_EQ(Outcomes(), std::vector<Alert>{});
    const fs::path setAside = deleted / (std::string(SetAsidePrefix(Command::Load)) + kStamp);
    EXPECT_EQ(ModeOf(setAside), 0700);
    Run(Command::Trash);
    EXPECT_EQ(ModeOf(setAside), 0777);
    // A new profile that was owed its permissions when the program quit.
    Prepare();
    failedPermissions(Command::Store, "New");
    Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();  // as the program starts
    EXPECT_EQ(ModeOf(profiles / "New"), 0777);
}

// ---- two instances of one user

// Another instance holds the user's command lock: each command waits a short time, then says
// that it could not be done, and changes nothing; once the lock is free the command works.
TEST_F(FailureFixture, ACommandWaitsForAnotherInstanceThenSaysItCouldNotBeDone) {
    Globals::CommandLock::SetWaitForTesting(200);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string lockFile = (preferences / Globals::kCommandLockName).string();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other instance: only calls that are safe after a fork.
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char byte = held ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    for (const Command command :
         {Command::Load, Command::Trash, Command::SaveOver, Command::Store, Command::Create}) {
        Prepare();
        const Listing before = State();
        RunCommand(command);
        EXPECT_EQ(State(), before) << NameOf(command);
        ASSERT_EQ(Outcomes().size(), 1u) << NameOf(command);
        EXPECT_EQ(Outcomes()[0].first, FailureOf(command)) << NameOf(command);
    }

    ::close(release[1]);  // the other instance ends, and its lock with it
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::close(ready[0]);
    Prepare();
    const Listing before = State();
    Run(Command::Load, "Alpha");
    EXPECT_EQ(Alerts(), std::vector<Alert>{});
    EXPECT_NE(State(), before);
    Globals::CommandLock::SetWaitForTesting(2000);
}

}  // namespace
}  // namespace completetest
