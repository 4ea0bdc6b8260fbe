// The main window's recurring work, each beside the plain reference it must keep up with:
//   - one tick of the Final Cut Pro watch, with about N processes on the machine, beside
//     `pgrep -x 'Final Cut Pro'` run as a process and a plain loop over /proc/*/comm;
//   - a refresh of the profile list with N profiles, beside readdir + sort of the folder;
//   - the list as the user meets it: from the window's activation to the list painted, beside
//     a minimal QTreeWidget that is refilled with the same names and one icon and repainted,
//     and beside readdir + sort, alternating in one run (BM_ActivationToPainted: medians and
//     spread in its counters), with the same profiles listed again, with the last-used mark
//     moved, and with a profile renamed between activations.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench/main_window_bench
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "Prefs.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;

namespace {

// A sandbox with a library of `profiles` profiles and the main window opened on it. Final Cut
// Pro's preferences hold a desired item, so they are not trashed and the last-used mark stays.
class Sandbox {
public:
    explicit Sandbox(int profiles) {
        char pattern[] = "/tmp/hv-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const fs::path home = root_ / "home";
        ::setenv("HOME", home.c_str(), 1);
        fs::create_directories(home / "Library/Preferences/Final Cut Pro User Data/Window Layouts");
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

// The folder's visible names, sorted ignoring (ASCII) case: the plain reference.
std::vector<std::string> ReaddirSort(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

void BM_ReaddirSort(benchmark::State& state) {
    Sandbox sandbox(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> names = ReaddirSort(sandbox.Profiles());
        benchmark::DoNotOptimize(names.data());
    }
}

// ---- activation to painted, beside the minimal refill

// The peer: a window of the main window's size holding a plain QTreeWidget where the profile
// list stands, refilled with names and one icon as a minimal Qt program does it.
class MinimalList {
public:
    MinimalList() {
        window_.resize(518, 542);
        tree_ = new QTreeWidget(&window_);
        tree_->setGeometry(140, 64, 371, 440);
        tree_->setHeaderLabels({QStringLiteral("Profiles")});
        tree_->setRootIsDecorated(false);
        tree_->setUniformRowHeights(true);
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkBlue);
        icon_ = QIcon(pixmap);
        window_.show();
    }
    void Refill(const std::vector<std::string>& names) {
        tree_->clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(qsizetype(names.size()));
        for (const std::string& name : names) {
            auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(name)});
            item->setIcon(0, icon_);
            items.append(item);
        }
        tree_->addTopLevelItems(items);
        tree_->viewport()->repaint();
    }

private:
    QWidget window_;
    QTreeWidget* tree_ = nullptr;
    QIcon icon_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
double MillisecondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// What changes between two activations.
enum Change { kSameProfiles = 0, kMarkMoved = 1, kProfileRenamed = 2 };

// Arguments: the number of profiles, and what changes before each activation: nothing, the
// last-used mark (it moves between two profiles), or a profile's name (one profile is renamed
// back and forth, so that every activation lists other rows). Each iteration measures the
// three, one after the other; the counters give the medians (ms), and the ratio's median,
// minimum and maximum over the iterations.
void BM_ActivationToPainted(benchmark::State& state) {
    const int profiles = int(state.range(0));
    const auto change = Change(state.range(1));
    Sandbox sandbox(profiles);
    MinimalList peer;
    auto* list = static_cast<QAbstractScrollArea*>(
        sandbox.Window().Control<ListBox>("ProfilesListbox").Widget());
    const std::vector<std::string> names = ReaddirSort(sandbox.Profiles());
    const std::string marks[] = {"Profile 1", "Profile 2"};
    const fs::path renamed[] = {sandbox.Profiles() / "Profile 1",
                                sandbox.Profiles() / "Profile 1 renamed"};
    int round = 0;
    const auto activate = [&] {
        if (change == kMarkMoved)
            Prefs::mLastFolderCopied = marks[round % 2];
        if (change == kProfileRenamed)
            fs::rename(renamed[round % 2], renamed[(round + 1) % 2]);
        ++round;
        return MillisecondsOf([&] {
            sandbox.Window().Event_Activate();
            list->viewport()->repaint();
        });
    };
    // Warm-up: pictures, fonts and the first layouts.
    activate();
    peer.Refill(names);
    QCoreApplication::processEvents();

    std::vector<double> ours, refill, readdir, ratios;
    for (auto _ : state) {
        const double a = activate();
        const double b = MillisecondsOf([&] { peer.Refill(names); });
        const double c = MillisecondsOf([&] {
            std::vector<std::string> listed = ReaddirSort(sandbox.Profiles());
            benchmark::DoNotOptimize(listed.data());
        });
        QCoreApplication::processEvents();
        ours.push_back(a);
        refill.push_back(b);
        readdir.push_back(c);
        ratios.push_back(a / b);
    }
    state.counters["activate_ms"] = Median(ours);
    state.counters["refill_ms"] = Median(refill);
    state.counters["readdir_sort_ms"] = Median(readdir);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["activate_min_ms"] = *std::min_element(ours.begin(), ours.end());
    state.counters["activate_max_ms"] = *std::max_element(ours.begin(), ours.end());
}

}  // namespace

BENCHMARK(BM_WatchTick)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pgrep)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcCommLoop)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopulateData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivationToPainted)
    ->ArgsProduct({{1000, 10000, 30000}, {kSameProfiles, kMarkMoved, kProfileRenamed}})
    ->ArgNames({"profiles", "change"})
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);
