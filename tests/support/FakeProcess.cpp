#include "FakeProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

FakeProcess::FakeProcess(const fs::path& folder, const std::string& name) {
    const fs::path program = folder / name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::exists(program))
        fs::copy_file("/bin/sleep", program, ec);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        pid_ = -1;
}

FakeProcess::~FakeProcess() {
    End();
}

void FakeProcess::End() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
