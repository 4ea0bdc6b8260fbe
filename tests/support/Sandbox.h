#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FolderItem.h"
#include "MessageDialog.h"

namespace testsupport {

// A moment given in local time (month 1-12).
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second);

// Answers message dialogs in tests and records what was shown. Without a queued answer
// a dialog is answered with its action button.
class ScriptedDialogHost : public DialogHost {
public:
    struct Shown {
        MessageDialog dialog;
        int beepsBefore = 0;  // beeps counted when the dialog was shown
    };

    void QueueAnswer(MessageDialog::Pressed answer) { answers_.push_back(answer); }
    const std::vector<Shown>& Dialogs() const { return shown_; }
    int Beeps() const { return beeps_; }
    void Clear() {
        shown_.clear();
        answers_.clear();
        beeps_ = 0;
    }

    MessageDialog::Pressed ShowMessageDialog(const MessageDialog& dialog) override;
    void Beep() override { ++beeps_; }

    // Runs as each dialog shows, before it is recorded: a test acts while an alert is up (the
    // operation that shows it waits meanwhile), or fails the showing by raising.
    std::function<void(const MessageDialog&)> onShow;

private:
    std::vector<Shown> shown_;
    std::vector<MessageDialog::Pressed> answers_;
    int beeps_ = 0;
};

// A test whose special folders, HOME and Trash all lie in a fresh temporary folder:
//   root/home (HOME), root/home/Library/Preferences, root/home/Documents,
//   root/home/.local/share/Trash/files, root/Users/Shared, root/Applications.
// Preferences, Documents and Users/Shared exist at the start; Applications does not.
// Dialogs are answered by `dialogs`. The engine's module state is reset before and after. The
// list of running processes holds only the FakeProcess objects that run now.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path preferences;
    std::filesystem::path documents;
    std::filesystem::path shared;
    std::filesystem::path applications;
    std::filesystem::path trash;
    ScriptedDialogHost dialogs;

    // Mounts a tmpfs with these mount options on `folder` (created when missing); undone in
    // TearDown. Needs root: false when not root or when the mount fails.
    bool MountTmpfs(const std::filesystem::path& folder, const char* options);
    // Makes an existing folder read-only, for root too (a read-only bind mount over itself,
    // undone in TearDown; without root the folder's write permission is taken away).
    // False when the machine does not allow it.
    bool MakeReadOnly(const std::filesystem::path& folder);
    // Mounts `folder` also at `mountPoint` (created when missing): the same file system, but
    // a rename between the two mounts fails. Undone in TearDown. Needs root: false without.
    bool BindMount(const std::filesystem::path& folder, const std::filesystem::path& mountPoint);
    // Hands the whole sandbox to the unprivileged user (testsupport::kUnprivilegedUser), so
    // that a child running as that user can use it. Needs root: false without.
    bool GiveToUnprivilegedUser();

    // Lets other local accounts reach the shared folder as on a real machine: the sandbox's
    // folders on the way to it can be entered and read by all, and the shared folder can be
    // written by all (0777, without the sticky bit: in a sticky folder the kernel may refuse
    // to follow another account's link (fs.protected_symlinks), which would hide what the
    // program itself does with it). HOME stays the user's: others may enter it but not
    // write to it.
    void OpenSharedFolderToOtherAccounts();

    // A fresh account: no shared folder, no documents folder yet, and the host's own
    // documents folder as the user's XDG settings name it (XDG_CONFIG_HOME unset, so that
    // they are read from home/.config; restored in TearDown).
    void UseFreshAccountsDocumentsFolder();

    // Helpers for building fixtures.
    static void WriteFile(const std::filesystem::path& path, const std::string& contents = "x");
    static std::string ReadFile(const std::filesystem::path& path);
    static int ModeOf(const std::filesystem::path& path);  // permission bits
    // A Unix socket at `path` (its folder made when missing): an item no copy can hold.
    static void MakeSocket(const std::filesystem::path& path);
    // Names of the entries of a folder, sorted.
    static std::vector<std::string> Entries(const std::filesystem::path& folder);
    // Every file, folder and link below `folder`, as relative paths, with a file's
    // contents after "=" and a link's target after "->", sorted.
    static std::vector<std::string> Tree(const std::filesystem::path& folder);

private:
    std::vector<std::filesystem::path> mounts_;
    std::string oldHome_, oldXdgDataHome_, oldXdgConfigHome_, oldXdgStateHome_;
    bool hadHome_ = false, hadXdg_ = false, hadXdgConfig_ = false, hadXdgState_ = false;
};

}  // namespace testsupport
