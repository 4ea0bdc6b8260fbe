#include "TransferFixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace transfertest {

std::chrono::system_clock::time_point November23() {
    std::tm tm{};
    tm.tm_year = 2008 - 1900;
    tm.tm_mon = 10;
    tm.tm_mday = 23;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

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

std::vector<std::string> TransferTest::Tree(const fs::path& folder) {
    std::vector<std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        std::string line = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            line += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            line += "=" + ReadFile(it->path());
        tree.push_back(line);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

void CrossVolumeTest::SetUp() {
    TransferTest::SetUp();
    if (::geteuid() != 0)
        GTEST_SKIP() << "Moving between file systems needs a second one: run as root so that "
                        "the test can mount a tmpfs.";
    volume = root / "volume";
    fs::create_directories(volume);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "Could not mount a tmpfs at " << volume << ": " << std::strerror(errno);
    mounts_.push_back(volume);
}

void CrossVolumeTest::MakeReadOnly(const fs::path& folder) {
    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    mounts_.push_back(folder);
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0)
        << std::strerror(errno);
}

void CrossVolumeTest::TearDown() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    TransferTest::TearDown();
}

}  // namespace transfertest
