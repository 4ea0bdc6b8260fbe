// One call of the running-applications list with about N processes on the machine: sleeping
// children are started to make up the number before the timing starts.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "Host.h"
#include "ProcessManager.h"

extern char** environ;

namespace {

std::vector<pid_t> StartSleepers(int count) {
    std::vector<pid_t> pids;
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) == 0)
            pids.push_back(pid);
    }
    return pids;
}

void StopSleepers(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
}

void BM_OpenAppList(benchmark::State& state) {
    const int wanted = int(state.range(0));
    const int running = int(Host::RunningProcessNames().size());
    const auto sleepers = StartSleepers(wanted > running ? wanted - running : 0);
    size_t listed = 0;
    for (auto _ : state) {
        const auto names = ProcessManager::Process::OpenAppList();
        listed = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["processes"] = double(listed);
    StopSleepers(sleepers);
}

}  // namespace

BENCHMARK(BM_OpenAppList)->Arg(0)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
