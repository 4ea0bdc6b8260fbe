// The file layer's walks, each beside its yardstick, in one run with the repetitions of all of
// them interleaved at random. Over one folder of 1,000, 4,000 and 10,000 entries:
//   the trashed test                      against readdir of the folder and a sort of its names
//   a move of a desired folder between    against mv of the same folder
//     two file systems (two tmpfs)
//   the recursive copy of a folder        against cp -a of the same folder
// Over the user data fixture (2,000 files, 50 MB, and the plist):
//   the set-aside between volumes: the    against mv of the same items between the same two
//     main window's Trash with the          volumes
//     library on volume b, Final Cut
//     Pro's folder on volume a
// A 1 GB file with holes (12 KB of data), on a tmpfs and on the disk:
//   the copy a duplicate makes of it      against cp --sparse=always of the same file
// The user data fixture moved from volume a to volume b, to the disk, and to the disk while
// another program writes 1 GB there again and again:
//   the layer's move between volumes      against the fewest calls that do the same work
// Every run checks that the command did all of its work, otherwise the benchmark stops with an
// error. Moving between file systems needs two mounts, so the whole benchmark needs root. Run:
//   build/bench/file_layer_bench
// (its own defaults: 9 repetitions, interleaved, medians reported; offscreen).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Globals.h"
#include "MainWindow.h"
#include "PreferenceItems.h"
#include "SpecialFolder.h"
#include "Transfer.h"
#include "WindowSandbox.h"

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
        if (fs::exists(bars) || !fs::exists(setAside / "Button Bars")) {
            state.SkipWithError("the move did not complete");
            break;
        }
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

// ---- the set-aside of Final Cut Pro's preferences between volumes

using benchsupport::CountTree;
using benchsupport::TreeCount;

// The fixture's preferences on volume a and the library in a shared folder of its own on volume
// b, the main window open on it; a copy of the preferences on volume a puts them back after
// each run.
class AcrossVolumes : public benchsupport::WindowSandbox {
public:
    AcrossVolumes() : AcrossVolumes(SharedFolderOnB()) {}
    explicit AcrossVolumes(const fs::path& shared)
        : WindowSandbox(TheVolumes().a, shared), shared_(shared) {
        master_ = root / "master";
        fs::create_directories(master_);
        ok_ = benchsupport::PreferencesWith({"cp", "-a"}, *this, master_);
    }
    ~AcrossVolumes() {
        std::error_code ec;
        fs::remove_all(shared_, ec);
    }
    bool Ok() const { return ok_; }

    // Final Cut Pro's preferences as they were made, nothing else in their folders.
    bool Restore() {
        for (const auto& entry : fs::directory_iterator(userData)) fs::remove_all(entry.path());
        fs::remove(plist);
        std::vector<std::string> cp{"cp", "-a"};
        for (const auto& name : benchsupport::kDesiredFolders)
            cp.push_back((master_ / name).string());
        cp.push_back(userData.string());
        return benchsupport::Run(cp) &&
               benchsupport::Run({"cp", "-a", (master_ / benchsupport::kPlistName).string(),
                                  preferences.string()});
    }
    // Nothing of the preferences is left in their place.
    bool AllGone() const { return CountTree(userData) == TreeCount{} && !fs::exists(plist); }

private:
    static fs::path SharedFolderOnB() {
        std::string pattern = (TheVolumes().b / "shared-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    fs::path shared_;
    fs::path master_;
    bool ok_ = false;
};

void ReportFixture(benchmark::State& state, const benchsupport::UserDataFixture& fixture) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes));
    state.counters["files"] = fixture.files;
}

// mv of the fixture's preferences into a fresh folder `dest` of the Deleted folder, timed as the
// yardstick; false when it failed or left anything behind.
bool MvAsYardstick(benchsupport::Paired& paired, AcrossVolumes& sandbox, const fs::path& dest,
                   const TreeCount& expected) {
    fs::create_directories(dest);
    const bool moved =
        paired.Yardstick([&] { return benchsupport::PreferencesWith({"mv"}, sandbox, dest); });
    return moved && CountTree(dest) == expected && sandbox.AllGone();
}

// The main window's Trash: the preferences are copied into a set-aside folder in Deleted (on
// volume b) and removed from Final Cut Pro's folders (on volume a). The same move with mv is
// the yardstick of each iteration.
void BM_TrashAcross(benchmark::State& state) {
    if (!Ready(state))
        return;
    AcrossVolumes sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    if (!sandbox.Ok()) {
        state.SkipWithError("no preferences to trash");
        return;
    }
    benchsupport::Paired paired;
    for (auto _ : state) {
        state.PauseTiming();
        sandbox.EmptyDeleted();
        const bool restored = sandbox.Restore();
        sandbox.host.Forget();
        sandbox.NextSecond();
        Globals::mAreActivePrefsTrashed = false;
        state.ResumeTiming();
        paired.Command([] { MainWindow().TrashActive(); });
        state.PauseTiming();
        const fs::path setAside = sandbox.SetAsideFolder();
        if (!restored || !sandbox.host.warnings.empty() || !Globals::mAreActivePrefsTrashed ||
            setAside.empty() || CountTree(setAside) != expected || !sandbox.AllGone()) {
            state.SkipWithError("the preferences were not set aside completely");
            break;
        }
        sandbox.EmptyDeleted();
        if (!sandbox.Restore() ||
            !MvAsYardstick(paired, sandbox, sandbox.deleted / "mv", expected)) {
            state.SkipWithError("mv failed");
            break;
        }
        state.ResumeTiming();
    }
    ReportFixture(state, sandbox);
    paired.Report(state);
}

// mv of the same items into a fresh folder of the same Deleted folder.
void BM_MvAcross(benchmark::State& state) {
    if (!Ready(state))
        return;
    AcrossVolumes sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    if (!sandbox.Ok()) {
        state.SkipWithError("no preferences to move");
        return;
    }
    const fs::path dest = sandbox.deleted / "mv";
    for (auto _ : state) {
        state.PauseTiming();
        sandbox.EmptyDeleted();
        const bool restored = sandbox.Restore();
        fs::create_directories(dest);
        state.ResumeTiming();
        const bool moved = benchsupport::PreferencesWith({"mv"}, sandbox, dest);
        state.PauseTiming();
        if (!restored || !moved || CountTree(dest) != expected || !sandbox.AllGone()) {
            state.SkipWithError("mv failed");
            break;
        }
        state.ResumeTiming();
    }
    ReportFixture(state, sandbox);
}

// ---- a move between volumes beside its floor

enum class Into { Tmpfs, Disk, BusyDisk };

// Another program writing to the disk while it lives: 1 GB again and again, which leaves the
// disk's page cache full of data not yet written (what a sync of the whole volume waits for).
class DiskWriter {
public:
    explicit DiskWriter(const fs::path& file) : file_(file) {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        const std::string block(1 << 20, 'w');
        for (;;) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            for (int i = 0; fd >= 0 && i < 1024; ++i)
                if (::write(fd, block.data(), block.size()) < 0)
                    break;
            ::close(fd);
            ::unlink(file.c_str());
        }
    }
    ~DiskWriter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(file_.c_str());
    }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

private:
    fs::path file_;
    pid_t pid_ = -1;
};

// The layer's move of the fixture's preferences (the desired folders and the plist, 2,000 files,
// 50 MB) from volume a into a folder on volume b or on the disk, as the commands move them
// between volumes: each item copied completely and on the disk, then its source removed. Its
// floor, timed in the same iteration: the fewest calls that do the same work with the same
// guarantee (each file, then each folder, then the destination synced before the source goes).
// With BusyDisk another program writes 1 GB to the disk meanwhile, again and again.
void BM_MoveAcross(benchmark::State& state, Into into) {
    if (!Ready(state))
        return;
    const benchsupport::UserDataFixture master(TheVolumes().a);
    const fs::path work = TheVolumes().a / "move source";
    const fs::path volume = into == Into::Tmpfs ? TheVolumes().b : TheVolumes().disk;
    const fs::path moved = volume / "moved", floor = volume / "floor";
    const TreeCount expected = master.ProfileCount();
    std::vector<std::string> names = benchsupport::kDesiredFolders;
    names.push_back(benchsupport::kPlistName);
    auto restore = [&] {
        fs::remove_all(work);
        fs::create_directories(work);
        std::vector<std::string> cp{"cp", "-a"};
        for (const auto& name : benchsupport::kDesiredFolders)
            cp.push_back((master.userData / name).string());
        cp.push_back(master.plist.string());
        cp.push_back(work.string());
        return benchsupport::Run(cp);
    };
    std::optional<DiskWriter> writer;
    if (into == Into::BusyDisk)
        writer.emplace(TheVolumes().disk / "writer fill");
    benchsupport::Paired paired;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(moved);
        fs::remove_all(floor);
        fs::create_directories(moved);
        fs::create_directories(floor);
        bool ok = restore();
        state.ResumeTiming();
        paired.Command([&] {
            for (const std::string& name : names) {
                FolderItem item(work / name);
                ok = item.MoveFileTo(FolderItem(moved)) == FolderItem::MoveResult::Copied && ok;
                FolderItem(work / name).DeleteAll();
            }
        });
        state.PauseTiming();
        if (!ok || CountTree(moved) != expected || !fs::is_empty(work) || !restore()) {
            state.SkipWithError("the move did not complete");
            break;
        }
        const int from = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int to = ::open(floor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = paired.Yardstick([&] {
            bool done = true;
            for (const std::string& name : names)
                done = benchsupport::MoveAcrossWithFewestCalls(from, name, to) && done;
            return ::fsync(to) == 0 && done;
        });
        ::close(from);
        ::close(to);
        if (!ok || CountTree(floor) != expected || !fs::is_empty(work)) {
            state.SkipWithError("the floor's move did not complete");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(master.bytes));
    paired.Report(state);
    fs::remove_all(moved);
    fs::remove_all(floor);
    fs::remove_all(work);
}

// ---- a file with holes

enum class Where { Tmpfs, Disk };

constexpr off_t kSparseSize = off_t(1) << 30;

// The 1 GB file with holes in a folder of its own on volume a or on the disk, and a fresh
// destination folder beside it.
bool MakeSparseFixture(Where where, fs::path& source, fs::path& dest) {
    const fs::path volume = where == Where::Tmpfs ? TheVolumes().a : TheVolumes().disk;
    source = volume / "sparse/sparse.fcbtb";
    dest = volume / "sparse copy";
    fs::remove_all(dest);
    fs::create_directories(dest);
    if (fs::exists(source))
        return true;
    fs::create_directories(source.parent_path());
    return benchsupport::MakeSparseFile(source, kSparseSize);
}

bool CheckSparseCopy(benchmark::State& state, const fs::path& source, const fs::path& copy) {
    state.counters["source_blocks"] = double(benchsupport::Blocks(source));
    state.counters["copy_blocks"] = double(benchsupport::Blocks(copy));
    if (benchsupport::SameSparseData(source, copy) &&
        benchsupport::Blocks(copy) <= benchsupport::Blocks(source))
        return true;
    state.SkipWithError("the copy differs, or holds more blocks than the source");
    return false;
}

// The copy a duplicate or a load makes of each file of a profile.
void BM_SparseCopy(benchmark::State& state, Where where) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path source, dest;
        const bool made = MakeSparseFixture(where, source, dest);
        state.ResumeTiming();
        Globals::CopyFileFolder(FolderItem(source), FolderItem(dest), false);
        state.PauseTiming();
        if (!made) {
            state.SkipWithError("no file with holes");
            break;
        }
        if (!CheckSparseCopy(state, source, dest / source.filename()))
            break;
        state.ResumeTiming();
    }
}

void BM_CpSparse(benchmark::State& state, Where where) {
    if (!Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path source, dest;
        const bool made = MakeSparseFixture(where, source, dest);
        state.ResumeTiming();
        const bool copied =
            benchsupport::Run({"cp", "--sparse=always", source.string(), dest.string()});
        state.PauseTiming();
        if (!made || !copied) {
            state.SkipWithError("cp failed");
            break;
        }
        if (!CheckSparseCopy(state, source, dest / source.filename()))
            break;
        state.ResumeTiming();
    }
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
BENCHMARK(BM_TrashAcross)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MvAcross)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_SparseCopy, tmpfs, Where::Tmpfs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_CpSparse, tmpfs, Where::Tmpfs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_SparseCopy, disk, Where::Disk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_CpSparse, disk, Where::Disk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_CAPTURE(BM_MoveAcross, tmpfs_to_tmpfs, Into::Tmpfs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_MoveAcross, tmpfs_to_disk, Into::Disk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_MoveAcross, tmpfs_to_busy_disk, Into::BusyDisk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    // The set-aside benchmarks open the main window: a widgets application, offscreen unless a
    // platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
