#pragma once

// Shared by the benchmarks: a sandbox whose Preferences folder holds a realistic Final Cut Pro
// user data folder (about 2,000 files in nested desired folders, 50 MB) and plist, HOME beside
// it; counting a tree, to tell that a command copied all of it; a file with holes; running a
// reference command such as cp -a; timing a yardstick beside a command in the same iteration;
// bringing the machine to a number of processes; a dialog host that answers every alert
// silently and keeps what it was shown.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
inline constexpr const char* kPlistName = "com.apple.FinalCutPro.plist";

// What a tree holds, links not followed: the top folder itself is not counted.
struct TreeCount {
    int files = 0;
    int folders = 0;
    int links = 0;
    std::uintmax_t bytes = 0;
    bool operator==(const TreeCount&) const = default;
};

inline TreeCount CountTree(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    TreeCount count;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            ++count.links;
        } else if (fs::is_directory(status)) {
            ++count.folders;
        } else if (fs::is_regular_file(status)) {
            ++count.files;
            count.bytes += it->file_size();
        }
    }
    if (ec)
        return {-1, -1, -1, 0};
    return count;
}

// The fixture: a Preferences folder (inside `parent`, /tmp by default) holding Final Cut Pro's
// plist and its user data folder, the desired folders only.
struct UserDataFixture {
    std::filesystem::path root;
    std::filesystem::path preferences;
    std::filesystem::path userData;
    std::filesystem::path plist;
    int files = 0;  // in the user data folder
    std::uintmax_t bytes = 0;

    explicit UserDataFixture(const std::filesystem::path& parent = "/tmp") {
        namespace fs = std::filesystem;
        std::string pattern = (parent / "hv-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        if (const char* home = std::getenv("HOME"))
            home_ = home;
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
        plist = preferences / kPlistName;
        std::ofstream(plist, std::ios::binary).write(data.data(), 24 << 10);
    }
    ~UserDataFixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        if (home_.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", home_.c_str(), 1);
    }
    UserDataFixture(const UserDataFixture&) = delete;
    UserDataFixture& operator=(const UserDataFixture&) = delete;

    // What the user data folder holds, and what a profile saved from these preferences holds
    // (the desired folders and the plist).
    TreeCount UserDataCount() const { return CountTree(userData); }
    TreeCount ProfileCount() const {
        TreeCount count = UserDataCount();
        ++count.files;
        count.bytes += std::filesystem::file_size(plist);
        return count;
    }

private:
    std::string home_;
};

// A file of `size` bytes that holds 4 KB of data at its start, its middle and its end, and
// holes elsewhere.
inline bool MakeSparseFile(const std::filesystem::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string data(4096, 'd');
    bool ok = ::ftruncate(fd, size) == 0;
    for (const off_t at : {off_t(0), size / 2, size - off_t(data.size())})
        ok = ok && ::pwrite(fd, data.data(), data.size(), at) == ssize_t(data.size());
    return ::close(fd) == 0 && ok;
}

// The 512-byte blocks a file holds; -1 when it cannot be looked at.
inline std::int64_t Blocks(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? std::int64_t(st.st_blocks) : -1;
}
// A file's size; -1 when it cannot be looked at.
inline std::int64_t Size(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// True when both files hold the same bytes at the places MakeSparseFile writes to.
inline bool SameSparseData(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::int64_t size = Size(a);
    if (size < 4096 || Size(b) != size)
        return false;
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC),
              fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    std::string da(8192, '\0'), db(8192, '\0');
    for (const off_t at : {off_t(0), off_t(size / 2 - 4096), off_t(size - 8192)})
        same = same && ::pread(fa, da.data(), da.size(), at) == ssize_t(da.size()) &&
               ::pread(fb, db.data(), db.size(), at) == ssize_t(db.size()) && da == db;
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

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

// The fewest calls that copy a tree of folders and files: for each file an open, a look at its
// size and mode, a create with that mode, an in-kernel copy of exactly its size and two closes;
// for each folder a listing, a mkdir and two opens. No order, no temporaries, no checks: the
// floor under any copy of the tree on this file system. False when a call failed.
inline bool CopyWithFewestCalls(int from, int to) {
    DIR* dir = ::fdopendir(::fcntl(from, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR) {
            const int in = ::openat(from, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = ::mkdirat(to, e->d_name, 0755) == 0 && ok;
            const int out = ::openat(to, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = in >= 0 && out >= 0 && CopyWithFewestCalls(in, out) && ok;
            ::close(in);
            ::close(out);
            continue;
        }
        const int in = ::openat(from, e->d_name, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ok = in >= 0 && ::fstat(in, &st) == 0 && ok;
        const int out =
            ::openat(to, e->d_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        for (off_t left = st.st_size; ok && out >= 0 && left > 0;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
            ok = n > 0;
            left -= n;
        }
        ok = out >= 0 && ::close(out) == 0 && ok;
        ::close(in);
    }
    ::closedir(dir);
    return ok;
}

// The floor under a move between volumes of the entry `name` of the open folder `from` into the
// open folder `to`: the fewest calls that copy it (in-kernel, by sendfile, which works between
// any two file systems), each file and then each folder made durable as it is done, the folder
// `to` once the entry is in it; then the source removed. False when a call failed.
inline bool MoveAcrossWithFewestCalls(int from, const std::string& name, int to) {
    struct stat st {};
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        const int in = ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ::mkdirat(to, name.c_str(), st.st_mode & 07777) == 0;
        const int out = ::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = in >= 0 ? ::fdopendir(::fcntl(in, F_DUPFD_CLOEXEC, 0)) : nullptr;
        ok = ok && dir && out >= 0;
        std::vector<std::string> names;
        while (const dirent* e = dir ? ::readdir(dir) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        if (dir)
            ::closedir(dir);
        for (const std::string& entry : names) ok = ok && MoveAcrossWithFewestCalls(in, entry, out);
        ok = ok && ::fsync(out) == 0;
        ::close(in);
        ::close(out);
        return ok && ::unlinkat(from, name.c_str(), AT_REMOVEDIR) == 0;
    }
    const int in = ::openat(from, name.c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    for (off_t left = st.st_size; in >= 0 && out >= 0 && ok && left > 0;) {
        const ssize_t n = ::sendfile(out, in, nullptr, size_t(left));
        ok = n > 0;
        left -= n;
    }
    ok = in >= 0 && out >= 0 && ok && ::fsync(out) == 0;
    ok = out >= 0 && ::close(out) == 0 && ok;
    ::close(in);
    return ok && ::unlinkat(from, name.c_str(), 0) == 0;
}

// The program `tool` (cp -a, mv) given the fixture's preferences as a profile holds them (the
// desired folders and the plist), with `to` last.
inline bool PreferencesWith(std::vector<std::string> tool, const UserDataFixture& fixture,
                            const std::filesystem::path& to) {
    for (const auto& name : kDesiredFolders) tool.push_back((fixture.userData / name).string());
    tool.push_back(fixture.plist.string());
    tool.push_back(to.string());
    return Run(tool);
}

// A command and its yardstick timed in the same iteration, the yardstick while the benchmark's
// timer is paused, so that both meet the machine in the same moments (other work on it comes
// and goes over seconds). Reports the yardstick's time per iteration ("yardstick_ms") and the
// ratio of the command's time to the yardstick's over the run ("ratio"); with repetitions the
// medians of both are among the aggregates.
class Paired {
public:
    // Runs the command; the benchmark's timer is running.
    template <class Work>
    void Command(Work&& work) {
        const auto start = Clock::now();
        work();
        command_ += Clock::now() - start;
    }
    // Runs the yardstick; the benchmark's timer is paused. Returns what it returns.
    template <class Work>
    bool Yardstick(Work&& work) {
        const auto start = Clock::now();
        const bool done = work();
        yardstick_ += Clock::now() - start;
        return done;
    }
    void Report(benchmark::State& state) const {
        using Ms = std::chrono::duration<double, std::milli>;
        if (yardstick_.count() == 0)
            return;
        state.counters["yardstick_ms"] =
            benchmark::Counter(Ms(yardstick_).count(), benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = Ms(command_).count() / Ms(yardstick_).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration command_{};
    Clock::duration yardstick_{};
};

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

// Dialogs and beeps go nowhere; every question is answered with its action button. The
// messages shown are kept (questions, warnings and notices apart), so that a benchmark can
// tell a command that did not do its work.
class SilentDialogHost : public DialogHost {
public:
    MessageDialog::Pressed ShowMessageDialog(const MessageDialog& dialog) override {
        if (dialog.cancelButton.visible)
            questions.push_back(dialog.message);
        else if (dialog.icon == MessageDialog::kIconCaution ||
                 dialog.icon == MessageDialog::kIconStop)
            warnings.push_back(dialog.message);
        else
            notices.push_back(dialog.message);
        return MessageDialog::Pressed::Action;
    }
    void Beep() override {}
    void Forget() {
        questions.clear();
        warnings.clear();
        notices.clear();
    }

    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    std::vector<std::string> notices;
};

}  // namespace benchsupport
