#pragma once

// Shared by the benchmarks: a sandbox whose Preferences folder holds a realistic Final Cut Pro
// user data folder (about 2,000 files in nested desired folders, 50 MB), HOME beside it;
// running a reference command such as cp -a; bringing the machine to a number of processes;
// a dialog host that answers every alert silently.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Host.h"
#include "MessageDialog.h"
#include "SpecialFolder.h"

extern char** environ;

namespace benchsupport {

inline const std::vector<std::string> kDesiredFolders{
    "Button Bars", "Column Layouts", "Keyboard Layouts", "Window Layouts", "Custom Settings"};

struct UserDataFixture {
    std::filesystem::path root;
    std::filesystem::path preferences;
    std::filesystem::path userData;
    int files = 0;
    std::uintmax_t bytes = 0;

    UserDataFixture() {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/hv-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("HOME", (root / "home").c_str(), 1);
        preferences = root / "home/Library/Preferences";
        userData = preferences / "Final Cut Pro User Data";
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, preferences);
        // 5 folders x 8 x 5 subfolders x 10 files: 2,000 files; every 40th is 640 KB, the
        // others 2 to 16 KB.
        std::string data(640 << 10, 'x');
        for (const auto& top : kDesiredFolders)
            for (int a = 0; a < 8; ++a)
                for (int b = 0; b < 5; ++b) {
                    const fs::path dir = userData / top / ("Set " + std::to_string(a)) /
                                         ("Part " + std::to_string(b));
                    fs::create_directories(dir);
                    for (int f = 0; f < 10; ++f, ++files) {
                        const size_t size =
                            files % 40 == 0 ? data.size() : 2048 + (files * 7919) % 14336;
                        std::ofstream(dir / ("item " + std::to_string(f) + ".fcset"),
                                      std::ios::binary)
                            .write(data.data(), std::streamsize(size));
                        bytes += size;
                    }
                }
    }
    ~UserDataFixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    UserDataFixture(const UserDataFixture&) = delete;
    UserDataFixture& operator=(const UserDataFixture&) = delete;
};

// Runs a program with its arguments (found on PATH) and waits for it; false unless it
// ended with status 0.
inline bool Run(std::vector<std::string> args, const std::filesystem::path& folder = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int status = 0;
    const bool ok = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && status == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// cp -a of the desired folders of `from` into `to`.
inline bool CopyDesiredFoldersWithCp(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
    std::vector<std::string> args{"cp", "-a"};
    for (const auto& name : kDesiredFolders) args.push_back((from / name).string());
    args.push_back(to.string());
    return Run(args);
}

// Brings the machine to about `wanted` processes (sleeping children) for the lifetime of the
// object.
class Processes {
public:
    explicit Processes(int wanted) {
        const int running = int(Host::RunningProcessNames().size());
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
        for (int i = running; i < wanted; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) == 0)
                sleepers_.push_back(pid);
        }
        count_ = int(Host::RunningProcessNames().size());
    }
    ~Processes() {
        for (const pid_t pid : sleepers_) ::kill(pid, SIGKILL);
        for (const pid_t pid : sleepers_) ::waitpid(pid, nullptr, 0);
    }
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;
    int Count() const { return count_; }

private:
    std::vector<pid_t> sleepers_;
    int count_ = 0;
};

// Dialogs and beeps go nowhere.
class SilentDialogHost : public DialogHost {
public:
    MessageDialog::Pressed ShowMessageDialog(const MessageDialog&) override {
        return MessageDialog::Pressed::Action;
    }
    void Beep() override {}
};

}  // namespace benchsupport
