// The main window's recurring work, each beside the plain reference it must keep up with:
//   - one tick of the Final Cut Pro watch, with about N processes on the machine, beside
//     `pgrep -x 'Final Cut Pro'` run as a process and a plain loop over /proc/*/comm;
//   - a refresh of the profile list with N profiles, beside readdir + sort of the folder.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench/main_window_bench
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "Prefs.h"
#include "SpecialFolder.h"
#include "Text.h"

namespace fs = std::filesystem;

namespace {

// A sandbox with a library of `profiles` profiles and the main window opened on it.
class Sandbox {
public:
    explicit Sandbox(int profiles) {
        char pattern[] = "/tmp/hv-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const fs::path home = root_ / "home";
        ::setenv("HOME", home.c_str(), 1);
        fs::create_directories(home / "Library/Preferences/Final Cut Pro User Data");
        fs::create_directories(root_ / "Shared");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences,
                                     home / "Library/Preferences");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root_ / "Shared");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, home / "Documents");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Applications, root_ / "Applications");
        SetDialogHost(&host_);
        Prefs::StartupPrefs();
        profiles_ = Prefs::mLocationLibrary.NativePath() / "Profiles";
        for (int i = 0; i < profiles; ++i)
            fs::create_directory(profiles_ / ("Profile " + std::to_string(i * 7919 % profiles)));
        window_ = &MainWindow();
    }
    ~Sandbox() {
        Window::DiscardAll();
        SetDialogHost(nullptr);
        SpecialFolder::ResetForTesting();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    class MainWindow& Window() {
        return *window_;
    }
    const fs::path& Profiles() const { return profiles_; }

private:
    fs::path root_;
    fs::path profiles_;
    benchsupport::SilentDialogHost host_;
    class MainWindow* window_ = nullptr;
};

// ---- the watch

using benchsupport::Processes;

void BM_WatchTick(benchmark::State& state) {
    const Processes processes(int(state.range(0)));
    Sandbox sandbox(1);
    for (auto _ : state) sandbox.Window().CheckHostAppProcess();
    state.counters["processes"] = processes.Count();
}

void BM_Pgrep(benchmark::State& state) {
    const Processes processes(int(state.range(0)));
    char* argv[] = {const_cast<char*>("pgrep"), const_cast<char*>("-x"),
                    const_cast<char*>("Final Cut Pro"), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "pgrep", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("pgrep could not be started");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    state.counters["processes"] = processes.Count();
}

// Reads /proc/<pid>/comm of every process and compares it with the name.
void BM_ProcCommLoop(benchmark::State& state) {
    const Processes processes(int(state.range(0)));
    for (auto _ : state) {
        bool found = false;
        DIR* proc = ::opendir("/proc");
        const int procFd = ::dirfd(proc);
        while (const dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            const int fd = ::openat(procFd, (std::string(e->d_name) + "/comm").c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            char name[64];
            const ssize_t n = ::read(fd, name, sizeof name - 1);
            ::close(fd);
            name[n > 0 ? n - 1 : 0] = '\0';
            found |= ::strcasecmp(name, "Final Cut Pro") == 0;
        }
        ::closedir(proc);
        benchmark::DoNotOptimize(found);
    }
    state.counters["processes"] = processes.Count();
}

// ---- the profile list

void BM_PopulateData(benchmark::State& state) {
    Sandbox sandbox(int(state.range(0)));
    for (auto _ : state) sandbox.Window().PopulateData();
}

void BM_ReaddirSort(benchmark::State& state) {
    Sandbox sandbox(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(sandbox.Profiles().c_str());
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return Text::CompareNoCase(a, b) < 0;
        });
        benchmark::DoNotOptimize(names.data());
    }
}

}  // namespace

BENCHMARK(BM_WatchTick)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pgrep)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcCommLoop)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopulateData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
