// One running copy per user: a later start finds the first and asks it forward.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Application.h"

namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/hv-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        if (oldRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        std::error_code ec;
        fs::remove_all(runtime, ec);
        fs::remove_all(Fallback(), ec);
    }

    // Runs the event loop until `count` reaches `wanted`, or a generous while.
    static bool WaitFor(const int& count, int wanted) {
        QElapsedTimer clock;
        clock.start();
        while (count < wanted && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return count == wanted;
    }

    fs::path Fallback() const { return "/tmp/" + name + "-" + std::to_string(::getuid()); }

    const std::string name = "hv-instance-test-" + std::to_string(::getpid());
    fs::path runtime;
    std::string oldRuntime;
};

TEST_F(SingleInstanceTest, ALaterStartFindsTheFirstAndAsksItForward) {
    SingleInstance first(name);
    ASSERT_TRUE(first.First());
    int asked = 0;
    first.AnotherStart = [&] { ++asked; };
    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(name);
        EXPECT_FALSE(later.First());
        EXPECT_TRUE(WaitFor(asked, start));
    }
    EXPECT_TRUE(fs::exists(runtime / (name + ".socket")));
}

// A copy that was killed leaves its lock file and its socket behind: the next start is the
// first, and is found by the one after it.
TEST_F(SingleInstanceTest, WhatAKilledCopyLeftBehindStopsNoStart) {
    const fs::path lock = runtime / (name + ".lock");
    const fs::path socket = runtime / (name + ".socket");
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(s, 1);
        ::pause();
        ::_exit(0);
    }
    while (!fs::exists(socket)) ::usleep(10 * 1000);
    {
        // While it runs it is the first copy.
        SingleInstance later(name);
        EXPECT_FALSE(later.First());
    }
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);

    SingleInstance next(name);
    ASSERT_TRUE(next.First());
    int asked = 0;
    next.AnotherStart = [&] { ++asked; };
    SingleInstance after(name);
    EXPECT_FALSE(after.First());
    EXPECT_TRUE(WaitFor(asked, 1));
}

// The lock and the socket lie only in a folder that is the user's alone: a runtime folder that
// others may enter, or a link, is passed over for a private folder of the program's own.
TEST_F(SingleInstanceTest, OnlyAFolderOfTheUsersAloneIsUsed) {
    EXPECT_EQ(SingleInstance::PrivateFolder(name), runtime);
    ::chmod(runtime.c_str(), 0755);
    EXPECT_EQ(SingleInstance::PrivateFolder(name), Fallback());
    struct stat st {};
    ASSERT_EQ(::lstat(Fallback().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ::chmod(runtime.c_str(), 0700);
    const fs::path link = runtime.string() + "-link";
    fs::create_directory_symlink(runtime, link);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_EQ(SingleInstance::PrivateFolder(name), Fallback());
    fs::remove(link);

    SingleInstance first(name);
    EXPECT_TRUE(first.First());
    EXPECT_TRUE(fs::exists(Fallback() / (name + ".socket")));
    EXPECT_FALSE(SingleInstance(name).First());
}

// Another account's folder at the program's private name is never used: the program then runs
// without keeping a second copy out.
TEST_F(SingleInstanceTest, AnotherAccountsFolderAtThePrivateNameIsNotUsed) {
    if (::getuid() != 0)
        GTEST_SKIP() << "a folder of another account needs root";
    ::chmod(runtime.c_str(), 0755);
    ASSERT_EQ(::mkdir(Fallback().c_str(), 0700), 0);
    ASSERT_EQ(::chown(Fallback().c_str(), 65534, 65534), 0);
    EXPECT_EQ(SingleInstance::PrivateFolder(name), fs::path());
    SingleInstance first(name);
    EXPECT_TRUE(first.First());
    EXPECT_TRUE(fs::is_empty(Fallback()));
}

}  // namespace
