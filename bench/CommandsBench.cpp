// The profile commands on real files, through the main window and the name-entry dialog, each
// beside the plain command it must keep up with:
//   - saving Final Cut Pro's configuration (a 2,000-file, 50 MB user data folder and its plist)
//     into a new profile through the name-entry dialog, saving it over an existing profile,
//     loading such a profile, and duplicating one through the name-entry dialog, beside cp -a
//     of the same tree;
//   - a backup of a library of 100 profiles, and of a library whose one profile is that 50 MB
//     tree, beside zip -r -q of the same Profiles folder;
//   - a duplicate of a profile that holds a 1 GB file with holes (12 KB of data), beside
//     cp -a --sparse=always of the same profile;
//   - the floor under all copies of the 50 MB tree: the fewest calls that copy it, beside cp -a.
// Every benchmark checks after each run that the command did all of its work (a complete copy,
// the record of the profile, an archive that holds every entry, no warning); otherwise it stops
// with an error. Each command also runs its yardstick in every iteration, untimed, and reports
// the ratio of the two met in the same moments ("ratio", "yardstick_ms"), beside the separate
// yardstick benchmarks.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench/commands_bench
// (ratios in one run: --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//  --benchmark_report_aggregates_only=true).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "Controls.h"
#include "InputWindow.h"
#include "MainWindow.h"
#include "Prefs.h"
#include "WindowSandbox.h"

namespace fs = std::filesystem;
using benchsupport::CountTree;
using benchsupport::TreeCount;

namespace {

using Sandbox = benchsupport::WindowSandbox;

void Report(benchmark::State& state, const benchsupport::UserDataFixture& fixture) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes));
    state.counters["files"] = fixture.files;
}

// Stops the benchmark with `why` unless `done`; call while the timer is paused, and leave the
// loop when it returns false.
bool Check(benchmark::State& state, bool done, const char* why) {
    if (!done)
        state.SkipWithError(why);
    return done;
}

// cp -a of the fixture's preferences (the desired folders and the plist) into a fresh folder of
// the library, timed as the yardstick; false when it failed or copied less than `expected`. Its
// copy stays until the next one: the command and the yardstick each run right after the removal
// of a tree of their own, as a disk's cost of making files depends on what was removed just
// before.
bool CpAsYardstick(benchsupport::Paired& paired, const Sandbox& sandbox,
                   const TreeCount& expected) {
    const fs::path dest = sandbox.library / "cp dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    const bool copied = paired.Yardstick([&] {
        return benchsupport::PreferencesWith({"cp", "-a"}, sandbox, dest);
    });
    return copied && CountTree(dest) == expected;
}

bool NoDialogOpen() {
    for (Window* w : Window::OpenWindows())
        if (dynamic_cast<InputWindow*>(w))
            return false;
    return true;
}

// Save as new: the name-entry dialog's Save makes the profile "Bench" from the preferences.
void BM_SaveIntoNewProfile(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    benchsupport::Paired paired;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.profiles / "Bench");
        Prefs::mLastFolderCopied.clear();
        InputWindow& dialog = TakeInputWindow();
        dialog.PopulateStored();
        dialog.Control<EditField>("FieldInput").SetText("Bench");
        state.ResumeTiming();
        paired.Command([&] { dialog.Control<PushButton>("ButtonOK").Push(); });
        state.PauseTiming();
        if (!Check(state,
                   CountTree(sandbox.profiles / "Bench") == expected &&
                       Prefs::mLastFolderCopied == "Bench" && sandbox.host.warnings.empty() &&
                       NoDialogOpen(),
                   "the new profile is incomplete, or not recorded") ||
            !Check(state, CpAsYardstick(paired, sandbox, expected), "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// Save over: the profile "Bench" is selected, Save is answered with "Selected Profile"; the new
// profile takes its place and the old one goes into a set-aside folder of its own.
void BM_SaveOverProfile(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    benchsupport::Paired paired;
    if (!sandbox.MakeProfile("Bench")) {
        state.SkipWithError("no profile to save over");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        sandbox.EmptyDeleted();
        // The old profile carries a mark that the new one must not have.
        std::ofstream(sandbox.profiles / "Bench/old profile.txt") << "old";
        Prefs::mLastFolderCopied.clear();
        sandbox.host.Forget();
        sandbox.NextSecond();
        const bool selected = sandbox.Select("Bench");
        state.ResumeTiming();
        paired.Command([] { MainWindow().StoreProcess(); });
        state.PauseTiming();
        const fs::path setAside = sandbox.SetAsideFolder();
        if (!Check(state,
                   selected && sandbox.host.questions.size() == 1 &&
                       sandbox.host.warnings.empty() &&
                       CountTree(sandbox.profiles / "Bench") == expected && !setAside.empty() &&
                       fs::exists(setAside / "Bench/old profile.txt") &&
                       Prefs::mLastFolderCopied == "Bench",
                   "the profile was not saved over completely, or the old one not set aside") ||
            !Check(state, CpAsYardstick(paired, sandbox, expected), "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// Load: the profile "Bench" into Final Cut Pro's folder; the active preferences go into a
// set-aside folder (on the same file system: a rename).
void BM_LoadProfile(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount userData = sandbox.UserDataCount();
    const TreeCount profile = sandbox.ProfileCount();
    benchsupport::Paired paired;
    if (!sandbox.MakeProfile("Bench")) {
        state.SkipWithError("no profile to load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        sandbox.EmptyDeleted();
        Prefs::mLastFolderCopied.clear();
        sandbox.host.Forget();
        sandbox.NextSecond();
        state.ResumeTiming();
        paired.Command([] { MainWindow().RecallProfile("Bench"); });
        state.PauseTiming();
        const fs::path setAside = sandbox.SetAsideFolder();
        if (!Check(state,
                   Prefs::mLastFolderCopied == "Bench" && sandbox.host.warnings.empty() &&
                       CountTree(sandbox.userData) == userData && fs::exists(sandbox.plist) &&
                       !setAside.empty() && CountTree(setAside) == profile,
                   "the profile was not loaded completely, or not recorded") ||
            !Check(state, CpAsYardstick(paired, sandbox, profile), "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// Duplicate: the profile "Bench" is selected, Duplicate opens the name-entry dialog with
// "Bench Copy", and its Create makes that profile.
void BM_DuplicateProfile(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    benchsupport::Paired paired;
    if (!sandbox.MakeProfile("Bench")) {
        state.SkipWithError("no profile to duplicate");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.profiles / "Bench Copy");
        sandbox.host.Forget();
        const bool selected = sandbox.Select("Bench");
        MainWindow().DuplicateProfile();
        InputWindow& dialog = TakeInputWindow();
        const bool proposed = dialog.Control<EditField>("FieldInput").Text() == "Bench Copy";
        state.ResumeTiming();
        paired.Command([&] { dialog.Control<PushButton>("ButtonOK").Push(); });
        state.PauseTiming();
        if (!Check(state,
                   selected && proposed && sandbox.host.warnings.empty() && NoDialogOpen() &&
                       CountTree(sandbox.profiles / "Bench Copy") == expected,
                   "the duplicate is incomplete") ||
            !Check(state, CpAsYardstick(paired, sandbox, expected), "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// The duplicate again, beside its floor timed in the same iteration: the fewest calls that copy
// the profile's tree into a fresh folder of the library.
void BM_DuplicateBesideFloor(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    benchsupport::Paired paired;
    if (!sandbox.MakeProfile("Bench")) {
        state.SkipWithError("no profile to duplicate");
        return;
    }
    const fs::path floor = sandbox.library / "floor dest";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.profiles / "Bench Copy");
        sandbox.host.Forget();
        const bool selected = sandbox.Select("Bench");
        MainWindow().DuplicateProfile();
        InputWindow& dialog = TakeInputWindow();
        state.ResumeTiming();
        paired.Command([&] { dialog.Control<PushButton>("ButtonOK").Push(); });
        state.PauseTiming();
        fs::remove_all(floor);
        fs::create_directories(floor);
        const int from =
            ::open((sandbox.profiles / "Bench").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int to = ::open(floor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool copied =
            paired.Yardstick([&] { return benchsupport::CopyWithFewestCalls(from, to); });
        ::close(from);
        ::close(to);
        if (!Check(state,
                   selected && sandbox.host.warnings.empty() && NoDialogOpen() &&
                       CountTree(sandbox.profiles / "Bench Copy") == expected,
                   "the duplicate is incomplete") ||
            !Check(state, copied && CountTree(floor) == expected, "the floor's copy failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// The yardstick of save, save over, load and duplicate: cp -a of the same tree (the desired
// folders and the plist) into a fresh folder of the library.
void BM_CpA(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    const fs::path dest = sandbox.library / "cp dest";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dest);
        fs::create_directories(dest);
        state.ResumeTiming();
        const bool copied = benchsupport::PreferencesWith({"cp", "-a"}, sandbox, dest);
        state.PauseTiming();
        if (!Check(state, copied && CountTree(dest) == expected, "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
}

// The floor under every copy of that tree on this file system: the same tree copied in-process
// with the fewest calls (see CopyWithFewestCalls); its ratio to cp -a is the least any command
// that copies the tree can reach.
void BM_FewestCallsCopy(benchmark::State& state) {
    Sandbox sandbox;
    const TreeCount expected = sandbox.ProfileCount();
    const fs::path dest = sandbox.library / "floor dest";
    benchsupport::Paired paired;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dest);
        fs::create_directories(dest / "Final Cut Pro User Data");
        const int userData = ::open(sandbox.userData.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int into =
            ::open((dest / "Final Cut Pro User Data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int preferences =
            ::open(sandbox.preferences.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int destination = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool copied = false;
        state.ResumeTiming();
        paired.Command([&] {
            // The desired folders, then the plist, as a profile holds them.
            copied = benchsupport::CopyWithFewestCalls(userData, into);
            const int in = ::openat(preferences, benchsupport::kPlistName, O_RDONLY | O_CLOEXEC);
            const int out = ::openat(destination, benchsupport::kPlistName,
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            copied = copied && in >= 0 && out >= 0 &&
                     ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0) > 0;
            ::close(in);
            ::close(out);
        });
        state.PauseTiming();
        for (const int fd : {userData, into, preferences, destination}) ::close(fd);
        TreeCount count = CountTree(dest / "Final Cut Pro User Data");
        count.files += fs::exists(dest / benchsupport::kPlistName) ? 1 : 0;
        count.bytes += fs::exists(dest / benchsupport::kPlistName)
                           ? fs::file_size(dest / benchsupport::kPlistName)
                           : 0;
        if (!Check(state, copied && count == expected, "the copy is incomplete") ||
            !Check(state, CpAsYardstick(paired, sandbox, expected), "cp -a failed"))
            break;
        state.ResumeTiming();
    }
    Report(state, sandbox);
    paired.Report(state);
}

// ---- backup

enum class Library { HundredProfiles, UserDataProfile };

// A library of 100 profiles, each a few small files in folders, as saves make them; or one
// profile that holds the 50 MB user data tree.
bool MakeLibrary(Sandbox& sandbox, Library kind) {
    if (kind == Library::UserDataProfile)
        return sandbox.MakeProfile("Bench");
    for (int p = 0; p < 100; ++p)
        for (const char* folder : {"Button Bars", "Window Layouts", "Keyboard Layouts"})
            for (int f = 0; f < 4; ++f) {
                const fs::path dir = sandbox.profiles / ("Profile " + std::to_string(p)) / folder;
                fs::create_directories(dir);
                std::ofstream(dir / ("item " + std::to_string(f) + ".fcset"))
                    << std::string(2048 + 97 * f * p % 8192, 'x');
            }
    return true;
}

// What a zip archive holds, as CountTree counts a tree; the top entry counts as a folder.
TreeCount CountArchive(const fs::path& zip) {
    TreeCount count;
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, zip.c_str(), 1 << 16) != ARCHIVE_OK) {
        archive_read_free(a);
        return {-1, -1, -1, 0};
    }
    archive_entry* e = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        switch (archive_entry_filetype(e)) {
            case AE_IFDIR:
                ++count.folders;
                break;
            case AE_IFLNK:
                ++count.links;
                break;
            case AE_IFREG:
                ++count.files;
                count.bytes += std::uintmax_t(archive_entry_size(e));
                break;
            default:
                break;
        }
    }
    archive_read_free(a);
    if (r != ARCHIVE_EOF)
        return {-1, -1, -1, 0};
    return count;
}

// What an archive of the Profiles folder must hold: everything in it and the folder itself.
TreeCount ArchiveOf(const fs::path& profiles) {
    TreeCount count = CountTree(profiles);
    ++count.folders;
    return count;
}

// The one archive in `backups`; empty when it holds none or several.
fs::path OnlyArchive(const fs::path& backups) {
    fs::path found;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(backups)) {
        found = entry.path();
        ++count;
    }
    return count == 1 ? found : fs::path();
}

void EmptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

// zip -r -q of the Profiles folder into `archive`, timed as the yardstick; false when it failed
// or archived less than `expected`.
bool ZipAsYardstick(benchsupport::Paired& paired, const Sandbox& sandbox, const fs::path& archive,
                    const TreeCount& expected) {
    fs::remove(archive);
    const bool zipped = paired.Yardstick([&] {
        return benchsupport::Run({"zip", "-r", "-q", archive.string(), "Profiles"},
                                 sandbox.library);
    });
    const bool complete = zipped && CountArchive(archive) == expected;
    fs::remove(archive);
    return complete;
}

void BM_Backup(benchmark::State& state, Library kind) {
    Sandbox sandbox;
    if (!MakeLibrary(sandbox, kind)) {
        state.SkipWithError("no library to back up");
        return;
    }
    const fs::path backups = sandbox.library / "Backups";
    const TreeCount expected = ArchiveOf(sandbox.profiles);
    benchsupport::Paired paired;
    MainWindow().PopulateData();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(backups);
        sandbox.host.Forget();
        sandbox.NextSecond();
        state.ResumeTiming();
        paired.Command([] { MainWindow().BackupProfiles(); });
        state.PauseTiming();
        const fs::path archive = OnlyArchive(backups);
        if (!Check(state,
                   sandbox.host.warnings.empty() && sandbox.host.notices.size() == 1 &&
                       !archive.empty() && CountArchive(archive) == expected,
                   "no complete archive was written") ||
            !Check(state,
                   ZipAsYardstick(paired, sandbox, sandbox.library / "reference.zip", expected),
                   "zip failed"))
            break;
        state.ResumeTiming();
    }
    state.counters["entries"] = expected.files + expected.folders;
    paired.Report(state);
}

void BM_ZipReference(benchmark::State& state, Library kind) {
    Sandbox sandbox;
    if (!MakeLibrary(sandbox, kind)) {
        state.SkipWithError("no library to archive");
        return;
    }
    const fs::path archive = sandbox.library / "Backups/reference.zip";
    const TreeCount expected = ArchiveOf(sandbox.profiles);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(archive);
        state.ResumeTiming();
        const bool zipped =
            benchsupport::Run({"zip", "-r", "-q", archive.string(), "Profiles"}, sandbox.library);
        state.PauseTiming();
        if (!Check(state, zipped && CountArchive(archive) == expected, "zip failed"))
            break;
        state.ResumeTiming();
    }
    state.counters["entries"] = expected.files + expected.folders;
}

// ---- a file with holes

constexpr off_t kSparseSize = off_t(1) << 30;

// The profile "Sparse": a 1 GB file with holes in a desired folder.
fs::path MakeSparseProfile(Sandbox& sandbox) {
    const fs::path file = sandbox.profiles / "Sparse/Button Bars/sparse.fcbtb";
    fs::create_directories(file.parent_path());
    return benchsupport::MakeSparseFile(file, kSparseSize) ? file : fs::path();
}

// Checks the copy of the file with holes and reports the blocks both hold.
bool CheckSparseCopy(benchmark::State& state, const fs::path& source, const fs::path& copy) {
    state.counters["source_blocks"] = double(benchsupport::Blocks(source));
    state.counters["copy_blocks"] = double(benchsupport::Blocks(copy));
    return Check(state,
                 benchsupport::SameSparseData(source, copy) &&
                     benchsupport::Blocks(copy) <= benchsupport::Blocks(source),
                 "the copy differs, or holds more blocks than the source");
}

void BM_DuplicateSparseProfile(benchmark::State& state) {
    Sandbox sandbox;
    const fs::path source = MakeSparseProfile(sandbox);
    if (source.empty()) {
        state.SkipWithError("no file with holes");
        return;
    }
    const fs::path copy = sandbox.profiles / "Sparse Copy/Button Bars/sparse.fcbtb";
    const fs::path reference = sandbox.library / "cp dest";
    benchsupport::Paired paired;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.profiles / "Sparse Copy");
        sandbox.host.Forget();
        const bool selected = sandbox.Select("Sparse");
        MainWindow().DuplicateProfile();
        InputWindow& dialog = TakeInputWindow();
        state.ResumeTiming();
        paired.Command([&] { dialog.Control<PushButton>("ButtonOK").Push(); });
        state.PauseTiming();
        if (!Check(state, selected && sandbox.host.warnings.empty() && NoDialogOpen(),
                   "the duplicate failed") ||
            !CheckSparseCopy(state, source, copy))
            break;
        fs::remove_all(reference);
        const bool copied = paired.Yardstick([&] {
            return benchsupport::Run({"cp", "-a", "--sparse=always",
                                      (sandbox.profiles / "Sparse").string(), reference.string()});
        });
        if (!Check(state, copied, "cp failed"))
            break;
        state.ResumeTiming();
    }
    paired.Report(state);
}

void BM_CpSparse(benchmark::State& state) {
    Sandbox sandbox;
    const fs::path source = MakeSparseProfile(sandbox);
    if (source.empty()) {
        state.SkipWithError("no file with holes");
        return;
    }
    const fs::path dest = sandbox.profiles / "Sparse Copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
        const bool copied = benchsupport::Run(
            {"cp", "-a", "--sparse=always", (sandbox.profiles / "Sparse").string(), dest.string()});
        state.PauseTiming();
        if (!Check(state, copied, "cp failed") ||
            !CheckSparseCopy(state, source, dest / "Button Bars/sparse.fcbtb"))
            break;
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SaveIntoNewProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SaveOverProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DuplicateProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DuplicateBesideFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FewestCallsCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Backup, hundred_profiles, Library::HundredProfiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ZipReference, hundred_profiles, Library::HundredProfiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_Backup, user_data_profile, Library::UserDataProfile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ZipReference, user_data_profile, Library::UserDataProfile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_DuplicateSparseProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CpSparse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
