/*
 * Implements the fixture for the shared-library tests: helpers that act as the other account, run
 * the window's commands, read back the alerts shown, and build or inspect the library's files.
 * SetUp builds state in a fixed order: the base fixture, the root check, a fixed clock, the
 * derived paths, the shared folder opened, the Trash folders, the active preferences, the profile
 * Alpha and the sentinels. Commands select a profile and then run a menu item or button, with any
 * question's answer queued on dialogs before the command asks it. RaceTally gathers each run's
 * problems so a race reports how many runs each kind of problem hit.
 */
#include "OtherAccountFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "BevelButton.h"
#include "Controls.h"
#include "Date.h"
#include "InputWindow.h"
#include "PrefsSheet.h"
#include "Trees.h"

namespace sharedlibrarytest {

using testsupport::RaceEvent;
using testsupport::RacePredicate;

// Alerts are compared as "message / explanation", so tests build the expected explanation with
// this text and the command's label.
std::string Report(const std::string& label) {
    return "If this occurs again, and you think it shouldn't, please report this to Harrowby "
           "Support (along with the precise circumstances) as:  " +
           label + " Error.";
}

::testing::AssertionResult IsOneOf(const std::string& alert,
                                   const std::vector<std::string>& expected) {
    // The match is exact, whole string against whole string.
    if (std::find(expected.begin(), expected.end(), alert) != expected.end())
        return ::testing::AssertionSuccess();
    // The failure lists every expected alert, one per line, under the alert that was actually
    // said.
    auto failure = ::testing::AssertionFailure() << "said \"" << alert << "\", expected one of:";
    for (const std::string& e : expected) failure << "\n  \"" << e << "\"";
    return failure;
}

// ---- RaceTally

void RaceTally::Run(const std::vector<std::string>& problems) {
    // A run with no problems still counts, so Clean can say "in N runs".
    ++runs_;
    std::set<std::string> seen;
    for (const std::string& p : problems) {
        // A problem repeated within one run counts once, so counts_ holds runs, not occurrences:
        // runs {"a","a"} then {"a","b"} give a in 2 runs and b in 1, with order_ a, b.
        if (!seen.insert(p).second)
            continue;
        if (counts_[p]++ == 0)
            order_.push_back(p);
    }
}

::testing::AssertionResult RaceTally::Clean() const {
    // Clean only when no run had any problem.
    if (counts_.empty())
        return ::testing::AssertionSuccess() << runs_ << " runs";
    auto failure = ::testing::AssertionFailure();
    failure << "in " << runs_ << " runs:";
    size_t shown = 0;
    for (const std::string& p : order_) {
        // Shows at most 25 kinds in first-seen order: with 30 kinds, 25 lines and then "... and 5
        // more".
        if (++shown > 25) {
            failure << "\n  ... and " << order_.size() - 25 << " more";
            break;
        }
        failure << "\n  " << p << ": in " << counts_.at(p) << " of " << runs_ << " runs";
    }
    return failure;
}

// ---- OtherAccountTest

void OtherAccountTest::SetUp() {
    MainWindowFixture::SetUp();
    // GTEST_SKIP returns from SetUp here, so none of the setup below runs without root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "Playing another local account needs root (the tests become uid "
                     << testsupport::kUnprivilegedUser << " in a child process): run as root";
    // The fixed clock makes the commands' set-aside folders and archives end in kStamp.
    Date::SetNowForTesting(testsupport::LocalTime(2008, 11, 23, 14, 5, 9));
    deleted = library / Globals::kDeletedName;
    backups = library / Globals::kBackupsName;
    plist = preferences / Globals::kPlistFCPName;
    etc = root / "etc";
    // The shared folder is opened before the Trash, preferences, profile and sentinels are made.
    OpenSharedFolderToOtherAccounts();
    // The Trash exists, as on an account that has used it: what the program may make in
    // HOME stays inside folders of its own.
    fs::create_directories(trash);
    fs::create_directories(trash.parent_path() / "info");
    ActivePreferences();
    StoredProfile("Alpha");
    sentinels.Plant(home, etc);
}

void OtherAccountTest::TearDown() {
    // The hook is cleared before the base teardown, so a hook one test set does not reach the
    // next.
    Globals::SetPrefsSheetHook({});
    MainWindowFixture::TearDown();
}

void OtherAccountTest::AsOther(const std::function<bool()>& body, const std::string& what) {
    // ADD_FAILURE does not stop the test; the steps after a failed body still run.
    if (!testsupport::AsOtherAccount(body))
        ADD_FAILURE() << "the other account could not " << what;
}

void OtherAccountTest::OthersProfile(const std::string& name,
                                     const std::map<std::string, std::string>& files,
                                     const std::map<std::string, std::string>& links) {
    const fs::path profile = profiles / name;
    AsOther(
        [&] {
            std::error_code ec;
            // Errors from folders and file writes are ignored; only a link that cannot be made
            // ends the body with false, and otherwise the result is whether the profile is a
            // folder.
            fs::create_directories(profile, ec);
            for (const auto& [path, contents] : files) {
                fs::create_directories((profile / path).parent_path(), ec);
                WriteFile(profile / path, contents);
            }
            for (const auto& [path, target] : links) {
                fs::create_directories((profile / path).parent_path(), ec);
                fs::create_symlink(target, profile / path, ec);
                if (ec)
                    return false;
            }
            return fs::is_directory(profile);
        },
        "make its profile " + name);
}

void OtherAccountTest::ReplaceByLink(const fs::path& item, const fs::path& target) {
    // UndoReplaceByLink builds the same ".orig " name to find the original again.
    const fs::path away = item.parent_path() / (".orig " + item.filename().string());
    AsOther(
        [&] {
            struct stat st {};
            // When nothing is at `item`, the rename is skipped and the link is planted where
            // nothing was; a failed rename returns false before any link is made.
            if (::lstat(item.c_str(), &st) == 0 && ::rename(item.c_str(), away.c_str()) != 0)
                return false;
            return ::symlink(target.c_str(), item.c_str()) == 0;
        },
        "put a link in place of " + item.string());
}

void OtherAccountTest::UndoReplaceByLink(const fs::path& item) {
    const fs::path away = item.parent_path() / (".orig " + item.filename().string());
    // The link goes first; if an original was set aside, whatever now stands at `item` is removed
    // before the original is renamed back.
    if (IsLink(item))
        ::unlink(item.c_str());
    struct stat st {};
    if (::lstat(away.c_str(), &st) == 0) {
        testsupport::RemoveTreeAnyDepth(item);
        ::rename(away.c_str(), item.c_str());
    }
}

RacePredicate OtherAccountTest::NewHiddenEntry() {
    // Matches only creations whose names start with a dot and are longer than one character,
    // leaving out the racer's own names.
    return [](const RaceEvent& e) {
        return e.Is(IN_CREATE) && e.name.size() > 1 && e.name[0] == '.' &&
               !testsupport::IsRacerName(e.name);
    };
}

// ---- commands

void OtherAccountTest::Menu(const char* name) {
    EXPECT_TRUE(Window().HandleMenuCommand(name)) << name;
}

void OtherAccountTest::Load(const std::string& name) {
    Select(name);
    Get<BevelButton>("ButtonRecall").Push();
}

void OtherAccountTest::Trash() {
    Menu("FileTrash");
}

void OtherAccountTest::SaveOver(const std::string& name) {
    Select(name);
    // Queued before the menu runs, so the question finds its answer while the command runs.
    dialogs.QueueAnswer(MessageDialog::Pressed::Action);  // "Selected Profile"
    Menu("FileStore");
}

void OtherAccountTest::Delete(const std::string& name) {
    Select(name);
    dialogs.QueueAnswer(MessageDialog::Pressed::Action);  // "Delete"
    Menu("LibraryDelete");
}

void OtherAccountTest::Backup() {
    Menu("LibraryBackup");
}

namespace {

InputWindow* OpenDialog() {
    for (::Window* w : ::Window::OpenWindows())
        if (auto* dialog = dynamic_cast<InputWindow*>(w))
            return dialog;
    return nullptr;
}

}  // namespace

bool OtherAccountTest::NewProfile(NewKind kind, const std::string& name,
                                  const std::string& source) {
    switch (kind) {
        case NewKind::Store:
            // Nothing selected makes Save ask for a new profile's name.
            Select("");
            Menu("FileStore");
            break;
        case NewKind::Create:
            Menu("LibraryCreate");
            break;
        case NewKind::Duplicate:
            Select(source);
            Menu("LibraryDuplicate");
            break;
    }
    InputWindow* dialog = OpenDialog();
    if (!dialog)
        return false;  // the command stopped before it asked for a name, with its alert
    dialog->Control<EditField>("FieldInput").SetText(name);
    dialog->Control<PushButton>("ButtonOK").Push();
    // True when the dialog that took the name is no longer the first InputWindow open; if it is,
    // it is closed and the command counts as failed.
    if (OpenDialog() != dialog)
        return true;
    dialog->Close();
    EXPECT_EQ(OpenDialog(), nullptr) << "the dialog stayed busy after the command";
    return false;
}

std::vector<std::string> OtherAccountTest::Alerts() const {
    std::vector<std::string> alerts;
    for (const auto& shown : dialogs.Dialogs()) {
        const std::string& m = shown.dialog.message;
        // rfind at position 0 is a prefix test; it skips the two questions the commands ask.
        if (m.rfind("Do you wish to save FCP's current configuration", 0) == 0 ||
            m.rfind("Are you sure you want to Delete", 0) == 0)
            continue;
        alerts.push_back(m + " / " + shown.dialog.explanation);
    }
    return alerts;
}

bool OtherAccountTest::Said(const std::string& message) const {
    for (const auto& shown : dialogs.Dialogs())
        if (shown.dialog.message == message)
            return true;
    return false;
}

std::string OtherAccountTest::Settings() const {
    return ReadFile(preferences / Prefs::kPrefsFileName);
}

// ---- state

bool OtherAccountTest::LibraryOnAVolumeOfItsOwn(const char* size) {
    if (!MountTmpfs(library, (std::string("mode=0777,size=") + size).c_str()))
        return false;
    for (const fs::path& folder : {profiles, deleted, backups}) {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
    }
    StoredProfile("Alpha");
    return true;
}

void OtherAccountTest::ActivePreferences() {
    Empty(userData);
    WriteFile(userData / "Window Layouts/Standard.fcwnl", "active layout");
    WriteFile(userData / "Keys.fcmap", "active keys");
    WriteFile(userData / "Render.fcpch", "cache");
    WriteFile(userData / "Notes.txt", "notes");
    ::unlink(plist.c_str());
    WriteFile(plist, "active plist");
}

void OtherAccountTest::StoredProfile(const std::string& name) {
    WriteFile(profiles / name / "Window Layouts/Standard.fcwnl", name + " layout");
    WriteFile(profiles / name / "Keys.fcmap", name + " keys");
    WriteFile(profiles / name / "com.apple.FinalCutPro.plist", name + " plist");
    WriteFile(profiles / name / "extra.txt", name + " extra");
}

void OtherAccountTest::Empty(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // All entries are gathered before any is removed; a missing folder gives no entries through
    // `ec`.
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e.path());
    for (const fs::path& e : entries) testsupport::RemoveTreeAnyDepth(e);
}

void OtherAccountTest::ClearProfiles(const std::set<std::string>& keep) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(profiles, ec))
        if (!keep.count(e.path().filename().string()))
            entries.push_back(e.path());
    for (const fs::path& e : entries) testsupport::RemoveTreeAnyDepth(e);
}

std::vector<std::string> OtherAccountTest::UsersHiddenEntries() const {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(profiles, ec)) {
        const std::string name = e.path().filename().string();
        // Counts only hidden entries owned by this process's effective uid, not the other
        // account's.
        if (name[0] == '.' && OwnerOf(e.path()) == ::geteuid())
            left.push_back(name);
    }
    return left;
}

uid_t OtherAccountTest::OwnerOf(const fs::path& item) {
    struct stat st {};
    // uid_t(-1) when the item cannot be lstat'd.
    return ::lstat(item.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

bool OtherAccountTest::IsLink(const fs::path& item) {
    struct stat st {};
    return ::lstat(item.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> OtherAccountTest::TreeOrNone(const fs::path& folder) {
    // lstat is used, so a link to a folder also gives {"(no folder)"}.
    if (!IsRealFolder(folder))
        return {"(no folder)"};
    return Tree(folder);
}

fs::path OtherAccountTest::LinkTarget(const fs::path& item) {
    std::error_code ec;
    // A read error, for an item that is no link or is missing, gives an empty path.
    return fs::read_symlink(item, ec);
}

bool OtherAccountTest::IsRealFolder(const fs::path& item) {
    struct stat st {};
    return ::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sharedlibrarytest
