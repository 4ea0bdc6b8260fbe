#include "Sandbox.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Child.h"
#include "Date.h"
#include "FakeProcess.h"
#include "ProcessManager.h"
#include "SpecialFolder.h"
#include "TestState.h"
#include "Trees.h"

namespace fs = std::filesystem;

namespace testsupport {

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

MessageDialog::Pressed ScriptedDialogHost::ShowMessageDialog(const MessageDialog& dialog) {
    if (onShow)
        onShow(dialog);
    shown_.push_back({dialog, beeps_});
    if (answers_.empty())
        return MessageDialog::Pressed::Action;
    const MessageDialog::Pressed answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

void SandboxTest::SetUp() {
    char pattern[] = "/tmp/hv-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    home = root / "home";
    preferences = home / "Library/Preferences";
    documents = home / "Documents";
    shared = root / "Users/Shared";
    applications = root / "Applications";
    trash = home / ".local/share/Trash/files";
    fs::create_directories(preferences);
    fs::create_directories(documents);
    fs::create_directories(shared);

    if (const char* h = std::getenv("HOME"))
        hadHome_ = true, oldHome_ = h;
    if (const char* x = std::getenv("XDG_DATA_HOME"))
        hadXdg_ = true, oldXdgDataHome_ = x;
    if (const char* x = std::getenv("XDG_STATE_HOME"))
        hadXdgState_ = true, oldXdgStateHome_ = x;
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");  // the program's private records go into HOME/.local/state

    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, preferences);
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, documents);
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, shared);
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Applications, applications);
    SetDialogHost(&dialogs);
    // Only the processes the test starts count, whatever else runs on the machine.
    ProcessManager::Process::SetScopeForTesting(&FakeProcess::Started);
    ResetModuleState();
}

void SandboxTest::TearDown() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    mounts_.clear();
    ResetModuleState();
    SetDialogHost(nullptr);
    ProcessManager::Process::SetScopeForTesting({});
    SpecialFolder::ResetForTesting();
    Date::SetNowForTesting(std::nullopt);
    if (hadHome_)
        ::setenv("HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("HOME");
    if (hadXdg_)
        ::setenv("XDG_DATA_HOME", oldXdgDataHome_.c_str(), 1);
    if (hadXdgConfig_)
        ::setenv("XDG_CONFIG_HOME", oldXdgConfigHome_.c_str(), 1);
    hadXdgConfig_ = false;
    if (hadXdgState_)
        ::setenv("XDG_STATE_HOME", oldXdgStateHome_.c_str(), 1);
    hadXdgState_ = false;
    // Make everything removable again (tests take write permission away from folders).
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
    // A tree deeper than a path can name is left by remove_all.
    if (fs::exists(fs::symlink_status(root, ec)))
        RemoveTreeAnyDepth(root);
}

bool SandboxTest::MountTmpfs(const fs::path& folder, const char* options) {
    if (::geteuid() != 0)
        return false;
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
        return false;
    mounts_.push_back(folder);
    return true;
}

bool SandboxTest::MakeReadOnly(const fs::path& folder) {
    if (::geteuid() != 0) {
        fs::permissions(folder,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        return true;
    }
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    mounts_.push_back(folder);
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
           0;
}

void SandboxTest::UseFreshAccountsDocumentsFolder() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"))
        hadXdgConfig_ = true, oldXdgConfigHome_ = x;
    ::unsetenv("XDG_CONFIG_HOME");
    SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, root / "Users/Nobody");
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, std::nullopt);
    fs::remove_all(documents);
}

void SandboxTest::OpenSharedFolderToOtherAccounts() {
    for (fs::path folder = shared.parent_path(); folder != root.parent_path();
         folder = folder.parent_path())
        ::chmod(folder.c_str(), 0755);
    ::chmod(shared.c_str(), 0777);
    ::chmod(home.c_str(), 0755);
}

bool SandboxTest::BindMount(const fs::path& folder, const fs::path& mountPoint) {
    if (::geteuid() != 0)
        return false;
    fs::create_directories(mountPoint);
    if (::mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    mounts_.push_back(mountPoint);
    return true;
}

bool SandboxTest::GiveToUnprivilegedUser() {
    if (::geteuid() != 0)
        return false;
    const uid_t user = kUnprivilegedUser;
    bool ok = ::lchown(root.c_str(), user, user) == 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        ok = ::lchown(it->path().c_str(), user, user) == 0 && ok;
    return ok && !ec;
}

void SandboxTest::WriteFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string SandboxTest::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SandboxTest::MakeSocket(const fs::path& path) {
    fs::create_directories(path.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

int SandboxTest::ModeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

std::vector<std::string> SandboxTest::Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SandboxTest::Tree(const fs::path& folder) {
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

}  // namespace testsupport
