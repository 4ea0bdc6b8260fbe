#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

}  // namespace
