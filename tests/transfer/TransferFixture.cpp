/*
 * Gives the transfer fixtures their shared paths and turns the dialogs recorded by the sandbox
 * into (message, explanation) pairs. The cross-volume fixture adds a small mounted tmpfs, or skips
 * its tests when it cannot mount one.
 */
#include "TransferFixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace transfertest {

std::chrono::system_clock::time_point November23() {
    return testsupport::LocalTime(2008, 11, 23, 14, 5, 9);
}

// Both folders are created, but the plist file is not, so each test writes it when it needs one.
void TransferTest::SetUp() {
    SandboxTest::SetUp();
    userData = preferences / "Final Cut Pro User Data";
    plist = preferences / "com.apple.FinalCutPro.plist";
    profile = root / "profile";
    fs::create_directories(userData);
    fs::create_directories(profile);
}

std::vector<Alert> TransferTest::Alerts() const {
    std::vector<Alert> alerts;
    for (const auto& shown : dialogs.Dialogs())
        alerts.emplace_back(shown.dialog.message, shown.dialog.explanation);
    return alerts;
}

void CrossVolumeTest::SetUp() {
    TransferTest::SetUp();
    volume = root / "volume";
    // Skipping inside SetUp keeps the test body from running.
    if (!MountTmpfs(volume, "size=1m"))
        GTEST_SKIP() << "Moving between file systems needs a second one: run as root so that "
                        "the test can mount a tmpfs at "
                     << volume;
}

}  // namespace transfertest
