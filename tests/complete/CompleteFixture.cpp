/*
 * Implements the helpers of the completeness fixture. SetUp pins the clock and derives the
 * Deleted, Backups and plist paths from the base fixture's folders. The builders write files whose
 * bytes carry a tag, so later listings show whose content stands where, and the fill helpers use
 * up a file system's bytes or inodes. Run drives a command through the main window's menus,
 * queuing the question's answer beforehand or typing a name into the open InputWindow.
 * TakeInventory and LostSince compare what the folders held before a command with what they hold
 * after it.
 */
#include "CompleteFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Controls.h"
#include "Date.h"
#include "InputWindow.h"
#include "Prefs.h"

namespace fs = std::filesystem;

namespace completetest {

std::string Report(const std::string& label) {
    // The label is appended whole, so Report("Backup") ends with "as:  Backup Error.".
    return "If this occurs again, and you think it shouldn't, please report this to Harrowby "
           "Support (along with the precise circumstances) as:  " +
           label + " Error.";
}

const char* NameOf(Command command) {
    switch (command) {
        case Command::Load:
            return "load";
        case Command::Trash:
            return "trash";
        case Command::Delete:
            return "delete";
        case Command::SaveOver:
            return "save over";
        case Command::Store:
            return "save as new";
        case Command::Create:
            return "create";
        case Command::Duplicate:
            return "duplicate";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void PrintTo(Command command, std::ostream* out) {
    *out << NameOf(command);
}

const char* SetAsidePrefix(Command command) {
    switch (command) {
        case Command::Load:
            return "OverwrittenFCPPrefs";
        case Command::Trash:
            return "TrashedFCPPrefs";
        case Command::Delete:
            return "DeletedUserProfile";
        case Command::SaveOver:
            return "OverwrittenUserProfile";
        // Store, Create and Duplicate set nothing aside and get the empty prefix.
        default:
            return "";
    }
}

void CompleteTest::SetUp() {
    MainWindowFixture::SetUp();
    // Every name a command stamps with the time then matches kStamp.
    Date::SetNowForTesting(testsupport::LocalTime(2008, 11, 23, 14, 5, 9));
    deleted = library / "Deleted";
    backups = library / "Backups";
    plist = preferences / "com.apple.FinalCutPro.plist";
    // The user-data folder exists from the start, even in tests that write no preferences.
    fs::create_directories(userData);
}

void CompleteTest::TearDown() {
    dialogs.onShow = nullptr;
    MainWindowFixture::TearDown();
}

void CompleteTest::ActivePreferences(const std::string& tag) {
    WriteFile(userData / "Window Layouts/Standard.fcwnl", tag + " layout");
    WriteFile(userData / "Keys.fcmap", tag + " keys");
    WriteFile(userData / "Render.fcpch", tag + " cache");
    WriteFile(userData / "Notes.txt", tag + " notes");
    WriteFile(plist, tag + " plist");
}

// Entries read as name=content; the cache and notes files that ActivePreferences writes are
// absent, as is the folder itself.
Listing CompleteTest::SetAsideOf(const std::string& tag) {
    return {"Keys.fcmap=" + tag + " keys", "Window Layouts",
            "Window Layouts/Standard.fcwnl=" + tag + " layout",
            "com.apple.FinalCutPro.plist=" + tag + " plist"};
}

void CompleteTest::StoredProfile(const std::string& name) {
    WriteFile(profiles / name / "Window Layouts/Standard.fcwnl", name + " layout");
    WriteFile(profiles / name / "Keys.fcmap", name + " keys");
    WriteFile(profiles / name / "com.apple.FinalCutPro.plist", name + " plist");
    WriteFile(profiles / name / "extra.txt", name + " extra");
    // Opens the profile folder to every account (0777).
    fs::permissions(profiles / name, fs::perms::all);
}

void CompleteTest::ManyFiles(const fs::path& folder, int count, const std::string& tag) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string name = "item " + std::to_string(i) + ".fcbtb";
        std::ofstream(folder / name, std::ios::binary) << tag << ' ' << i;
    }
}

void CompleteTest::FillBytes(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << file;
    // Writes 64 KiB chunks until a write fails with ENOSPC, then halves the size after each
    // failure: 65536, 32768, …, 1, and the loop ends when the size reaches 0. Any other error
    // fails the assertion.
    const std::string chunk(64 << 10, 'f');
    for (size_t size = chunk.size(); size > 0;) {
        if (::write(fd, chunk.data(), size) < 0) {
            ASSERT_EQ(errno, ENOSPC);
            size /= 2;  // the last pages fill with smaller writes
        }
    }
    ::close(fd);
}

void CompleteTest::FillInodes(const fs::path& folder) {
    for (int i = 0;; ++i) {
        // O_EXCL makes each open create a new empty file; the loop ends only when creation fails,
        // which must be for lack of space.
        const int fd = ::open((folder / ("filler " + std::to_string(i))).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            return;
        }
        ::close(fd);
    }
}

void CompleteTest::Menu(const char* name) {
    // A menu command the window does not handle fails the test, naming the menu.
    EXPECT_TRUE(Window().HandleMenuCommand(name)) << name;
}

InputWindow* CompleteTest::OpenDialog() {
    // The first InputWindow among the open windows, or null when none is open.
    for (::Window* w : ::Window::OpenWindows())
        if (auto* dialog = dynamic_cast<InputWindow*>(w))
            return dialog;
    return nullptr;
}

void CompleteTest::Run(Command command, const std::string& profile, const std::string& newName) {
    // The list is rebuilt first so that Select finds profiles written since.
    Window().PopulateData();
    Select(profile);
    switch (command) {
        case Command::Load:
            return Menu("FileRecall");
        case Command::Trash:
            return Menu("FileTrash");
        case Command::Delete:
            // Queued before the menu runs, so the answer is already waiting when the question is
            // shown.
            dialogs.QueueAnswer(MessageDialog::Pressed::Action);  // "Delete"
            return Menu("LibraryDelete");
        case Command::SaveOver:
            dialogs.QueueAnswer(MessageDialog::Pressed::Action);  // "Selected Profile"
            return Menu("FileStore");
        case Command::Store:
            // These three open the name-entry dialog; the break leads to the typing below.
            Menu("FileStore");
            break;
        case Command::Create:
            Menu("LibraryCreate");
            break;
        case Command::Duplicate:
            Menu("LibraryDuplicate");
            break;
    }
    InputWindow* dialog = OpenDialog();
    // Returns early when no dialog opened, so the controls below are never reached on null.
    ASSERT_NE(dialog, nullptr) << NameOf(command);
    dialog->Control<EditField>("FieldInput").SetText(newName);
    dialog->Control<PushButton>("ButtonOK").Push();
}

void CompleteTest::ExpectDialogOpenAndIdle() {
    InputWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr) << "the dialog closed";
    EXPECT_FALSE(dialog->IsClosed());
    EXPECT_TRUE(dialog->Control<PushButton>("ButtonOK").Enabled());
    EXPECT_TRUE(dialog->Control<PushButton>("ButtonCancel").Enabled());
    EXPECT_FALSE(dialog->Control<StaticText>("StatusInput").Visible());
}

Listing CompleteTest::Contents(const fs::path& folder) {
    // symlink_status makes a symlink count as missing instead of being followed.
    if (!fs::is_directory(fs::symlink_status(folder)))
        return {"(missing)"};
    return Tree(folder);
}

std::string CompleteTest::Summary(const std::vector<std::string>& paths) {
    std::string text = std::to_string(paths.size()) + " of them";
    // Seven paths give "7 of them: a, b, c, d, e".
    for (size_t i = 0; i < paths.size() && i < 5; ++i) text += (i ? ", " : ": ") + paths[i];
    return text;
}

std::vector<Alert> CompleteTest::Alerts() const {
    std::vector<Alert> all;
    // In the order the dialog host recorded them.
    for (const auto& shown : dialogs.Dialogs())
        all.emplace_back(shown.dialog.message, shown.dialog.explanation);
    return all;
}

std::string CompleteTest::Settings() const {
    return ReadFile(preferences / Prefs::kPrefsFileName);
}

testsupport::Inventory CompleteTest::TakeInventory() const {
    testsupport::Inventory inventory;
    inventory.Add("preferences", preferences, plist);
    // The plist and the user data are both filed under "preferences", so either may turn up in
    // Deleted or the Trash.
    inventory.Add("preferences", preferences, userData);
    inventory.Add("profiles", profiles);
    inventory.Add("deleted", deleted);
    inventory.Add("trash", trash);
    inventory.Add("backups", backups);
    return inventory;
}

std::vector<std::string> CompleteTest::LostSince(const testsupport::Inventory& before) const {
    // An item of `before` found in neither its own group nor an allowed destination counts as
    // lost.
    return TakeInventory().LostFrom(
        before, {{"preferences", {"deleted", "trash"}}, {"profiles", {"deleted"}}});
}

bool CompleteTest::MountLibraryVolume(const char* options) {
    // A failed mount returns false at once, leaving the folders untouched.
    if (!MountTmpfs(library, options))
        return false;
    // The new volume hides the folders made before, so they are made again and opened to all.
    for (const fs::path& folder : {profiles, deleted, backups}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all);
    }
    fs::permissions(library, fs::perms::all);
    return true;
}

void CompleteTest::LetOtherAccountsIn() {
    // Owner full access, group and others read and search: 0755.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace completetest
