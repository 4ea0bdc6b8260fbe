/*
 * Forks a child that watches folders with inotify and runs a callback on each matching event until
 * the callback picks an exit code. A close-on-exec pipe links the two processes: the child writes
 * one byte once every watch is in place, and the constructor waits for it to set started_. Finish
 * reaps the child against a deadline, and the destructor kills whatever still runs.
 */
#include "FolderWatch.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "Child.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The watching process's body; never returns.
[[noreturn]] void Watch(const std::vector<fs::path>& folders, std::uint32_t mask,
                        const std::function<int(const FolderWatch::Event&)>& act, bool follow,
                        bool unprivileged, int ready) {
    // Groups are dropped and the group ID is set before the user ID, because once the process
    // gives up root it can no longer make either change; 254, 253 and 252 mark failures during
    // setup or reading.
    if (unprivileged) {
        const gid_t gid = kUnprivilegedUser;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)
            ::_exit(254);
    }
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        ::_exit(253);
    // Creation and move-in are watched even when `mask` lacks them, so new folders can be
    // followed; the `mask` check below keeps those extra events away from `act`.
    const std::uint32_t watched = mask | (follow ? IN_CREATE | IN_MOVED_TO : 0);
    std::map<int, fs::path> byWatch;
    for (const fs::path& folder : folders) {
        const int wd = ::inotify_add_watch(fd, folder.c_str(), watched);
        if (wd < 0)
            ::_exit(253);
        byWatch[wd] = folder;
    }
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(253);
    ::close(ready);
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            ::_exit(252);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            const auto folder = byWatch.find(e->wd);
            if (folder == byWatch.end())
                continue;
            FolderWatch::Event event{folder->second, e->len ? std::string(e->name) : std::string(),
                                     e->mask};
            if (follow && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                !event.name.empty()) {
                const fs::path inner = event.folder / event.name;
                const int wd = ::inotify_add_watch(fd, inner.c_str(), watched);
                if (wd >= 0)
                    byWatch[wd] = inner;
            }
            if (!(e->mask & mask))
                continue;
            // Starts at 255 so that an exception from `act` ends the process with 255.
            int code = 255;
            try {
                code = act(event);
            } catch (...) {
            }
            // Only the low eight bits survive as an exit status: a return of 300 exits as 44.
            if (code != FolderWatch::kGoOn)
                ::_exit(code & 255);
        }
    }
}

}  // namespace

FolderWatch::FolderWatch(const std::vector<fs::path>& folders, std::uint32_t mask,
                         std::function<int(const Event&)> act, bool followNewFolders,
                         bool unprivileged) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipeFds[0]);
        Watch(folders, mask, act, followNewFolders, unprivileged, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    if (pid_ > 0) {
        pollfd p{pipeFds[0], POLLIN, 0};
        char byte = 0;
        // True only when the child's byte arrives within 10 s; a child that died during setup
        // closes its end, so read sees end of file and started_ stays false.
        started_ = ::poll(&p, 1, 10000) == 1 && ::read(pipeFds[0], &byte, 1) == 1;
    }
    ::close(pipeFds[0]);
}

FolderWatch::~FolderWatch() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int FolderWatch::Finish(int seconds) {
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // Polls every 2 ms without blocking, so the deadline can end a child stuck waiting for
        // events; a timed-out child is killed and reaped, and clearing pid_ leaves the destructor
        // nothing to do.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    if (!started_ || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
