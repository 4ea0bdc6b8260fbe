// The profile commands on real files, each beside the plain command it must keep up with:
//   - saving Final Cut Pro's configuration (a 2,000-file, 50 MB user data folder) into a new
//     profile through the name-entry dialog, and loading such a profile, beside cp -a of the
//     same tree;
//   - a backup of a library of 100 profiles, beside zip -r -q of the same folder.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench/commands_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "Controls.h"
#include "Date.h"
#include "InputWindow.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "Prefs.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;

namespace {

// The user data fixture with a library in the shared folder and the main window open on it.
class Sandbox : public benchsupport::UserDataFixture {
public:
    Sandbox() {
        fs::create_directories(root / "Shared");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "Shared");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, root / "home/Documents");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Applications, root / "Applications");
        SetDialogHost(&host_);
        Prefs::StartupPrefs();
        library = Prefs::mLocationLibrary.NativePath();
        profiles = library / "Profiles";
        MainWindow();
    }
    ~Sandbox() {
        Window::DiscardAll();
        SetDialogHost(nullptr);
        SpecialFolder::ResetForTesting();
        Date::SetNowForTesting(std::nullopt);
    }
    // Each command sets aside into a folder named by the time: one second later each time.
    void NextSecond() {
        Date::SetNowForTesting(std::chrono::system_clock::time_point() +
                               std::chrono::seconds(1'000'000'000 + ++seconds_));
    }

    fs::path library;
    fs::path profiles;

private:
    benchsupport::SilentDialogHost host_;
    int seconds_ = 0;
};

void Report(benchmark::State& state, const benchsupport::UserDataFixture& fixture) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes));
    state.counters["files"] = fixture.files;
}

void BM_SaveIntoNewProfile(benchmark::State& state) {
    Sandbox sandbox;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.profiles / "Bench");
        InputWindow& dialog = TakeInputWindow();
        dialog.PopulateStored();
        dialog.Control<EditField>("FieldInput").SetText("Bench");
        state.ResumeTiming();
        dialog.Control<PushButton>("ButtonOK").Push();
    }
    if (!fs::exists(sandbox.profiles / "Bench/Button Bars"))
        state.SkipWithError("nothing was saved");
    Report(state, sandbox);
}

void BM_LoadProfile(benchmark::State& state) {
    Sandbox sandbox;
    fs::create_directories(sandbox.profiles / "Bench");
    if (!benchsupport::CopyDesiredFoldersWithCp(sandbox.userData, sandbox.profiles / "Bench"))
        state.SkipWithError("no profile to load");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.library / "Deleted");
        fs::create_directory(sandbox.library / "Deleted");
        sandbox.NextSecond();
        state.ResumeTiming();
        MainWindow().RecallProfile("Bench");
    }
    if (Prefs::mLastFolderCopied != "Bench")
        state.SkipWithError("nothing was loaded");
    Report(state, sandbox);
}

// The yardstick of both: cp -a of the same tree into a fresh folder.
void BM_CpA(benchmark::State& state) {
    const benchsupport::UserDataFixture fixture;
    const fs::path dest = fixture.root / "dest";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dest);
        fs::create_directories(dest);
        state.ResumeTiming();
        if (!benchsupport::CopyDesiredFoldersWithCp(fixture.userData, dest))
            state.SkipWithError("cp -a failed");
    }
    Report(state, fixture);
}

// A library of `count` profiles, each a few small files in folders, as saves make them.
void MakeProfiles(const fs::path& profiles, int count) {
    for (int p = 0; p < count; ++p)
        for (const char* folder : {"Button Bars", "Window Layouts", "Keyboard Layouts"})
            for (int f = 0; f < 4; ++f) {
                const fs::path dir = profiles / ("Profile " + std::to_string(p)) / folder;
                fs::create_directories(dir);
                std::ofstream(dir / ("item " + std::to_string(f) + ".fcset"))
                    << std::string(2048 + 97 * f * p % 8192, 'x');
            }
}

void BM_Backup(benchmark::State& state) {
    Sandbox sandbox;
    MakeProfiles(sandbox.profiles, int(state.range(0)));
    MainWindow().PopulateData();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(sandbox.library / "Backups");
        fs::create_directory(sandbox.library / "Backups");
        sandbox.NextSecond();
        state.ResumeTiming();
        MainWindow().BackupProfiles();
    }
    if (fs::is_empty(sandbox.library / "Backups"))
        state.SkipWithError("no archive was written");
}

void BM_ZipReference(benchmark::State& state) {
    Sandbox sandbox;
    MakeProfiles(sandbox.profiles, int(state.range(0)));
    const fs::path archive = sandbox.library / "Backups/reference.zip";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(archive);
        state.ResumeTiming();
        if (!benchsupport::Run({"zip", "-r", "-q", archive.string(), "Profiles"}, sandbox.library))
            state.SkipWithError("zip failed");
    }
}

}  // namespace

BENCHMARK(BM_SaveIntoNewProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Backup)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ZipReference)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
