/*
 * Starts processes whose executable is a copy of /bin/sleep under a chosen name, each given the
 * argument 600. Each of the three constructors starts such a process in a different way: directly,
 * through a shell launcher that waits for a line on a pipe (SpawnAwaitingLine) before exec'ing the
 * program, or through setpriv under another account. Each started pid goes into a process-wide set
 * under startedMutex, which Started reads and End erases from. RunsProgram polls /proc/<pid>/exe
 * until it names the program. End closes the launcher's pipe, kills and reaps the process, and
 * removes any folder of its own.
 */
#include "FakeProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Guards the set of started IDs, which the constructors, End and Started reach, possibly from
// different threads.
std::mutex startedMutex;
std::set<long>& StartedIds() {
    // A function-local static, built on first use.
    static std::set<long> ids;
    return ids;
}

fs::path Program(const fs::path& folder, const std::string& name) {
    const fs::path program = folder / name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The copy is made only when no file of that name exists, so later objects reuse it; copy
    // errors are ignored and the path is still returned.
    if (!fs::exists(program))
        fs::copy_file("/bin/sleep", program, ec);
    return program;
}

}  // namespace

pid_t SpawnAwaitingLine(std::vector<std::string> args, int& trigger) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    ::posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches the PATH for argv[0].
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    trigger = fds[1];
    return pid;
}

FakeProcess::FakeProcess(const fs::path& folder, const std::string& name)
    : program_(Program(folder, name)) {
    const std::string path = program_.string();
    // sleep runs for 600 seconds unless ended earlier.
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        pid_ = -1;
    if (pid_ > 0) {
        const std::lock_guard lock(startedMutex);
        StartedIds().insert(pid_);
    }
}

FakeProcess::FakeProcess(const fs::path& folder, const std::string& name, Launcher)
    : program_(Program(folder, name)) {
    // The shell reads one line, then exec replaces it with the program under the same pid. "$0" is
    // the argument after the script, here the program's path.
    pid_ = SpawnAwaitingLine({"/bin/sh", "-c", "read line; exec \"$0\" 600", program_.string()},
                             trigger_);
    if (pid_ > 0) {
        const std::lock_guard lock(startedMutex);
        StartedIds().insert(pid_);
    }
}

FakeProcess::FakeProcess(const std::string& name, OtherAccount account) {
    char pattern[] = "/tmp/hv-fake-process-XXXXXX";
    // On failure no process starts, and pid_ stays -1.
    if (!::mkdtemp(pattern))
        return;
    ownFolder_ = pattern;
    std::error_code ec;
    // mkdtemp creates the folder with mode 0700; 0755 lets the other account reach and run the
    // program.
    fs::permissions(ownFolder_, fs::perms(0755), ec);
    program_ = Program(ownFolder_, name);
    fs::permissions(program_, fs::perms(0755), ec);
    const std::string id = std::to_string(account.uid);
    // With effectiveIsOurs, only the real IDs change (--ruid, --rgid); otherwise --reuid and
    // --regid set the real and effective ones. Both use the same number for user and group.
    const std::string reuid = (account.effectiveIsOurs ? "--ruid=" : "--reuid=") + id;
    const std::string regid = (account.effectiveIsOurs ? "--rgid=" : "--regid=") + id;
    const std::string path = program_.string();
    char* argv[] = {const_cast<char*>("setpriv"),     const_cast<char*>(reuid.c_str()),
                    const_cast<char*>(regid.c_str()), const_cast<char*>("--clear-groups"),
                    const_cast<char*>("--"),          const_cast<char*>(path.c_str()),
                    const_cast<char*>("600"),         nullptr};
    if (::posix_spawnp(&pid_, "setpriv", nullptr, nullptr, argv, environ) != 0)
        pid_ = -1;
    if (pid_ > 0) {
        const std::lock_guard lock(startedMutex);
        StartedIds().insert(pid_);
    }
    // A process that never runs the program is ended here, which also removes its folder.
    if (!RunsProgram())
        End();
}

FakeProcess::~FakeProcess() {
    End();
}

bool FakeProcess::Become() {
    // Only a launcher has a trigger; the newline completes the shell's read.
    if (pid_ <= 0 || trigger_ < 0 || ::write(trigger_, "\n", 1) != 1)
        return false;
    return RunsProgram();
}

bool FakeProcess::RunsProgram() const {
    if (pid_ <= 0)
        return false;
    const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
    // Up to 1000 checks, 10 ms apart (about 10 s). Until the exec, exe names the shell or setpriv;
    // a failed read gives an empty path, which never matches.
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        if (fs::read_symlink(exe, ec) == program_)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void FakeProcess::End() {
    // Closing the pipe first means a launcher still waiting gets end of input; the process is
    // killed regardless.
    if (trigger_ >= 0) {
        ::close(trigger_);
        trigger_ = -1;
    }
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    {
        const std::lock_guard lock(startedMutex);
        // Erased only after the process is reaped.
        StartedIds().erase(pid_);
    }
    pid_ = -1;
    // Set only by the OtherAccount constructor.
    if (!ownFolder_.empty()) {
        std::error_code ec;
        fs::remove_all(ownFolder_, ec);
        ownFolder_.clear();
    }
}

bool FakeProcess::Started(long id) {
    const std::lock_guard lock(startedMutex);
    return StartedIds().count(id) > 0;
}

}  // namespace testsupport
