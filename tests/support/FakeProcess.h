#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A running process whose executable has the given name (a copy of sleep in `folder`); it
// is ended when the object goes.
class FakeProcess {
public:
    FakeProcess(const std::filesystem::path& folder, const std::string& name);
    ~FakeProcess();
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    // Ends the process and waits for it.
    void End();

private:
    pid_t pid_ = -1;
};

}  // namespace testsupport
