#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "Child.h"
#include "FakeProcess.h"
#include "Host.h"
#include "ProcessManager.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;

extern char** environ;

// The tests look only at the processes they start: the host's list by process ID, the list of
// ProcessManager through the sandbox's scope (FakeProcess objects alone count there).

namespace {

using testsupport::FakeProcess;

long CountOf(const std::vector<std::string>& names, const std::string& name) {
    return std::count(names.begin(), names.end(), name);
}

// The name under which the host lists each of `ids` ("-" for one it does not list).
std::map<long, std::string> NamesOf(const std::vector<long>& ids) {
    std::map<long, std::string> names;
    for (const long id : ids) names[id] = "-";
    for (const Host::RunningProcess& p : Host::RunningProcesses())
        if (names.count(p.id))
            names[p.id] = p.name;
    return names;
}

class ProcessManagerTest : public testsupport::SandboxTest {
protected:
    fs::path bin() const { return root / "bin"; }
};

TEST_F(ProcessManagerTest, ListsEveryProcessUnderItsExecutablesName) {
    FakeProcess a(bin(), "Final Cut Pro");
    FakeProcess b(bin(), "Final Cut Pro");
    FakeProcess helper(bin(), "Final Cut Pro Helper");
    FakeProcess blanks(bin(), " final cut PRO ");
    const long self = ::getpid();
    const std::string selfName = fs::read_symlink("/proc/self/exe").filename().string();
    const std::map<long, std::string> expected = {{a.Id(), "Final Cut Pro"},
                                                  {b.Id(), "Final Cut Pro"},
                                                  {helper.Id(), "Final Cut Pro Helper"},
                                                  {blanks.Id(), " final cut PRO "},
                                                  {self, selfName}};
    EXPECT_EQ(NamesOf({a.Id(), b.Id(), helper.Id(), blanks.Id(), self}), expected);
    // The names alone, as the watch gets them: duplicates kept, names unchanged.
    const auto names = ProcessManager::Process::OpenAppList();
    EXPECT_EQ(CountOf(names, "Final Cut Pro"), 2);
    EXPECT_EQ(CountOf(names, "Final Cut Pro Helper"), 1);
    EXPECT_EQ(CountOf(names, " final cut PRO "), 1);
}

TEST_F(ProcessManagerTest, EndedProcessIsNoLongerListed) {
    FakeProcess fcp(bin(), "Final Cut Pro");
    const long id = fcp.Id();
    ASSERT_EQ(NamesOf({id}).at(id), "Final Cut Pro");
    ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 1);
    fcp.End();
    EXPECT_EQ(NamesOf({id}).at(id), "-");
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
}

// Processes that start as something else and then run Final Cut Pro (launchers that exec it)
// keep their IDs: the next list names every one of them under its new name.
TEST_F(ProcessManagerTest, ProcessThatRunsAnotherProgramIsListedUnderItsNewNameAtTheNextCall) {
    std::vector<std::unique_ptr<FakeProcess>> launchers;
    for (int i = 0; i < 6; ++i) {
        launchers.push_back(
            std::make_unique<FakeProcess>(bin(), "Final Cut Pro", FakeProcess::Launcher{}));
        ASSERT_TRUE(launchers.back()->Running());
    }
    // Listed (and their names read) as the shells they are at first.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    for (auto& launcher : launchers) ASSERT_TRUE(launcher->Become());
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 6);
}

// Another account's processes are not this user's applications, whatever their names: one that
// runs as that account, and one that it started from a set-user-ID program of this user's (the
// effective user ID, and so the owner of its /proc entry, is this user's; the real one is not).
TEST_F(ProcessManagerTest, AnotherAccountsProcessesAreNotListed) {
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process of another account needs root";
    for (const bool effectiveIsOurs : {false, true}) {
        SCOPED_TRACE(effectiveIsOurs ? "our effective user ID" : "its own user IDs");
        FakeProcess other("Final Cut Pro", FakeProcess::OtherAccount{65534, effectiveIsOurs});
        ASSERT_TRUE(other.Running());
        struct stat st {};
        ASSERT_EQ(::stat(("/proc/" + std::to_string(other.Id())).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, effectiveIsOurs ? ::getuid() : 65534u);
        EXPECT_EQ(NamesOf({other.Id()}).at(other.Id()), "-");
        EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
        // This account's own process of that name is listed next to it.
        FakeProcess own(bin(), "Final Cut Pro");
        EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 1);
    }
}

// Processes that another test run, or another user, has running are not this test's: the list
// that the tests see leaves them out.
TEST_F(ProcessManagerTest, ProcessesOfOthersAreNotInTheTestsList) {
    const fs::path program = bin() / "Final Cut Pro";
    fs::create_directories(bin());
    fs::copy_file("/bin/sleep", program);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
    pid_t other = 0;
    ASSERT_EQ(::posix_spawn(&other, path.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(NamesOf({other}).at(other), "Final Cut Pro");
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

// The looks of an account without privileges (testsupport::kUnprivilegedUser), made in a child
// process of that account on request, while this test (root) starts and changes processes.
class UnprivilegedLooks {
public:
    UnprivilegedLooks() {
        int requests[2], answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            const uid_t id = testsupport::kUnprivilegedUser;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
                ::setresuid(id, id, id) != 0)
                ::_exit(1);
            char request = 0;
            while (::read(requests[0], &request, 1) == 1) {
                std::string text;
                for (const Host::RunningProcess& p : Host::RunningProcesses(
                         request == 'f' ? Host::ProcessScan::Fresh : Host::ProcessScan::Cached))
                    text += std::to_string(p.id) + " " + p.name + "\n";
                text += "\n";
                for (size_t done = 0; done < text.size();) {
                    const ssize_t n = ::write(answers[1], text.data() + done, text.size() - done);
                    if (n <= 0)
                        ::_exit(1);
                    done += size_t(n);
                }
            }
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        requests_ = requests[1];
        answers_ = ::fdopen(answers[0], "r");
    }
    ~UnprivilegedLooks() {
        if (requests_ >= 0)
            ::close(requests_);
        if (answers_)
            std::fclose(answers_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }

    // The name under which a look lists process `id` ("-" when it does not list it).
    std::string NameOf(long id, Host::ProcessScan scan = Host::ProcessScan::Cached) {
        const char request = scan == Host::ProcessScan::Fresh ? 'f' : 'c';
        std::string found = "-";
        if (pid_ <= 0 || ::write(requests_, &request, 1) != 1)
            return "?";
        char line[4096];
        while (std::fgets(line, sizeof line, answers_) && line[0] != '\n') {
            std::string text(line);
            text.pop_back();
            const size_t blank = text.find(' ');
            if (std::stol(text.substr(0, blank)) == id)
                found = text.substr(blank + 1);
        }
        return found;
    }

private:
    pid_t pid_ = -1;
    int requests_ = -1;
    FILE* answers_ = nullptr;
};

// A shell that runs `command` with the program "Final Cut Pro" as $0 once it is told to, in
// place (keeping its process ID); the program lies in a folder that every account can reach.
// With `unprivileged` the shell runs as testsupport::kUnprivilegedUser.
class Launcher {
public:
    Launcher(const std::string& command, bool unprivileged = false) {
        char pattern[] = "/tmp/hv-launcher-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::permissions(folder_, fs::perms(0755));
        program_ = folder_ / "Final Cut Pro";
        fs::copy_file("/bin/sleep", program_);
        std::vector<std::string> args = {"/bin/sh", "-c", "read line; " + command, program_};
        if (unprivileged)
            args.insert(args.begin(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        pid_ = testsupport::SpawnAwaitingLine(std::move(args), trigger_);
        if (!Runs(fs::canonical("/bin/sh")))
            End();
    }
    ~Launcher() {
        ::close(trigger_);
        End();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    long Id() const { return pid_; }
    // Runs the command and waits until the program runs.
    bool Go() { return pid_ > 0 && ::write(trigger_, "\n", 1) == 1 && Runs(program_); }
    void End() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Waits until the process runs `program`.
    bool Runs(const fs::path& program) const {
        const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 1000 && pid_ > 0; ++i) {
            std::error_code ec;
            if (fs::read_symlink(exe, ec) == program)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path folder_;
    fs::path program_;
    pid_t pid_ = -1;
    int trigger_ = -1;
};

// As an account without privileges sees it, where the watch's looks keep what they learned
// between looks and list only the processes started since: a process of the account that
// starts after the looks began, runs Final Cut Pro in place after it was first seen, and ends,
// is seen at each next look; another account's Final Cut Pro never is; a privileged launcher
// that switches to the account in place, long after it started, is seen by a fresh look at
// once and by the cached looks within kAskAgainEvery looks.
TEST_F(ProcessManagerTest, AnAccountWithoutPrivilegesSeesItsOwnProcessesAtEachLookAndNoOthers) {
    if (::getuid() != 0)
        GTEST_SKIP() << "starting processes of another account needs root";
    UnprivilegedLooks looks;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(looks.NameOf(::getpid()), "-");

    // A shell of the account that starts after the looks began, then runs the program.
    Launcher own("exec \"$0\" 600", true);
    Launcher others("exec \"$0\" 600");  // root's
    ASSERT_GT(own.Id(), 0);
    ASSERT_GT(others.Id(), 0);
    const std::string shell = fs::canonical("/bin/sh").filename();
    EXPECT_EQ(looks.NameOf(own.Id()), shell);
    EXPECT_EQ(looks.NameOf(own.Id()), shell);
    ASSERT_TRUE(own.Go());
    EXPECT_EQ(looks.NameOf(own.Id()), "Final Cut Pro");
    ASSERT_TRUE(others.Go());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(looks.NameOf(others.Id()), "-");
    EXPECT_EQ(looks.NameOf(others.Id(), Host::ProcessScan::Fresh), "-");
    own.End();
    EXPECT_EQ(looks.NameOf(own.Id()), "-");

    // Privileged launchers (root's) that switch to the account in place once they are old.
    for (const Host::ProcessScan scan : {Host::ProcessScan::Fresh, Host::ProcessScan::Cached}) {
        Launcher switching("exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$0\" 600");
        for (unsigned i = 0; i < 2 * Host::kAskAgainEvery; ++i)
            ASSERT_EQ(looks.NameOf(switching.Id()), "-");
        ASSERT_TRUE(switching.Go());
        unsigned lookCount = 1;
        while (looks.NameOf(switching.Id(), scan) != "Final Cut Pro" &&
               lookCount <= Host::kAskAgainEvery)
            ++lookCount;
        if (scan == Host::ProcessScan::Fresh)
            EXPECT_EQ(lookCount, 1u);
        else
            EXPECT_LE(lookCount, Host::kAskAgainEvery);
    }
}

}  // namespace
