// Copying and moving a realistic Final Cut Pro user data folder (about 2,000 files in
// nested folders, 50 MB) with the transfer engine, beside cp -a of the same items.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Transfer.h"

namespace fs = std::filesystem;

namespace {

using Fixture = benchsupport::UserDataFixture;

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

fs::path FreshDestination(const Fixture& fixture) {
    const fs::path dest = fixture.root / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    return dest;
}

void Report(benchmark::State& state, const Fixture& fixture) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes));
    state.counters["files"] = fixture.files;
}

void BM_EngineCopy(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dest = FreshDestination(fixture);
        state.ResumeTiming();
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "copy", FolderItem(dest));
    }
    Report(state, fixture);
}

void BM_CpA(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dest = FreshDestination(fixture);
        state.ResumeTiming();
        if (!benchsupport::CopyDesiredFoldersWithCp(fixture.userData, dest))
            state.SkipWithError("cp -a failed");
    }
    Report(state, fixture);
}

// One move out of Final Cut Pro's folder within the file system; the move back is not timed.
void BM_EngineMove(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    const fs::path dest = FreshDestination(fixture);
    for (auto _ : state) {
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(dest));
        state.PauseTiming();
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("tofcp", "move", FolderItem(dest));
        state.ResumeTiming();
    }
    if (!fs::exists(fixture.userData / "Button Bars"))
        state.SkipWithError("the items did not come back");
    state.counters["files"] = fixture.files;
}

}  // namespace

BENCHMARK(BM_EngineCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EngineMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
