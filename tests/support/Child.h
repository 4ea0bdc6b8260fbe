#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Running parts of a test in other processes: under a time limit (a hang is a failure), as
// an unprivileged user (root ignores file modes), or under strace (to count and order the
// system calls a walk or a move makes).
namespace testsupport {

inline constexpr uid_t kUnprivilegedUser = 65534;

struct ChildResult {
    bool finished = false;  // false: it was still running at the time limit and was killed
    int code = -1;          // the body's result (0..255)
};

// Runs `body` in a forked child process and waits at most `seconds` for it. With
// `unprivileged` the child first becomes kUnprivilegedUser (the caller makes sure it is
// root). An exception in the body gives 255.
ChildResult RunInChild(const std::function<int()>& body, int seconds, bool unprivileged = false);

// True in the run of a test that TraceThisTest started.
bool InTracedRun();

// Runs the current test again, alone, in a child process under strace, tracing `syscalls`
// (for example "getdents64" or "fsync,unlink"); returns the trace's lines, in which each
// descriptor is followed by the path it stands for ("3</tmp/folder>"). In that run
// InTracedRun() is true, and the test only does the work to be traced. An empty result
// with `skip` set when strace cannot be run here.
// `strace` holds further options of strace (an "-e inject=..." that fails a call, say).
std::vector<std::string> TraceThisTest(const std::string& syscalls, std::string& skip,
                                       const std::vector<std::string>& strace = {});

// How many lines of a trace hold `text` (a folder as "/Name>", say).
long CountLinesWith(const std::vector<std::string>& lines, const std::string& text);

// A time limit for a program that a command runs in this process (an archiver, say): its
// processes named `name` that are this process's children and still run `seconds` after
// the guard was made are killed, so that a command that would run for ever fails its test
// instead of stopping the run. With `fileLimit` (bytes) the files that this process and
// the programs it starts meanwhile write are held to that size (RLIMIT_FSIZE), for a
// command that would write without end. Both end with the guard.
class HangGuard {
public:
    HangGuard(std::string name, int seconds, rlim_t fileLimit = RLIM_INFINITY);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // True when it had to kill.
    bool Fired() const { return fired_; }

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool ending_ = false;
    std::atomic<bool> fired_{false};
    rlimit oldLimit_{};
    bool limited_ = false;
    std::thread thread_;
};

}  // namespace testsupport
