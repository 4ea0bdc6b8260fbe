#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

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
std::map<long, std::string> NamesOf(const std::vector<long>& ids, Host::ProcessScan scan) {
    std::map<long, std::string> names;
    for (const long id : ids) names[id] = "-";
    for (const Host::RunningProcess& p : Host::RunningProcesses(scan))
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
    for (const auto scan : {Host::ProcessScan::Cached, Host::ProcessScan::Fresh}) {
        const std::map<long, std::string> expected = {{a.Id(), "Final Cut Pro"},
                                                      {b.Id(), "Final Cut Pro"},
                                                      {helper.Id(), "Final Cut Pro Helper"},
                                                      {blanks.Id(), " final cut PRO "},
                                                      {self, selfName}};
        EXPECT_EQ(NamesOf({a.Id(), b.Id(), helper.Id(), blanks.Id(), self}, scan), expected);
    }
    // The names alone, as the watch gets them: duplicates kept, names unchanged.
    for (const auto& names :
         {ProcessManager::Process::OpenAppList(), ProcessManager::Process::OpenAppListFresh()}) {
        EXPECT_EQ(CountOf(names, "Final Cut Pro"), 2);
        EXPECT_EQ(CountOf(names, "Final Cut Pro Helper"), 1);
        EXPECT_EQ(CountOf(names, " final cut PRO "), 1);
    }
}

TEST_F(ProcessManagerTest, EndedProcessIsNoLongerListed) {
    FakeProcess fcp(bin(), "Final Cut Pro");
    const long id = fcp.Id();
    ASSERT_EQ(NamesOf({id}, Host::ProcessScan::Cached).at(id), "Final Cut Pro");
    ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 1);
    fcp.End();
    EXPECT_EQ(NamesOf({id}, Host::ProcessScan::Cached).at(id), "-");
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
}

// A process that starts as something else and then runs Final Cut Pro (a launcher that execs
// it) keeps its ID: the watch's list finds it within a few calls, a fresh list at once.
TEST_F(ProcessManagerTest, ProcessThatRunsAnotherProgramIsListedUnderItsNewName) {
    FakeProcess launcher(bin(), "Final Cut Pro", FakeProcess::Launcher{});
    ASSERT_TRUE(launcher.Running());
    // Listed (and its name kept) as the shell it is at first.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    ASSERT_TRUE(launcher.Become());
    int calls = 0;
    while (calls < 4 && CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro") == 0)
        ++calls;
    EXPECT_LT(calls, 4);
}

TEST_F(ProcessManagerTest, FreshListNamesEveryLauncherThatRunsFinalCutProNow) {
    // Several, so that a list that reuses any name read before misses some of them.
    std::vector<std::unique_ptr<FakeProcess>> launchers;
    for (int i = 0; i < 6; ++i) {
        launchers.push_back(
            std::make_unique<FakeProcess>(bin(), "Final Cut Pro", FakeProcess::Launcher{}));
        ASSERT_TRUE(launchers.back()->Running());
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    for (auto& launcher : launchers) ASSERT_TRUE(launcher->Become());
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppListFresh(), "Final Cut Pro"), 6);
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
    EXPECT_EQ(NamesOf({other}, Host::ProcessScan::Fresh).at(other), "Final Cut Pro");
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppListFresh(), "Final Cut Pro"), 0);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

}  // namespace
