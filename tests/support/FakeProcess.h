#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include <vector>

namespace testsupport {

// Starts `args` (found on the PATH) with a pipe for its standard input; `trigger` receives the
// pipe's writing end (a shell that begins with "read line" waits for a line on it). The process
// ID, or -1.
pid_t SpawnAwaitingLine(std::vector<std::string> args, int& trigger);

// A running process whose executable has the given name (a copy of sleep in `folder`); it
// is ended when the object goes.
class FakeProcess {
public:
    FakeProcess(const std::filesystem::path& folder, const std::string& name);
    ~FakeProcess();
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    // A launcher: a shell that runs the program only when Become() says so, in place, keeping
    // its process ID.
    struct Launcher {};
    FakeProcess(const std::filesystem::path& folder, const std::string& name, Launcher);
    // Makes a launcher run its program and waits until it does; false when it never did.
    bool Become();

    // A process of another account: real user and group ID `uid`, and so the effective and
    // saved ones, unless `effectiveIsOurs` keeps them this process's (as a set-user-ID program
    // of ours that the other account started). Its program lies in a folder of its own that
    // the account can reach. The object waits until the process runs the program.
    struct OtherAccount {
        uid_t uid = 65534;
        bool effectiveIsOurs = false;
    };
    FakeProcess(const std::string& name, OtherAccount account);

    bool Running() const { return pid_ > 0; }
    long Id() const { return pid_; }
    // Ends the process and waits for it.
    void End();

    // True for the ID of a FakeProcess that runs now. SandboxTest limits the list of running
    // processes to these, so that no test sees what else runs on the machine.
    static bool Started(long id);

private:
    // Waits until the process runs `program_`; false when it never does.
    bool RunsProgram() const;

    std::filesystem::path program_;
    std::filesystem::path ownFolder_;  // removed at the end: another account's program
    pid_t pid_ = -1;
    int trigger_ = -1;  // a launcher's pipe: a line makes it run the program
};

}  // namespace testsupport
