#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "ProcessManager.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

long CountOf(const std::vector<std::string>& names, const std::string& name) {
    return std::count(names.begin(), names.end(), name);
}

}  // namespace

class ProcessManagerTest : public testsupport::SandboxTest {
protected:
    void TearDown() override {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        SandboxTest::TearDown();
    }

    // Starts a process whose executable is a copy of sleep named `name`.
    void Start(const std::string& name) {
        const fs::path program = root / "bin" / name;
        if (!fs::exists(program)) {
            fs::create_directories(program.parent_path());
            fs::copy_file("/bin/sleep", program);
        }
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        children_.push_back(pid);
    }

    std::vector<pid_t> children_;
};

TEST_F(ProcessManagerTest, ListsEveryProcessUnderItsExecutablesName) {
    Start("Final Cut Pro");
    Start("Final Cut Pro");
    Start("Final Cut Pro Helper");
    Start(" final cut PRO ");
    const auto names = ProcessManager::Process::OpenAppList();
    EXPECT_EQ(CountOf(names, "Final Cut Pro"), 2);
    EXPECT_EQ(CountOf(names, "Final Cut Pro Helper"), 1);
    EXPECT_EQ(CountOf(names, " final cut PRO "), 1);
    // This test's own process is there too.
    EXPECT_GE(CountOf(names, fs::read_symlink("/proc/self/exe").filename().string()), 1);
}

TEST_F(ProcessManagerTest, EndedProcessIsNoLongerListed) {
    Start("Final Cut Pro");
    ASSERT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 1);
    ::kill(children_.back(), SIGKILL);
    ::waitpid(children_.back(), nullptr, 0);
    children_.pop_back();
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
}

// A process that starts as something else and then runs Final Cut Pro (a launcher that execs
// it) keeps its ID, yet is listed under the new name within a few calls.
TEST_F(ProcessManagerTest, ProcessThatRunsAnotherProgramIsListedUnderItsNewName) {
    const fs::path program = root / "bin" / "Final Cut Pro";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    const std::string script = "sleep 0.5; exec \"" + program.string() + "\" 60";
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                    const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    children_.push_back(pid);
    EXPECT_EQ(CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro"), 0);
    // Once it has run the program, at most four more calls find it.
    for (int i = 0; i < 50 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") != program;
         ++i)
        ::usleep(50000);
    int calls = 0;
    while (calls < 4 && CountOf(ProcessManager::Process::OpenAppList(), "Final Cut Pro") == 0)
        ++calls;
    EXPECT_LT(calls, 4);
}
