/*
 * Runs parts of a test in other processes and watches them from outside. RunInChild forks,
 * optionally drops the child to kUnprivilegedUser, and hands the pid to Wait, which polls until
 * exit or a deadline. TraceThisTest starts this same test binary again under strace, filtered to
 * the current test, with a marker variable that InTracedRun detects; after the same Wait it
 * returns the log's lines. HangGuard runs a watcher thread that, once its time is up, kills this
 * process's children of a given name, found by scanning /proc, and its destructor stops the thread
 * and restores any RLIMIT_FSIZE it lowered.
 */
#include "Child.h"

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// The process environment, copied into the traced run's environment after the marker.
extern char** environ;

namespace testsupport {

namespace {

// Only its presence in the environment is tested; its value does not matter.
constexpr const char* kTracedRunVariable = "HV_TRACED_RUN";

// Waits for `pid` at most `seconds`; kills it after that.
ChildResult Wait(pid_t pid, int seconds) {
    // Left as finished false and code -1 when waitpid fails or the deadline passes.
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, so the loop can check the deadline between
        // polls.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return result;
        // A late child is killed, then reaped by a blocking waitpid so that no zombie remains; the
        // result stays unfinished.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal counts as unfinished with code -1; a body that threw still exits
    // normally, with 255.
    result.finished = WIFEXITED(status);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body, int seconds, bool unprivileged) {
    const pid_t pid = ::fork();
    // When fork fails, no child exists, and the default unfinished result is returned.
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (unprivileged) {
            // The group ID uses the same number as the user ID. Supplementary groups are dropped
            // and the gid is set while still root, because once the uid is given up the gid can no
            // longer be changed.
            const gid_t gid = kUnprivilegedUser;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)
                ::_exit(254);
        }
        // _exit ends the forked copy without running this test process's exit handlers or flushing
        // its streams a second time; 254 above means the drop failed and the body never ran.
        int code = 255;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return Wait(pid, seconds);
}

bool InTracedRun() {
    return std::getenv(kTracedRunVariable) != nullptr;
}

std::vector<std::string> TraceThisTest(const std::string& syscalls, std::string& skip,
                                       const std::vector<std::string>& strace) {
    std::vector<std::string> lines;
    // No strace: skip is set and an empty list is returned.
    if (::access("/usr/bin/strace", X_OK) != 0) {
        skip = "strace is not installed";
        return lines;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // mkstemp makes the name unique; the descriptor is closed at once, since only the name is
    // passed to strace's -o.
    char logPattern[] = "/tmp/hv-trace-XXXXXX";
    const int logFd = ::mkstemp(logPattern);
    if (logFd < 0) {
        skip = "no temporary file for the trace";
        return lines;
    }
    ::close(logFd);
    char self[4096];
    // readlink does not terminate the string; one byte is reserved for that, and a failure (-1)
    // leaves an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    std::vector<std::string> args{"/usr/bin/strace",   "-f", "-qq",     "-y", "-e",
                                  "trace=" + syscalls, "-o", logPattern};
    // Extra options go before the program, so strace takes them as its own.
    args.insert(args.end(), strace.begin(), strace.end());
    // The program is this binary with, for example, "--gtest_filter=Suite.Name", so only the
    // current test runs again.
    args.insert(args.end(), {self, std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                       info->name()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The marker comes first; the rest is this process's environment unchanged.
    std::vector<std::string> env{std::string(kTracedRunVariable) + "=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        skip = "strace could not be started";
        ::unlink(logPattern);
        return lines;
    }
    // A traced run that hangs is killed after 120 seconds and reported below as a failure.
    const ChildResult result = Wait(pid, 120);
    std::ifstream log(logPattern);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ::unlink(logPattern);
    // A failed traced run is a test failure, not a skip: skip is cleared and the lines dropped, so
    // the caller sees an empty list with no reason.
    if (!result.finished || result.code != 0) {
        skip.clear();
        ADD_FAILURE() << "the traced run failed (exit " << result.code << ")";
        lines.clear();
    }
    return lines;
}

long CountLinesWith(const std::vector<std::string>& lines, const std::string& text) {
    // Counts every line that contains the text anywhere, not only whole words.
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

namespace {

// This process's children named `name`, by their process ids.
std::vector<pid_t> ChildrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    for (const dirent* d; (d = ::readdir(proc)) != nullptr;) {
        // Entries that are not numbers, such as "self", parse to 0 and are skipped.
        const pid_t pid = pid_t(std::atol(d->d_name));
        if (pid <= 0)
            continue;
        std::ifstream in(std::string("/proc/") + d->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        // After the last ')' come the state and the parent's pid. For "123 (my (prog)) S 456 ...",
        // the name is "my (prog)" and the parent is 456.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == self && stat.substr(open + 1, close - open - 1) == name)
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

}  // namespace

HangGuard::HangGuard(std::string name, int seconds, rlim_t fileLimit) : name_(std::move(name)) {
    // The soft limit becomes the smaller of fileLimit and the hard limit, because the soft limit
    // cannot exceed the hard one; limited_ records success, so only a limit that changed is
    // restored.
    if (fileLimit != RLIM_INFINITY && ::getrlimit(RLIMIT_FSIZE, &oldLimit_) == 0) {
        rlimit limit = oldLimit_;
        limit.rlim_cur = std::min(fileLimit, oldLimit_.rlim_max);
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    thread_ = std::thread([this, seconds] {
        std::unique_lock lock(mutex_);
        // A true predicate means the destructor set ending_ before the time was up, so nothing is
        // killed.
        if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return ending_; }))
            return;
        // Killed until none is left: a program may start another of its name meanwhile.
        for (int round = 0; round < 50 && !ending_; ++round) {
            // At most 50 rounds, 100 ms apart. The mutex is held while scanning and killing, and
            // wait_for releases it, so the destructor can end the loop only between rounds.
            const std::vector<pid_t> running = ChildrenNamed(name_);
            if (running.empty())
                break;
            for (const pid_t pid : running) ::kill(pid, SIGKILL);
            // Atomic, so Fired can be read from the test's thread without the mutex.
            fired_ = true;
            done_.wait_for(lock, std::chrono::milliseconds(100), [this] { return ending_; });
        }
    });
}

HangGuard::~HangGuard() {
    {
        // Setting ending_ under the mutex keeps the thread from missing it between its predicate
        // check and its wait.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    done_.notify_all();
    // Waits for any kill round in progress before the file limit is restored.
    thread_.join();
    if (limited_)
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
}

}  // namespace testsupport
