// A new profile (save as new, create, duplicate, and the new half of a save over) is
// complete before it has a name: a failure anywhere in its making, at any depth, the plist
// included, leaves nothing under the name and tells the user, and a save over that is killed
// at any moment leaves the complete old or the complete new profile under the name.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "CompleteFixture.h"
#include "MainWindow.h"

namespace fs = std::filesystem;

namespace completetest {
namespace {

// What keeps the new profile from being complete.
enum class Failure {
    PlistDoesNotFit,       // only the plist is too big for what is left
    TopItemDoesNotFit,     // an entry of the source is too big
    NestedFileDoesNotFit,  // a file two levels down is too big
    NestedSocket,          // a socket two levels down, which no copy can carry
    NoSpaceLeft,           // the Profiles volume is full to the last byte
};

struct Incomplete {
    std::string name;
    Failure failure;
    Command command;
};

void PrintTo(const Incomplete& c, std::ostream* out) {
    *out << c.name;
}

class IncompleteProfileTest : public CompleteTest,
                              public ::testing::WithParamInterface<Incomplete> {
protected:
    // The alert that ends a command whose new profile could not be made complete.
    static Alert FailureAlert(Command command) {
        switch (command) {
            case Command::Store:
                return {"Data could not be saved into a New Profile.",
                        "An error occurred when storing the Final Cut Pro User Data in the New "
                        "Profile."};
            case Command::Create:
                return {"New Profile could not be created.",
                        "An error occurred when copying the Final Cut Pro User Data into the New "
                        "Profile."};
            case Command::Duplicate:
                return {"Data could not be duplicated into a New Profile.",
                        "An error occurred when duplicating the Selected Profile into the New "
                        "Profile."};
            default:
                return {
                    "FCP's current configuration could not be Saved into the Selected "
                    "Profile.",
                    "An error occurred when storing the Final Cut Pro User Data in the "
                    "Selected Profile."};
        }
    }
};

// The library is a small volume of its own (3 MB). Whatever keeps the new profile from being
// complete, nothing takes its name (no partial profile, no empty folder, no temporary left),
// the profile saved over stays whole in its place with nothing set aside, the settings are
// not written, and the command's failure alert is the last thing the user sees; the dialog
// stays open for another try.
TEST_P(IncompleteProfileTest, NothingTakesTheName) {
    const Incomplete& c = GetParam();
    if (!MountLibraryVolume("size=3m,mode=0777"))
        GTEST_SKIP() << "a volume of its own needs root";
    ActivePreferences("active");
    StoredProfile("Beta");
    WriteFile(profiles / "Source/Keys.fcmap", "Source keys");
    WriteFile(profiles / "Source/com.apple.FinalCutPro.plist", "Source plist");
    // A duplicate's source is on the volume itself: its big file fits once, not twice.
    const bool fromProfile = c.command == Command::Duplicate;
    const fs::path source = fromProfile ? profiles / "Source" : userData;
    const std::string big(fromProfile ? 2 << 20 : 4 << 20, 'b');
    switch (c.failure) {
        case Failure::PlistDoesNotFit:
            WriteFile(plist, big);
            break;
        case Failure::TopItemDoesNotFit:
            WriteFile(source / "Big.fcset", big);
            break;
        case Failure::NestedFileDoesNotFit:
            WriteFile(source / "Extra/Deeper/big.fcset", big);
            WriteFile(source / "Extra/Deeper/small.fcset", "small");
            break;
        case Failure::NestedSocket:
            MakeSocket(source / "Extra/Deeper/socket");
            WriteFile(source / "Extra/Deeper/small.fcset", "small");
            break;
        case Failure::NoSpaceLeft:
            fs::create_directory(profiles / "Filler");
            FillBytes(profiles / "Filler/ballast");
            break;
    }
    const std::vector<std::string> entries = Entries(profiles);
    const Listing beta = Tree(profiles / "Beta");
    const Listing sourceTree = Tree(profiles / "Source");
    const std::string settings = Settings();
    const auto before = TakeInventory();

    const char* profile = c.command == Command::SaveOver    ? "Beta"
                          : c.command == Command::Duplicate ? "Source"
                                                            : "";
    Run(c.command, profile, "New");

    EXPECT_EQ(Alerts().empty() ? Alert() : Alerts().back(), FailureAlert(c.command))
        << "the last thing the user was told";
    EXPECT_EQ(Entries(profiles), entries) << "a name was taken, or a temporary stayed";
    EXPECT_EQ(Contents(profiles / "Beta"), beta);
    EXPECT_EQ(Contents(profiles / "Source"), sourceTree);
    EXPECT_EQ(Entries(deleted), std::vector<std::string>{}) << "something was set aside";
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(LostSince(before), std::vector<std::string>{});
    if (c.command != Command::SaveOver)
        ExpectDialogOpenAndIdle();
}

std::vector<Incomplete> IncompleteCases() {
    return {
        {"PlistDoesNotFit_SaveAsNew", Failure::PlistDoesNotFit, Command::Store},
        {"PlistDoesNotFit_Create", Failure::PlistDoesNotFit, Command::Create},
        {"PlistDoesNotFit_SaveOver", Failure::PlistDoesNotFit, Command::SaveOver},
        {"NestedFileDoesNotFit_Create", Failure::NestedFileDoesNotFit, Command::Create},
        {"NestedFileDoesNotFit_Duplicate", Failure::NestedFileDoesNotFit, Command::Duplicate},
        {"NestedSocket_Create", Failure::NestedSocket, Command::Create},
        {"NestedSocket_Duplicate", Failure::NestedSocket, Command::Duplicate},
        {"TopItemDoesNotFit_SaveAsNew", Failure::TopItemDoesNotFit, Command::Store},
        {"TopItemDoesNotFit_Create", Failure::TopItemDoesNotFit, Command::Create},
        {"TopItemDoesNotFit_Duplicate", Failure::TopItemDoesNotFit, Command::Duplicate},
        {"TopItemDoesNotFit_SaveOver", Failure::TopItemDoesNotFit, Command::SaveOver},
        {"NoSpaceLeft_SaveOver", Failure::NoSpaceLeft, Command::SaveOver},
    };
}

INSTANTIATE_TEST_SUITE_P(Failures, IncompleteProfileTest, ::testing::ValuesIn(IncompleteCases()),
                         [](const auto& info) { return info.param.name; });

// ---- killed during a save over

// A save over run in a child process and killed (SIGKILL) at many moments from its start to
// its end: after each kill the profile's name holds the complete old or the complete new
// profile, never nothing and never a part, and every file of the old one is still in the
// library (in its place, set aside, or where the command was swapping it out).
TEST_F(CompleteTest, SaveOverKilledAtAnyMomentLeavesTheOldOrTheNewProfile) {
    using std::chrono::microseconds;
    ActivePreferences("active");
    ManyFiles(userData / "Button Bars", 600, "bar");
    StoredProfile("Beta");
    const fs::path beta = profiles / "Beta";
    const fs::path pristine = root / "pristine";
    fs::copy(beta, pristine, fs::copy_options::recursive);
    const Listing oldTree = Tree(beta);
    Window().PopulateData();
    Select("Beta");

    // Runs the save over in a child; kills it after `delay` unless that is negative.
    const auto saveOver = [&](microseconds delay, bool& killed) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            dialogs.QueueAnswer(MessageDialog::Pressed::Action);  // "Selected Profile"
            Window().StoreProcess();
            ::_exit(0);
        }
        if (delay.count() >= 0) {
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        killed = WIFSIGNALED(status);
        return std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start);
    };
    const auto restore = [&] {
        fs::remove_all(beta);
        for (const std::string& name : Entries(profiles))
            if (name.starts_with(".hv-"))
                fs::remove_all(profiles / name);
        for (const std::string& name : Entries(deleted)) fs::remove_all(deleted / name);
        fs::copy(pristine, beta, fs::copy_options::recursive);
    };

    bool killed = false;
    const microseconds whole = saveOver(microseconds(-1), killed);
    ASSERT_FALSE(killed);
    ASSERT_TRUE(fs::is_directory(beta)) << "the save over did not complete";
    const Listing newTree = Tree(beta);
    ASSERT_NE(newTree, oldTree);
    restore();

    // Kills spread over the command's measured length; one that came after the command had
    // ended tests nothing, so the trials go on until enough kills came while it ran (a busy
    // machine stretches the command and the kills alike).
    constexpr int kKillsWanted = 24;
    constexpr int kMostTrials = 160;
    int killedDuring = 0, trials = 0;
    std::vector<std::string> broken;
    for (; trials < kMostTrials && killedDuring < kKillsWanted; ++trials) {
        const microseconds delay = whole * (trials % kKillsWanted) / kKillsWanted;
        testsupport::Inventory before;
        before.Add("profiles", profiles);
        saveOver(delay, killed);
        killedDuring += killed;
        const std::string moment = std::to_string(delay.count()) + " us";
        if (!fs::is_directory(beta))
            broken.push_back(moment + ": no profile under the name");
        else if (const Listing now = Tree(beta); now != oldTree && now != newTree)
            broken.push_back(moment + ": a part of a profile under the name");
        testsupport::Inventory after;
        after.Add("profiles", profiles);
        after.Add("deleted", deleted);
        for (const std::string& lost :
             after.LostFrom(before, {{"profiles", {"profiles", "deleted"}}}))
            broken.push_back(moment + ": lost " + lost);
        restore();
    }
    EXPECT_EQ(broken, std::vector<std::string>{})
        << killedDuring << " of " << trials << " kills came while the command ran";
    EXPECT_EQ(killedDuring, kKillsWanted) << "the kills came after the command had ended";
}

}  // namespace
}  // namespace completetest
