// One call of the running-applications list with about N processes on the machine: sleeping
// children are started to make up the number before the timing starts.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ProcessManager.h"

namespace {

void BM_OpenAppList(benchmark::State& state) {
    const benchsupport::Processes processes(int(state.range(0)));
    for (auto _ : state) {
        const auto names = ProcessManager::Process::OpenAppList();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["processes"] = processes.Count();
}

}  // namespace

BENCHMARK(BM_OpenAppList)->Arg(0)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
