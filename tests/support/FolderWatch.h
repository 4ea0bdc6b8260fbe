#pragma once

#include <sys/inotify.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A second process that acts the moment something happens in the folders it watches
// (inotify), to play another process or another account between two system calls of a
// command instead of sleeping for a guessed time:
//
//     FolderWatch watch({deleted}, IN_CREATE, [&](const FolderWatch::Event& e) {
//         if (!e.name.starts_with("OverwrittenFCPPrefs"))
//             return FolderWatch::kGoOn;
//         ... act ...
//         return 0;
//     });
//     ... run the command ...
//     EXPECT_EQ(watch.Finish(), 0);
class FolderWatch {
public:
    struct Event {
        std::filesystem::path folder;  // the watched folder it happened in
        std::string name;              // the entry's name; empty for the folder itself
        std::uint32_t mask = 0;        // IN_* bits (IN_ISDIR for a folder)
    };
    // What `act` returns to wait for the next event.
    static constexpr int kGoOn = -1;

    // Starts the process and returns once it watches `folders` for `mask` (IN_CREATE,
    // IN_MOVED_TO, IN_OPEN, ...). With `followNewFolders`, a folder created in a watched one
    // is watched too, from the moment its creation is seen. `act` runs in that process for
    // each event until it returns something other than kGoOn, which becomes the process's
    // exit code (0..255). With `unprivileged` the process first becomes kUnprivilegedUser
    // (the caller is root).
    FolderWatch(const std::vector<std::filesystem::path>& folders, std::uint32_t mask,
                std::function<int(const Event&)> act, bool followNewFolders = false,
                bool unprivileged = false);
    // Ends the process if it still runs.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // True when the process watches its folders.
    bool Started() const { return started_; }
    // Waits at most `seconds` for the process to end: its exit code, or -1 when it had not
    // ended by then (it is ended now) or never started.
    int Finish(int seconds = 10);

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace testsupport
