#include "../Host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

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
bool RealUserId(int procFd, const char* pid, uid_t& uid) {
    char status[64];
    std::snprintf(status, sizeof status, "%s/status", pid);
    const int fd = ::openat(procFd, status, O_RDONLY | O_CLOEXEC);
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
std::string ProcessName(int procFd, const char* pid) {
    char exe[64];
    std::snprintf(exe, sizeof exe, "%s/exe", pid);
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(procFd, exe, target, sizeof target);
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

enum class Answer { Gone, NotOurs, Ours };

// Asks whether process `pid` is this account's (its real user ID is this process's) and runs an
// executable; `inode` receives the inode number of its entry in /proc and `name`, for one of
// ours, the executable's name. The owner of the entry (the effective user ID) passes over most
// processes of other accounts at the cost of one look-up. The link to the executable is read
// only where that owner is ours; without the right to inspect any process, reading it proves
// the real user ID ours, else the status tells it.
Answer Ask(int procFd, const char* pid, uid_t self, bool mayInspectAny, ino64_t& inode,
           std::string& name) {
    struct stat st {};
    if (::fstatat(procFd, pid, &st, 0) != 0)
        return errno == ENOENT || errno == ESRCH ? Answer::Gone : Answer::NotOurs;
    inode = st.st_ino;
    if (st.st_uid != self)
        return Answer::NotOurs;
    name = ProcessName(procFd, pid);
    uid_t real = 0;
    const bool ours =
        !name.empty() && (!mayInspectAny || (RealUserId(procFd, pid, real) && real == self));
    return ours ? Answer::Ours : Answer::NotOurs;
}

// The IDs below this one are given only before the IDs first go round.
constexpr unsigned long kReservedIds = 300;

// The kernel's counters that tell which process IDs it handed out since an earlier look. IDs
// are handed out in a cycle, one at each fork: the lowest free one above the last given, from
// the bottom again past the top. To go round the whole cycle, the forks take every ID they
// pass that is free then: more than the cycle holds less those in use, which are at most those
// in use at the start and one for each fork.
struct IdCounters {
    bool valid = false;
    unsigned long long forks = 0;  // forks since the start (/proc/stat), read before lastId
    unsigned long lastId = 0;      // the ID given last (/proc/loadavg)
    unsigned long threads = 0;     // the threads that exist, each with an ID (/proc/loadavg)
    unsigned long idLimit = 0;     // IDs lie below it (/proc/sys/kernel/pid_max)
};

// The text of a small file in /proc, whole, into `text` (NUL-terminated); false when it cannot
// be read. Such a file is made whole at the first read: a read that leaves room is its end.
bool ReadProcFile(int procFd, const char* path, std::vector<char>& text) {
    const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t size = 0;
    for (;;) {
        if (text.size() - size < 4096)
            text.resize(text.size() * 2 + 4096);
        const ssize_t n = ::read(fd, text.data() + size, text.size() - size - 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            size += size_t(n);
        if (n <= 0 || size + 1 < text.size()) {
            ::close(fd);
            text[size] = '\0';
            return n >= 0;
        }
    }
}

IdCounters ReadIdCounters(int procFd, std::vector<char>& text) {
    IdCounters counters;
    const char* forks = nullptr;
    if (!ReadProcFile(procFd, "stat", text) ||
        !(forks = std::strstr(text.data(), "\nprocesses ")) ||
        std::sscanf(forks, "\nprocesses %llu", &counters.forks) != 1)
        return counters;
    // "0.52 0.58 0.59 3/2086 17750": the last field the ID given last, the one before it the
    // running and the existing threads.
    if (!ReadProcFile(procFd, "loadavg", text) ||
        std::sscanf(text.data(), "%*s %*s %*s %*u/%lu %lu", &counters.threads, &counters.lastId) !=
            2)
        return counters;
    if (!ReadProcFile(procFd, "sys/kernel/pid_max", text) ||
        std::sscanf(text.data(), "%lu", &counters.idLimit) != 1)
        return counters;
    counters.valid = true;
    return counters;
}

// Whether the IDs cannot have gone round a whole cycle between the two readings.
bool NotRound(const IdCounters& from, const IdCounters& now) {
    const unsigned long long forks = now.forks - from.forks;
    return from.valid && now.valid && now.forks >= from.forks &&
           2 * forks + from.threads + kReservedIds < now.idLimit;
}

// What the looks learned about a process, kept for the next look. A process is told by its ID
// and the inode number of its entry in /proc: an ID that a new process takes over comes with a
// new entry.
struct Known {
    unsigned long pid = 0;
    ino64_t inode = 0;
    unsigned firstLook = 0;  // the look that first saw it (or saw it leave this account)
    bool ours = false;
};

struct ProcessTable {
    std::mutex mutex;
    uid_t self = uid_t(-1);
    bool mayInspectAny = false;
    unsigned looks = 0;
    std::vector<Known> known;  // by rising ID
    // The counters as the last look and the one before it read them: a look lists only the
    // IDs handed out since the one before the last, so that a process whose fork was under
    // way at the last look (its ID given, its entry not there yet) is listed at this one.
    IdCounters before;
    IdCounters last;
    long firstIdPosition = -1;  // the position in /proc's listing of process ID 0, once known
    std::vector<char> listing = std::vector<char>(64 * 1024);
    std::vector<char> text;
};

// A process of another account becomes ours only when a privileged one switches its user IDs
// in place, as launchers do soon after they start: a cached look asks again about such a
// process at each of its first kYoungLooks looks, and after that at every kAskAgainEvery-th
// look. It lists /proc whole at every kListWholeEvery-th look.
constexpr unsigned kYoungLooks = 5;
constexpr unsigned kListWholeEvery = 256;
static_assert(kAskAgainEvery > 1);

bool AskAgain(const Known& process, unsigned look) {
    return look - process.firstLook < kYoungLooks || (process.pid + look) % kAskAgainEvery == 0;
}

struct Listed {
    unsigned long pid;
    ino64_t inode;
};

// Lists /proc from position `from`, `chunk` bytes per call, into `listed` until `more(pid)` is
// false or the listing ends. Learns the position of process ID 0 from two entries in a row
// (each entry's offset is the position of the next).
template <class More>
void List(int procFd, long from, size_t chunk, ProcessTable& table, std::vector<Listed>& listed,
          More more) {
    if (::lseek(procFd, from, SEEK_SET) != from)
        return;
    for (;;) {
        const ssize_t n = ::getdents64(procFd, table.listing.data(), chunk);
        if (n <= 0)
            return;
        const dirent64* previous = nullptr;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(table.listing.data() + at);
            at += entry->d_reclen;
            if (!IsProcessId(entry->d_name)) {
                previous = nullptr;
                continue;
            }
            const unsigned long pid = std::strtoul(entry->d_name, nullptr, 10);
            if (previous)
                table.firstIdPosition = long(previous->d_off) - long(pid);
            previous = entry;
            if (!more(pid))
                return;
            listed.push_back({pid, entry->d_ino});
        }
        // A whole listing that filled more than half the buffer: a larger one next time, so
        // that one call takes it all.
        if (chunk == table.listing.size() && size_t(n) > chunk / 2 &&
            table.listing.size() < 16 * 1024 * 1024) {
            table.listing.resize(table.listing.size() * 2);
            chunk = table.listing.size();
        }
    }
}

// Calls `found(id, name)` for every running process of this account that runs an executable
// (kernel threads are left out), by rising ID. A fresh look lists /proc whole and asks about
// every process anew. A cached one lists only the IDs that the kernel handed out since the
// look before the last (none at all while no process starts), as long as the counters rule out
// that the IDs went round a whole cycle meanwhile, and otherwise (and at every
// kListWholeEvery-th look) all of /proc; it asks about the new processes it lists and about
// the processes of other accounts that AskAgain names. Either reads the name of every process of
// ours anew (one look-up, which also proves it still ours): a process that runs another program in
// place keeps its ID and is seen under its new name.
template <class Found>
void ScanProcesses(ProcessScan scan, Found found) {
    static ProcessTable table;
    const std::lock_guard lock(table.mutex);
    const uid_t self = ::getuid();
    if (self != table.self) {
        table.self = self;
        table.mayInspectAny = MayInspectAnyProcess();
        table.known.clear();
    }
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return;
    const unsigned look = ++table.looks;
    const IdCounters now = ReadIdCounters(procFd, table.text);
    const IdCounters from = table.before;
    table.before = table.last;
    table.last = now;
    const bool partial = scan == ProcessScan::Cached && look % kListWholeEvery != 0 &&
                         table.firstIdPosition >= 0 && NotRound(from, now);
    std::vector<Listed> listed;
    if (!partial) {
        List(procFd, 0, table.listing.size(), table, listed, [](unsigned long) { return true; });
    } else if (now.lastId != from.lastId) {
        // From above the ID given first to the top, and from the bottom on where the IDs
        // went round, up to the one given last.
        const bool round = now.lastId < from.lastId;
        List(procFd, table.firstIdPosition + long(from.lastId) + 1, 512, table, listed,
             [&](unsigned long pid) { return round || pid <= now.lastId; });
        if (round)
            List(procFd, table.firstIdPosition, 512, table, listed,
                 [&](unsigned long pid) { return pid <= now.lastId; });
        std::sort(listed.begin(), listed.end(),
                  [](const Listed& a, const Listed& b) { return a.pid < b.pid; });
    }

    std::vector<Known> next;
    next.reserve(table.known.size() + listed.size());
    auto known = table.known.begin();
    auto entry = listed.begin();
    while (known != table.known.end() || entry != listed.end()) {
        Known process;
        bool seenBefore = true;
        if (entry != listed.end() && (known == table.known.end() || entry->pid < known->pid)) {
            process = {entry->pid, entry->inode, look, false};
            seenBefore = false;
            ++entry;
        } else if (entry == listed.end() || known->pid < entry->pid) {
            process = *known++;
            if (!partial)
                continue;  // not listed: it has ended
        } else {
            seenBefore = known->inode == entry->inode;
            process = seenBefore ? *known : Known{entry->pid, entry->inode, look, false};
            ++known;
            ++entry;
        }
        if (seenBefore && !process.ours && scan == ProcessScan::Cached &&
            !AskAgain(process, look)) {
            next.push_back(process);
            continue;
        }
        char pid[24];
        *std::to_chars(pid, pid + sizeof pid - 1, process.pid).ptr = '\0';
        std::string name;
        if (seenBefore && process.ours && !table.mayInspectAny) {
            name = ProcessName(procFd, pid);
            if (!name.empty()) {
                next.push_back(process);
                found(process.pid, std::move(name));
                continue;
            }
            process.firstLook = look;  // it left this account (or ended): asked anew below
        }
        ino64_t inode = process.inode;
        const Answer answer = Ask(procFd, pid, self, table.mayInspectAny, inode, name);
        if (answer == Answer::Gone)
            continue;
        if (inode != process.inode)
            process = {process.pid, inode, look, false};  // a new process under the same ID
        process.ours = answer == Answer::Ours;
        next.push_back(process);
        if (process.ours)
            found(process.pid, std::move(name));
    }
    ::close(procFd);
    table.known = std::move(next);
}

}  // namespace

std::vector<std::string> RunningProcessNames(ProcessScan scan) {
    std::vector<std::string> names;
    ScanProcesses(scan,
                  [&names](unsigned long, std::string name) { names.push_back(std::move(name)); });
    return names;
}

std::vector<RunningProcess> RunningProcesses(ProcessScan scan) {
    std::vector<RunningProcess> processes;
    ScanProcesses(scan, [&processes](unsigned long pid, std::string name) {
        processes.push_back({long(pid), std::move(name)});
    });
    return processes;
}

std::string DisplayPath(const fs::path& folder) {
    return folder.string();
}

}  // namespace Host
