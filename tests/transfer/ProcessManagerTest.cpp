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
