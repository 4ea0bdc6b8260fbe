// The Final Cut Pro watch:
//   - BM_TickBesidePgrep: one check of the watch (the list of this account's running
//     applications and the look for the name) beside `pgrep -x -u <uid> 'Final Cut Pro'`, timed
//     in the same iteration (counters: yardstick_ms, ratio), with about `own` processes of this
//     account and `others` processes of another account (uid 65534; needs root) running;
//   - BM_LagAfterExecLaunch: the main window's watch running on its timer, a launcher that
//     replaces itself with "Final Cut Pro" under the same process ID at a random moment: the
//     time until the window is in the running state (counters: median and maximum, ms).
// Run offscreen: bench/process_list_bench
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Globals.h"
#include "PreferenceItems.h"
#include "WindowSandbox.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Sleeping processes of another account (uid 65534) for the lifetime of the object.
class OtherAccountProcesses {
public:
    explicit OtherAccountProcesses(int count) {
        char* argv[] = {const_cast<char*>("setpriv"),
                        const_cast<char*>("--reuid=65534"),
                        const_cast<char*>("--regid=65534"),
                        const_cast<char*>("--clear-groups"),
                        const_cast<char*>("--"),
                        const_cast<char*>("/bin/sleep"),
                        const_cast<char*>("600"),
                        nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "setpriv", nullptr, nullptr, argv, environ) == 0)
                pids_.push_back(pid);
        }
    }
    ~OtherAccountProcesses() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

void BM_TickBesidePgrep(benchmark::State& state) {
    if (state.range(1) > 0 && ::getuid() != 0) {
        state.SkipWithError("processes of another account need root");
        return;
    }
    const OtherAccountProcesses others(int(state.range(1)));
    const benchsupport::Processes own(int(state.range(0)));
    benchsupport::WindowSandbox sandbox;
    const std::string uid = std::to_string(::getuid());
    benchsupport::Paired paired;
    for (auto _ : state) {
        paired.Command([] { MainWindow().CheckHostAppProcess(); });
        state.PauseTiming();
        paired.Yardstick([&] {
            // Exit code 1 (nothing found) is the expected result.
            benchsupport::Run({"pgrep", "-x", "-u", uid, "Final Cut Pro"});
            return true;
        });
        state.ResumeTiming();
    }
    paired.Report(state);
    state.counters["own"] = own.Count();
    state.counters["machine"] = double(std::distance(fs::directory_iterator("/proc"), {}));
}

void BM_LagAfterExecLaunch(benchmark::State& state) {
    benchsupport::WindowSandbox sandbox;
    const fs::path program = sandbox.root / "Final Cut Pro";
    fs::copy_file("/bin/sleep", program);
    MainWindow().Show();
    MainWindow().CheckHostApp(true);
    std::mt19937 random(7);
    std::vector<double> lags;
    const auto runUntil = [](const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        ::posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                        const_cast<char*>("read line; exec \"$0\" 600"),
                        const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        // A random moment of the timer's period.
        const auto wait = std::chrono::milliseconds(std::uniform_int_distribution(0, 999)(random));
        const auto until = Clock::now() + wait;
        runUntil([&] { return Clock::now() >= until; });
        const auto start = Clock::now();
        (void)::write(fds[1], "\n", 1);
        runUntil([] { return Globals::mIsHostAppRunning; });
        const double lag = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(lag / 1000);
        lags.push_back(lag);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(fds[1]);
        runUntil([] { return !Globals::mIsHostAppRunning; });
    }
    if (lags.empty())
        return;
    std::sort(lags.begin(), lags.end());
    state.counters["lag_median_ms"] = lags[lags.size() / 2];
    state.counters["lag_max_ms"] = lags.back();
}

}  // namespace

BENCHMARK(BM_TickBesidePgrep)
    ->ArgsProduct({{100, 500}, {0, 1000}})
    ->ArgNames({"own", "others"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LagAfterExecLaunch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
