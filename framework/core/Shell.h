#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs a program as a child process, with its arguments passed separately and no shell
// in between. Mode 0 (the only mode) is synchronous: Execute returns when the program
// has ended, waited for as a long work (LongWork.h).
class Shell {
public:
    virtual ~Shell() = default;

    int Mode = 0;

    // Raises RuntimeException when the program cannot be started.
    virtual void Execute(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory = {});

    // The program's exit status (0 for success; -1 when it did not exit normally).
    int ErrorCode() const { return errorCode_; }
    // What the program printed (standard output and standard error together).
    const std::string& Result() const { return result_; }

protected:
    // For a runner that does its work itself: the outcome as a program's would read.
    void SetOutcome(int errorCode, std::string result) {
        errorCode_ = errorCode;
        result_ = std::move(result);
    }

private:
    int errorCode_ = 0;
    std::string result_;
};
