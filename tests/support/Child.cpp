#include "Child.h"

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
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

constexpr const char* kTracedRunVariable = "HV_TRACED_RUN";

// Waits for `pid` at most `seconds`; kills it after that.
ChildResult Wait(pid_t pid, int seconds) {
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return result;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.finished = WIFEXITED(status);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body, int seconds, bool unprivileged) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (unprivileged) {
            const gid_t gid = kUnprivilegedUser;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)
                ::_exit(254);
        }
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

std::vector<std::string> TraceThisTest(const std::string& syscalls, std::string& skip) {
    std::vector<std::string> lines;
    if (::access("/usr/bin/strace", X_OK) != 0) {
        skip = "strace is not installed";
        return lines;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char logPattern[] = "/tmp/hv-trace-XXXXXX";
    const int logFd = ::mkstemp(logPattern);
    if (logFd < 0) {
        skip = "no temporary file for the trace";
        return lines;
    }
    ::close(logFd);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    std::vector<std::string> args{
        "/usr/bin/strace",
        "-f",
        "-qq",
        "-y",
        "-e",
        "trace=" + syscalls,
        "-o",
        logPattern,
        self,
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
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
    const ChildResult result = Wait(pid, 120);
    std::ifstream log(logPattern);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ::unlink(logPattern);
    if (!result.finished || result.code != 0) {
        skip.clear();
        ADD_FAILURE() << "the traced run failed (exit " << result.code << ")";
        lines.clear();
    }
    return lines;
}

long CountLinesWith(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

}  // namespace testsupport
