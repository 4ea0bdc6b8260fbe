// Copying and moving a realistic Final Cut Pro user data folder (about 2,000 files in
// nested folders, 50 MB) with the transfer engine, beside cp -a of the same items.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SpecialFolder.h"
#include "Transfer.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::vector<std::string> kDesiredFolders{"Button Bars", "Column Layouts", "Keyboard Layouts",
                                               "Window Layouts", "Custom Settings"};

// A sandbox whose Preferences folder holds the user data folder, and HOME beside it.
struct Fixture {
    fs::path root;
    fs::path userData;
    int files = 0;
    std::uintmax_t bytes = 0;

    Fixture() {
        char pattern[] = "/tmp/hv-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("HOME", (root / "home").c_str(), 1);
        const fs::path preferences = root / "home/Library/Preferences";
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
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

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
        std::vector<std::string> args{"cp", "-a"};
        for (const auto& name : kDesiredFolders) args.push_back((fixture.userData / name).string());
        args.push_back(dest.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        state.ResumeTiming();
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || status != 0)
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
