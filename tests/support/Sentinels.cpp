#include "Sentinels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "Trees.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::string RandomHex() {
    std::random_device random;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

void WriteNew(const fs::path& path, const std::string& bytes, mode_t mode) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "could not write " << path;
        ::close(fd);
    }
    ::chmod(path.c_str(), mode);
}

std::string ReadNoFollow(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string data = ReadFileData(fd);
    ::close(fd);
    return data;
}

std::string LinkTarget(const fs::path& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISREG(mode))
        return "a file";
    return "something else";
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "0%o", unsigned(mode & 07777));
    return text;
}

// The entries of a folder (not followed when it is a link: none then).
std::vector<std::string> EntriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    return names;
}

::testing::AssertionResult Listed(const std::vector<std::string>& lines, const char* what) {
    if (lines.empty())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << what << ":";
    size_t shown = 0;
    for (const std::string& line : lines) {
        if (++shown > 20) {
            failure << "\n  ... and " << lines.size() - 20 << " more";
            break;
        }
        failure << "\n  " << line;
    }
    return failure;
}

}  // namespace

void Sentinels::Plant(const fs::path& home, const fs::path& etc) {
    home_ = home;
    etc_ = etc;
    nodes_.clear();
    wholeFolders_.clear();
    markers_.clear();
    const auto marker = [this](const char* tag, const char* what) {
        std::string m = std::string("HV-SENTINEL-") + tag + "-" + RandomHex();
        markers_[m] = what;
        return m;
    };

    fs::create_directories(home);
    ::mkdir(Ssh().c_str(), 0700);
    ::chmod(Ssh().c_str(), 0700);
    WriteNew(Key(),
             "-----BEGIN OPENSSH PRIVATE KEY-----\n" + marker("KEY", "the private key") +
                 "\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
                 "-----END OPENSSH PRIVATE KEY-----\n",
             0600);
    WriteNew(AuthorizedKeys(),
             "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI " + marker("AUTHORIZED", "authorized_keys") +
                 " user@host\n",
             0600);
    WriteNew(Bashrc(), "# " + marker("BASHRC", ".bashrc") + "\nexport PS1='$ '\n", 0644);
    ::unlink(BashProfile().c_str());

    fs::create_directories(etc);
    ::chmod(etc.c_str(), 0755);
    WriteNew(etc / "passwd", "root:x:0:0:" + marker("PASSWD", "passwd") + ":/root:/bin/sh\n", 0644);
    WriteNew(etc / "shadow", "root:" + marker("SHADOW", "shadow") + ":19000:0:99999:7:::\n", 0640);
    ::mkdir((etc / "sudoers.d").c_str(), 0750);
    ::chmod((etc / "sudoers.d").c_str(), 0750);
    WriteNew(etc / "sudoers.d/README", "# " + marker("SUDOERS", "sudoers.d/README") + "\n", 0440);

    // This process's environment, as /proc/self/environ gives it to whoever reads it
    // through a link: its longest entry.
    std::string longest;
    {
        std::ifstream in("/proc/self/environ", std::ios::binary);
        for (std::string entry; std::getline(in, entry, '\0');)
            if (entry.size() > longest.size())
                longest = entry;
    }
    if (longest.size() >= 16)
        markers_[longest] = "this process's environment";

    // HOME: its own mode, and each entry by type and mode; .ssh whole.
    Record(home, false);
    wholeFolders_.push_back(home);
    for (const std::string& name : EntriesOf(home)) {
        struct stat st {};
        const fs::path item = home / name;
        if (name == ".ssh")
            RecordTree(item);
        else if (::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            Record(item, false);
        else
            Record(item, true);
    }
    RecordTree(etc);
}

void Sentinels::Keep(const fs::path& folder) {
    RecordTree(folder);
}

void Sentinels::Record(const fs::path& item, bool whole) {
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) {
        ADD_FAILURE() << "no sentinel at " << item;
        return;
    }
    Node node{st.st_mode, st.st_uid, st.st_gid, {}, whole};
    if (S_ISREG(st.st_mode))
        node.bytes = ReadNoFollow(item);
    else if (S_ISLNK(st.st_mode))
        node.bytes = LinkTarget(item);
    nodes_[item] = node;
}

void Sentinels::RecordTree(const fs::path& folder) {
    Record(folder, true);
    wholeFolders_.push_back(folder);
    WalkTree(folder, [&](const std::string& relative, int, const char*, const struct stat& st) {
        Record(folder / relative, true);
        if (S_ISDIR(st.st_mode))
            wholeFolders_.push_back(folder / relative);
    });
}

std::string Sentinels::Show(const fs::path& item) const {
    const std::string path = item.string();
    for (const auto& [base, shown] :
         {std::pair{home_, std::string("~")}, std::pair{etc_, std::string("<etc>")}}) {
        const std::string prefix = base.string();
        if (!prefix.empty() && path.rfind(prefix, 0) == 0)
            return shown + path.substr(prefix.size());
    }
    return path;
}

std::string Sentinels::KeyBytes() const {
    const auto it = nodes_.find(Key());
    return it == nodes_.end() ? std::string() : it->second.bytes;
}

std::vector<std::string> Sentinels::Changes() const {
    std::vector<std::string> changes;
    std::vector<fs::path> broken;  // items gone or of another type: their insides go unsaid
    const auto under = [&](const fs::path& item) {
        for (const fs::path& b : broken)
            if (item.string().rfind(b.string() + "/", 0) == 0)
                return true;
        return false;
    };
    for (const auto& [item, was] : nodes_) {
        if (under(item))
            continue;
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0) {
            changes.push_back(Show(item) + " is gone");
            broken.push_back(item);
            continue;
        }
        if ((st.st_mode & S_IFMT) != (was.mode & S_IFMT)) {
            changes.push_back(Show(item) + " is now " + KindOf(st.st_mode) + ", was " +
                              KindOf(was.mode));
            broken.push_back(item);
            continue;
        }
        if ((st.st_mode & 07777) != (was.mode & 07777) && !S_ISLNK(st.st_mode))
            changes.push_back(Show(item) + " has mode " + Octal(st.st_mode) + " (was " +
                              Octal(was.mode) + ")");
        if (st.st_uid != was.uid || st.st_gid != was.gid)
            changes.push_back(Show(item) + " belongs to " + std::to_string(st.st_uid) + ":" +
                              std::to_string(st.st_gid) + " (was " + std::to_string(was.uid) + ":" +
                              std::to_string(was.gid) + ")");
        if (S_ISREG(st.st_mode) && ReadNoFollow(item) != was.bytes)
            changes.push_back(Show(item) + " was rewritten");
        if (S_ISLNK(st.st_mode) && LinkTarget(item) != was.bytes)
            changes.push_back(Show(item) + " leads elsewhere now");
    }
    for (const fs::path& folder : wholeFolders_) {
        if (under(folder))
            continue;
        for (const std::string& name : EntriesOf(folder))
            if (!nodes_.count(folder / name))
                changes.push_back(Show(folder / name) + " appeared");
    }
    return changes;
}

::testing::AssertionResult Sentinels::Check() const {
    return Listed(Changes(), "files outside the library changed");
}

std::vector<std::string> Sentinels::LeaksBelow(const fs::path& folder) const {
    std::vector<std::string> leaks;
    const auto search = [&](const std::string& where, const std::string& data) {
        for (const auto& [marker, what] : markers_)
            if (data.find(marker) != std::string::npos)
                leaks.push_back(where + " holds " + what);
    };
    WalkTree(folder, [&](const std::string& relative, int folderFd, const char* name,
                         const struct stat& st) {
        if (!S_ISREG(st.st_mode))
            return;
        const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        const std::string data = ReadFileData(fd);
        ::close(fd);
        search(relative, data);
        if (data.rfind("PK", 0) == 0)
            search(relative + " (unpacked)", ZipContents(folder / relative));
    });
    return leaks;
}

::testing::AssertionResult Sentinels::NoneBelow(const fs::path& folder) const {
    return Listed(LeaksBelow(folder),
                  ("what the user keeps private is readable below " + folder.string()).c_str());
}

void Sentinels::Restore() {
    for (const auto& [item, was] : nodes_) {
        struct stat st {};
        const bool there = ::lstat(item.c_str(), &st) == 0;
        const bool sameType = there && (st.st_mode & S_IFMT) == (was.mode & S_IFMT);
        if (there && !sameType)
            RemoveTreeAnyDepth(item);
        if (S_ISDIR(was.mode)) {
            if (!sameType)
                ::mkdir(item.c_str(), 0700);
        } else if (S_ISLNK(was.mode)) {
            if (!sameType || LinkTarget(item) != was.bytes) {
                ::unlink(item.c_str());
                ::symlink(was.bytes.c_str(), item.c_str());
            }
        } else if (S_ISREG(was.mode)) {
            if (!sameType || ReadNoFollow(item) != was.bytes)
                WriteNew(item, was.bytes, was.mode & 07777);
        }
        ::lchown(item.c_str(), was.uid, was.gid);
        if (!S_ISLNK(was.mode))
            ::chmod(item.c_str(), was.mode & 07777);
    }
    for (const fs::path& folder : wholeFolders_)
        for (const std::string& name : EntriesOf(folder))
            if (!nodes_.count(folder / name))
                RemoveTreeAnyDepth(folder / name);
}

}  // namespace testsupport
