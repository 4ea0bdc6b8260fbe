// The backup as the program runs it (FolderItem::ZipTo, handed by LongWork to the worker thread
// of a running application) beside zip -r -q of the same Profiles folder, timed in the same
// iteration and in alternating order (the first archive tested with unzip -t), on profiles of
// mixed, real-looking content made by a deterministic generator: text-like files (settings,
// layouts, plists), already-compressed media, small files and a few large ones.
//
//     bench/backup_bench [--benchmark_filter=...]   (HV_BENCH_DIR: where the trees are made,
//                                                    /tmp by default; a tmpfs is steadier)
//
// Each benchmark reports the median of the backup and of zip, the median and range of the
// per-pair ratio (backup / zip), the size of both archives (MiB) and the load average (1 min)
// before the first pair and after the last.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FolderItem.h"
#include "LongWorkWaiter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A small deterministic generator (a linear congruential one: the same trees on every run).
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state_ >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    std::uint64_t state_;
};

// Text as settings and layouts hold it: XML-like lines of words, names and numbers.
std::string TextLike(Generator& g, size_t size) {
    static const std::vector<std::string> words{
        "key",    "string", "integer", "real",     "dict",   "array", "Button",   "Bar",
        "Window", "Layout", "Column",  "Keyboard", "Effect", "Audio", "Video",    "Track",
        "Frame",  "Rate",   "true",    "false",    "Custom", "Mixer", "Timeline", "Browser",
        "Viewer", "Canvas", "Marker",  "Clip",     "Render", "Scale", "Opacity",  "Settings"};
    std::string text;
    text.reserve(size + 64);
    int depth = 1;
    while (text.size() < size) {
        text.append(size_t(depth) * 4, ' ');
        const std::string& tag = words[g.Below(6)];
        text += "<" + tag + ">";
        for (std::uint32_t n = 1 + g.Below(4); n > 0; --n) {
            text += words[g.Below(std::uint32_t(words.size()))];
            text += g.Below(3) == 0 ? std::to_string(g.Below(100000)) : " ";
        }
        text += "</" + tag + ">\n";
        depth = std::clamp(depth + int(g.Below(3)) - 1, 1, 6);
    }
    text.resize(size);
    return text;
}

// Already-compressed media: bytes that do not compress.
std::string MediaLike(Generator& g, size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t v = g.Next();
        std::copy_n(reinterpret_cast<const char*>(&v), 4, data.begin() + std::ptrdiff_t(i));
    }
    return data;
}

// A Profiles folder of `files` files and about `bytes` bytes: ten profiles of the desired
// folders, two levels of subfolders; 60 % of the files text-like of 1-40 KB, 25 % small
// plist-like ones of 0.2-4 KB, 14 % media of 20-200 KB, 1 % large (text or media, 1-8 MB),
// scaled to the total.
void MakeProfiles(const fs::path& profiles, int files, std::uintmax_t bytes) {
    Generator g(20081123);
    struct Planned {
        fs::path path;
        bool media;
        double size;
    };
    static const char* kFolders[] = {"Button Bars", "Column Layouts", "Keyboard Layouts",
                                     "Window Layouts", "Custom Settings"};
    std::vector<Planned> planned;
    double total = 0;
    for (int i = 0; i < files; ++i) {
        const std::uint32_t kind = g.Below(100);
        double size;
        bool media = false;
        if (kind < 60) {
            size = 1024 + g.Below(40 * 1024);
        } else if (kind < 85) {
            size = 200 + g.Below(4 * 1024);
        } else if (kind < 99) {
            size = 20 * 1024 + g.Below(180 * 1024);
            media = true;
        } else {
            size = (1 << 20) + g.Below(7 << 20);
            media = g.Below(2) == 0;
        }
        const fs::path path = profiles / ("Profile " + std::to_string(i % 10)) /
                              kFolders[(i / 10) % 5] / ("Set " + std::to_string((i / 50) % 8)) /
                              ("item " + std::to_string(i) + (media ? ".mov" : ".fcset"));
        planned.push_back({path, media, size});
        total += size;
    }
    const double scale = double(bytes) / total;
    for (const Planned& p : planned) {
        fs::create_directories(p.path.parent_path());
        const size_t size = size_t(p.size * scale);
        std::ofstream(p.path, std::ios::binary)
            << (p.media ? MediaLike(g, size) : TextLike(g, size));
    }
}

bool Run(std::vector<std::string> args, const fs::path& folder) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const bool started =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_BackupBesideZip(benchmark::State& state) {
    const char* parent = std::getenv("HV_BENCH_DIR");
    std::string pattern = (fs::path(parent ? parent : "/tmp") / "hv-backup-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const fs::path library = root / "Library";
    const fs::path backups = library / "Backups";
    fs::create_directories(backups);
    MakeProfiles(library / "Profiles", int(state.range(0)), std::uintmax_t(state.range(1)) << 20);
    const fs::path reference = root / "reference.zip";  // outside the tree

    const auto loadNow = [] {
        double load[3] = {};
        return ::getloadavg(load, 3) > 0 ? load[0] : 0.0;
    };
    const double loadBefore = loadNow();
    LongWorkWaiter::Install();  // the backup runs on the application's worker thread
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    std::vector<double> backupMs, zipMs, ratios;
    std::uintmax_t backupBytes = 0, zipBytes = 0;
    bool zipFirst = false;
    for (auto _ : state) {
        double backup = 0, zip = 0;
        const auto runBackup = [&] {
            FolderItem profiles(library / "Profiles");
            std::string name, message;
            const auto start = Clock::now();
            const int err = profiles.ZipTo(FolderItem(backups), "AllUserProfiles", name, message);
            backup = Ms(Clock::now() - start).count();
            // The first archive is tested whole with unzip, outside the timing.
            const bool sound =
                err == 0 && (!backupMs.empty() || Run({"unzip", "-tqq", name}, backups));
            if (sound)
                backupBytes = fs::file_size(backups / name);
            fs::remove(backups / name);
            return sound;
        };
        const auto runZip = [&] {
            fs::remove(reference);
            const auto start = Clock::now();
            const bool zipped = Run({"zip", "-r", "-q", reference.string(), "Profiles"}, library);
            zip = Ms(Clock::now() - start).count();
            if (zipped)
                zipBytes = fs::file_size(reference);
            fs::remove(reference);
            return zipped;
        };
        const bool done = zipFirst ? runZip() && runBackup() : runBackup() && runZip();
        zipFirst = !zipFirst;
        if (!done) {
            state.SkipWithError("the backup or zip failed, or unzip found the backup unsound");
            break;
        }
        state.SetIterationTime(backup / 1000);
        backupMs.push_back(backup);
        zipMs.push_back(zip);
        ratios.push_back(backup / zip);
    }
    LongWorkWaiter::Uninstall();
    fs::remove_all(root);
    if (ratios.empty())
        return;
    state.counters["backup_ms"] = Median(backupMs);
    state.counters["zip_ms"] = Median(zipMs);
    state.counters["ratio_median"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["backup_MiB"] = double(backupBytes) / (1 << 20);
    state.counters["zip_MiB"] = double(zipBytes) / (1 << 20);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadNow();
}

BENCHMARK(BM_BackupBesideZip)
    ->Args({2000, 50})
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupBesideZip)
    ->Args({20000, 1024})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
