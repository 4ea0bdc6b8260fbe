// The file layer's walks over one folder of 1,000, 4,000 and 10,000 entries, each beside
// its yardstick, in one run with the repetitions of all of them interleaved at random:
//   the trashed test                      against readdir of the folder and a sort of its names
//   a move of a desired folder between    against mv of the same folder
//     two file systems (two tmpfs)
//   the recursive copy of a folder        against cp -a of the same folder
// Moving between file systems needs two mounts, so the whole benchmark needs root. Run:
//   build/bench/file_layer_bench
// (its own defaults: 9 repetitions, interleaved, medians reported).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PreferenceItems.h"
#include "SpecialFolder.h"
#include "Transfer.h"

namespace fs = std::filesystem;

namespace {

// Two tmpfs volumes: "a" holds the Preferences folder and the sources of the moves and
// copies, "b" the destinations of the moves. The trashed test reads a folder on the disk
// ("disk", in /tmp), as the user's Preferences folder is.
struct Volumes {
    fs::path root, a, b, disk;
    bool ok = false;

    Volumes() {
        char pattern[] = "/tmp/hv-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        a = root / "a";
        b = root / "b";
        disk = root / "disk";
        fs::create_directories(disk);
        fs::create_directories(a);
        fs::create_directories(b);
        ok = ::mount("tmpfs", a.c_str(), "tmpfs", 0, "size=2g") == 0 &&
             ::mount("tmpfs", b.c_str(), "tmpfs", 0, "size=2g") == 0;
        ::setenv("HOME", (a / "home").c_str(), 1);
    }
    ~Volumes() {
        ::umount2(a.c_str(), MNT_DETACH);
        ::umount2(b.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Volumes& TheVolumes() {
    static Volumes volumes;
    return volumes;
}

// A folder of n small files (100 to 4,000 bytes), a few of them desired items.
void MakeFolder(const fs::path& folder, int n) {
    fs::create_directories(folder);
    const std::string data(4000, 'x');
    for (int i = 0; i < n; ++i) {
        const std::string name = "item " + std::to_string(i) + (i % 100 == 0 ? ".fcset" : ".txt");
        std::ofstream(folder / name, std::ios::binary)
            .write(data.data(), std::streamsize(100 + (i * 7919) % 3900));
    }
}

void Run(benchmark::State& state, std::vector<std::string> args) {
    if (!benchsupport::Run(args))
        state.SkipWithError((args[0] + " failed").c_str());
}

void PerEntry(benchmark::State& state) {
    state.SetComplexityN(state.range(0));
    state.counters["per_entry"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

bool Ready(benchmark::State& state) {
    if (!TheVolumes().ok)
        state.SkipWithError("needs root to mount two tmpfs volumes");
    return TheVolumes().ok;
}

// Points the Preferences folder at `folder`/Preferences.
fs::path PreferencesIn(const fs::path& folder) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, folder / "Preferences");
    return folder / "Preferences/Final Cut Pro User Data";
}

// The number of entries that the user data folder on the disk holds.
int userDataEntries = -1;

// The user data folder on the disk with n entries, made anew only when it holds another
// number.
fs::path UserDataWith(int n) {
    const fs::path userData = PreferencesIn(TheVolumes().disk);
    if (userDataEntries != n) {
        fs::remove_all(userData);
        MakeFolder(userData, n);
        userDataEntries = n;
    }
    return userData;
}

void BM_TrashedTest(benchmark::State& state) {
    if (!Ready(state))
        return;
    UserDataWith(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Globals::AreActivePrefsTrashed());
    PerEntry(state);
}

void BM_ReaddirSort(benchmark::State& state) {
    if (!Ready(state))
        return;
    const fs::path userData = UserDataWith(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(userData.c_str());
        while (const dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
    PerEntry(state);
}

// "Button Bars" with n entries in Final Cut Pro's folder on volume a, and an empty set-aside
// folder on volume b.
void MakeMoveFixture(int n, fs::path& bars, fs::path& setAside) {
    const fs::path userData = PreferencesIn(TheVolumes().a);
    fs::remove_all(userData);
    bars = userData / "Button Bars";
    MakeFolder(bars, n);
    setAside = TheVolumes().b / "set aside";
    fs::remove_all(setAside);
    fs::create_directories(setAside);
}

void BM_EngineMoveAcross(benchmark::State& state) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path bars, setAside;
        MakeMoveFixture(int(state.range(0)), bars, setAside);
        state.ResumeTiming();
        Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP("fromfcp", "move", FolderItem(setAside));
        state.PauseTiming();
        if (fs::exists(bars) || !fs::exists(setAside / "Button Bars"))
            state.SkipWithError("the move did not complete");
        state.ResumeTiming();
    }
    PerEntry(state);
}

void BM_Mv(benchmark::State& state) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path bars, setAside;
        MakeMoveFixture(int(state.range(0)), bars, setAside);
        state.ResumeTiming();
        Run(state, {"mv", bars.string(), setAside.string()});
    }
    PerEntry(state);
}

// A folder "Source" of n entries on volume a, and a fresh destination beside it.
void MakeCopyFixture(int n, fs::path& source, fs::path& dest) {
    source = TheVolumes().a / "Source";
    dest = TheVolumes().a / "dest";
    static int made = -1;
    if (made != n) {
        fs::remove_all(source);
        MakeFolder(source, n);
        made = n;
    }
    fs::remove_all(dest);
    fs::create_directories(dest);
}

void BM_RecursiveCopy(benchmark::State& state) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path source, dest;
        MakeCopyFixture(int(state.range(0)), source, dest);
        state.ResumeTiming();
        Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), true);
    }
    PerEntry(state);
}

void BM_CpA(benchmark::State& state) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path source, dest;
        MakeCopyFixture(int(state.range(0)), source, dest);
        state.ResumeTiming();
        Run(state, {"cp", "-a", source.string(), dest.string()});
    }
    PerEntry(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_TrashedTest)->Apply(Sizes)->MinTime(0.2);
BENCHMARK(BM_ReaddirSort)->Apply(Sizes)->MinTime(0.2);
BENCHMARK(BM_EngineMoveAcross)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_Mv)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_RecursiveCopy)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_CpA)->Apply(Sizes)->Iterations(3);

int main(int argc, char** argv) {
    // Interleaved repetitions and medians unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).find("repetitions") != std::string::npos;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
        args.push_back(aggregates.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
