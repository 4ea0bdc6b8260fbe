#include "../Host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../FileOps.h"

namespace fs = std::filesystem;

namespace Host {

namespace {

fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

bool IsProcessId(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The real user ID of process `pid`, from the "Uid:" line of its status (real, effective,
// saved, file system); false when it cannot be read (the process has ended).
bool RealUserId(int procFd, const std::string& pid, uid_t& uid) {
    const int fd = ::openat(procFd, (pid + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The line comes within the first few hundred bytes.
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUid:");
    if (!line)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(line + 5, &end, 10);
    if (end == line + 5)
        return false;
    uid = uid_t(value);
    return true;
}

// Whether this process may inspect any process (CAP_SYS_PTRACE, as root has it). Without it
// the link to another process's executable can be read only when the process's real,
// effective and saved user IDs are all this process's own.
bool MayInspectAnyProcess() {
    char text[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
    const char* line = std::strstr(text, "\nCapEff:");
    if (!line)
        return true;
    constexpr unsigned kCapSysPtrace = 19;
    return (std::strtoull(line + 8, nullptr, 16) >> kCapSysPtrace & 1) != 0;
}

// The name of the executable that process `pid` runs, from the link to it; empty text for a
// process without one (a kernel thread, or one that has ended).
std::string ProcessName(int procFd, const std::string& pid) {
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(procFd, (pid + "/exe").c_str(), target, sizeof target);
    if (n <= 0)
        return {};
    std::string path(target, size_t(n));
    // The kernel's mark of an executable that was replaced or removed since it started.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return BaseName(path);
}

// Makes a folder and its missing parents with the given mode; a file in the way is ENOTDIR.
int MakeFolders(const fs::path& folder, mode_t mode) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (const int err = MakeFolders(folder.parent_path(), mode))
            return err;
    if (::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST)
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return errno;
}

int WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += size_t(n);
    }
    return 0;
}

// The Trash's record of an item: where it was (every byte but the unreserved ones and "/"
// percent-encoded) and when it was trashed (local time).
std::string TrashRecord(const fs::path& item) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string path;
    for (const unsigned char c : item.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            path += char(c);
        } else {
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 15];
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
}

constexpr std::string_view kRecordSuffix = ".trashinfo";
constexpr int kMostNamesTried = 10000;

// The name of try `n` (from 1) for an item named `base`: the name itself, then the name and
// ".2", ".3" and so on, each cut short (whole characters where the name is UTF-8) so that
// its record's name still fits.
std::string TrashName(const std::string& base, int n) {
    const std::string suffix = n == 1 ? std::string() : "." + std::to_string(n);
    const size_t room = NAME_MAX - kRecordSuffix.size() - suffix.size();
    std::string name = base;
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name + suffix;
}

// Completes a move into the Trash across file systems: a complete copy on the disk, found
// again at its place, then the source removed. A source that could not be removed is not
// copied.
int MoveAcross(int dir, const std::string& name, int filesFd, const std::string& trashName,
               bool& copied) {
    copied = false;
    if (const int err = FileOps::RemovalBlocker(dir, name))
        return err;
    FileOps::CopyOptions options;
    options.sync = true;
    FileOps::FileId made{0, 0};
    if (const int err = FileOps::Copy(dir, name, filesFd, trashName, options, &made))
        return err;
    struct stat there {};
    if (!FileOps::StillMounted(filesFd) ||
        FileOps::StatAt(filesFd, trashName.c_str(), false, there) != 0 ||
        FileOps::IdOf(there) != made) {
        FileOps::RemoveTree(filesFd, trashName);
        return ENODEV;
    }
    copied = true;
    return FileOps::RemoveTree(dir, name);
}

// Records that a killed move left without their item go, once they are old enough that no
// move can still be on its way to them.
void RemoveOrphanRecords(int infoFd, int filesFd) {
    constexpr time_t kSettledAfterSeconds = 60;
    int error = 0;
    for (const FileOps::Entry& e : FileOps::ReadFolder(infoFd, error)) {
        if (e.type != DT_REG || e.name.size() <= kRecordSuffix.size() ||
            !e.name.ends_with(kRecordSuffix))
            continue;
        const std::string item = e.name.substr(0, e.name.size() - kRecordSuffix.size());
        struct stat st {};
        if (::fstatat(filesFd, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        if (::fstatat(infoFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_uid == ::geteuid() && ::time(nullptr) - st.st_mtime >= kSettledAfterSeconds)
            ::unlinkat(infoFd, e.name.c_str(), 0);
    }
}

}  // namespace

int MoveToTrash(int dir, const std::string& name, const fs::path& where, fs::path& inTrash) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const fs::path files = DefaultFolders().trash;
    const fs::path info = files.parent_path() / "info";
    for (const fs::path& folder : {files, info})
        if (const int err = MakeFolders(folder, S_IRWXU))
            return err;
    const FileOps::Fd infoFd(::open(info.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileOps::Fd filesFd(::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!infoFd || !filesFd)
        return errno;
    RemoveOrphanRecords(infoFd.get(), filesFd.get());
    const std::string record = TrashRecord(where);
    for (int n = 1; n <= kMostNamesTried; ++n) {
        const std::string trashName = TrashName(name, n);
        const std::string recordName = trashName + std::string(kRecordSuffix);
        // The record's name is taken first, and only when it is free: it reserves the name.
        FileOps::Fd fd(::openat(infoFd.get(), recordName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        auto dropRecord = [&] { ::unlinkat(infoFd.get(), recordName.c_str(), 0); };
        // An item without a record may hold the name among the trashed items.
        if (::fstatat(filesFd.get(), trashName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            dropRecord();
            continue;
        }
        int err = WriteAll(fd.get(), record);
        if (!err && ::fsync(fd.get()) != 0)
            err = errno;
        if (::close(fd.release()) != 0 && !err)
            err = errno;
        if (!err && ::fsync(infoFd.get()) != 0)
            err = errno;
        if (err) {
            dropRecord();
            return err;
        }
        const fs::path target = files / trashName;
        err = FileOps::RenameNoReplace(dir, name, filesFd.get(), trashName);
        bool copied = false;
        if (err == EXDEV)
            err = MoveAcross(dir, name, filesFd.get(), trashName, copied);
        if (err && !copied) {
            dropRecord();
            return err;
        }
        // Copied but not all of the source could be removed: the item is in the Trash with
        // its record, and what is left of it is reported.
        if (!err)
            inTrash = target;
        return err;
    }
    return EEXIST;
}

namespace {
// The desktop's documents folder, as the user's XDG settings name it (~/Documents when they
// name none).
fs::path DocumentsFolder(const fs::path& home) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return home / "Documents";
    return fs::path(QFile::encodeName(documents).toStdString());
}
}  // namespace

StandardFolders DefaultFolders() {
    const fs::path home = HomeFolder();
    fs::path dataHome = home / ".local/share";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        dataHome = xdg;
    return {
        .preferences = home / "Library/Preferences",
        .documents = DocumentsFolder(home),
        .sharedDocuments = "/Users/Shared",
        .applications = "/Applications",
        .trash = dataHome / "Trash/files",
    };
}

bool IsHiddenByFlag(const fs::path&) {
    return false;
}
void SetHiddenFlag(const fs::path&, bool) {}

namespace {

// Calls `found(id, name)` for every running process of this account (real user ID) that runs
// an executable (kernel threads are left out). The owner of a process's entry in /proc (its
// effective user ID) passes over most processes of other accounts at the cost of one look-up.
// Names are read afresh at every look: a process that runs another program in place keeps its
// ID and is seen under its new name at the next look.
template <class Found>
void ScanProcesses(Found found) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    const int procFd = ::dirfd(proc);
    const uid_t self = ::getuid();
    static const bool mayInspectAny = MayInspectAnyProcess();
    while (const dirent* entry = ::readdir(proc)) {
        if (!IsProcessId(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(procFd, entry->d_name, &st, 0) != 0 || st.st_uid != self)
            continue;
        const std::string pid = entry->d_name;
        // The link to the executable is read only where the real user ID is ours, unless
        // this process may inspect any: then the real user ID is read from the status.
        std::string name = ProcessName(procFd, pid);
        uid_t real = 0;
        if (name.empty() || (mayInspectAny && (!RealUserId(procFd, pid, real) || real != self)))
            continue;
        found(std::strtoul(entry->d_name, nullptr, 10), std::move(name));
    }
    ::closedir(proc);
}

}  // namespace

std::vector<std::string> RunningProcessNames() {
    std::vector<std::string> names;
    ScanProcesses([&names](unsigned long, std::string name) { names.push_back(std::move(name)); });
    return names;
}

std::vector<RunningProcess> RunningProcesses() {
    std::vector<RunningProcess> processes;
    ScanProcesses([&processes](unsigned long pid, std::string name) {
        processes.push_back({long(pid), std::move(name)});
    });
    return processes;
}

std::string DisplayPath(const fs::path& folder) {
    return folder.string();
}

}  // namespace Host
