#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Sandbox.h"

namespace transfertest {

inline constexpr const char* kIncomplete = "Error: Operation may be incomplete.";
inline constexpr const char* kCopyOrMoveFailed = "An error occurred when copying or moving files.";

// An alert as (message, explanation).
using Alert = std::pair<std::string, std::string>;

// 23 November 2008 at 14:05:09, local time: the time stamp " 2008-11-23 14-05-09".
std::chrono::system_clock::time_point November23();

// A sandbox with Final Cut Pro's user data folder and an empty profile folder.
class TransferTest : public testsupport::SandboxTest {
protected:
    void SetUp() override;

    // The alerts shown so far.
    std::vector<Alert> Alerts() const;

    std::filesystem::path userData;  // preferences / "Final Cut Pro User Data"
    std::filesystem::path plist;     // preferences / "com.apple.FinalCutPro.plist"
    std::filesystem::path profile;   // root / "profile"
};

// A transfer test with a second file system (a small tmpfs) at `volume`. Mounting needs
// root; without it, or when the mount fails, the test is skipped.
class CrossVolumeTest : public TransferTest {
protected:
    void SetUp() override;

    std::filesystem::path volume;
};

}  // namespace transfertest
