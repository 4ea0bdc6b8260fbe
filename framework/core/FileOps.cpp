#include "FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>
#include <utility>

#ifdef __linux__
#include <sys/sendfile.h>
#include <sys/syscall.h>
#endif

namespace fs = std::filesystem;

namespace FileOps {

namespace {

constexpr std::string_view kTempPrefix = ".hv-partial-";
constexpr size_t kTempDigits = 12;
// A temporary whose lock is free and that was not changed for this long has lost its maker
// (the time covers the moment between making a temporary and locking it).
constexpr time_t kAbandonedAfterSeconds = 5;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

int RemoveTreeAt(int dirFd, const char* name, bool makeWritable);

// Reads the entries of an open folder; the descriptor stays open and usable.
int ListAt(int dirFd, std::vector<Entry>& out) {
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return errno;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int err = errno;
        ::close(copy);
        return err;
    }
    ::rewinddir(dir);
    // Room for the entries at once, judged by the folder's size (entries take at least 16
    // bytes on the disk): growing a vector of entries step by step costs more than reading.
    struct stat st {};
    if (::fstat(dirFd, &st) == 0 && st.st_size > 0)
        out.reserve(out.size() + std::min<size_t>(size_t(st.st_size) / 16 + 16, 1 << 16));
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) {
            err = errno;
            break;
        }
        if (IsDotOrDotDot(d->d_name))
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = (unsigned char)IFTODT(st.st_mode);
        }
        out.push_back({d->d_name, type});
    }
    ::closedir(dir);
    return err;
}

// Removes a temporary of this layer that its maker left behind (see ReadFolder); one that
// is still being made, or whose state cannot be told, stays.
void RemoveIfAbandoned(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) ||
        ::time(nullptr) - st.st_mtime < kAbandonedAfterSeconds)
        return;
    const Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    RemoveTreeAt(dirFd, name.c_str(), true);
}

int RemoveTreeAt(int dirFd, const char* name, bool makeWritable) {
    if (::unlinkat(dirFd, name, 0) == 0)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    const Fd fd(::openat(dirFd, name, kOpenFolder | O_NOFOLLOW));
    if (!fd)
        return errno;
    if (makeWritable)
        ::fchmod(fd.get(), S_IRWXU);
    std::vector<Entry> entries;
    int first = ListAt(fd.get(), entries);
    for (const Entry& e : entries) {
        const int err = RemoveTreeAt(fd.get(), e.name.c_str(), makeWritable);
        if (err && !first)
            first = err;
    }
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && !first)
        first = errno;
    return first;
}

int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without an exclusive rename: look first.
    struct stat st {};
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

int CopyData(int in, int out) {
#ifdef __linux__
    bool range = true, send = true;
    for (;;) {
        ssize_t n;
        if (range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n < 0 && errno != EINTR) {
                range = false;
                continue;
            }
        } else if (send) {
            n = ::sendfile(out, in, nullptr, size_t(1) << 30);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                send = false;
                continue;
            }
        } else {
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
    }
#endif
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

int CloseChecked(Fd& fd) {
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// Copies the data and permission bits of the open file `in` into the open file `out`.
int FillFile(int in, const struct stat& st, Fd& out, bool sync) {
    int err = CopyData(in, out.get());
    if (!err && ::fchmod(out.get(), st.st_mode & 07777) != 0)
        err = errno;
    if (!err && sync && ::fsync(out.get()) != 0)
        err = errno;
    return err;
}

// Opens a regular file for copying; a link is refused unless `follow`, and so is anything
// that is no regular file (it is never read: a FIFO would block).
int OpenRegular(int dirFd, const char* name, bool follow, Fd& fd, struct stat& st) {
    fd = Fd(::openat(dirFd, name,
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return errno;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int CopyLinkAt(int srcDir, const char* srcName, int dstDir, const char* dstName) {
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(srcDir, srcName, target, PATH_MAX);
    if (n < 0)
        return errno;
    target[n] = '\0';
    return ::symlinkat(target, dstDir, dstName) == 0 ? 0 : errno;
}

// The folders of the copy being made, by device and inode: the copy never enters them.
using Made = std::set<std::pair<dev_t, ino_t>>;

int CopyContents(int src, int dst, Made& made);

int CopyFolderAt(int srcDir, const char* name, int dstDir, Made& made) {
    const Fd src(::openat(srcDir, name, kOpenFolder | O_NOFOLLOW));
    struct stat st {};
    if (!src || ::fstat(src.get(), &st) != 0)
        return errno;
    if (made.count({st.st_dev, st.st_ino}))
        return 0;
    if (::mkdirat(dstDir, name, S_IRWXU) != 0)
        return errno;
    const Fd dst(::openat(dstDir, name, kOpenFolder | O_NOFOLLOW));
    struct stat dstSt {};
    if (!dst || ::fstat(dst.get(), &dstSt) != 0)
        return errno;
    made.insert({dstSt.st_dev, dstSt.st_ino});
    int err = CopyContents(src.get(), dst.get(), made);
    if (!err && ::fchmod(dst.get(), st.st_mode & 07777) != 0)
        err = errno;
    return err;
}

int CopyEntryAt(int src, const Entry& e, int dst, Made& made) {
    const char* name = e.name.c_str();
    switch (e.type) {
        case DT_DIR:
            return CopyFolderAt(src, name, dst, made);
        case DT_LNK:
            return CopyLinkAt(src, name, dst, name);
        case DT_REG: {
            Fd in;
            struct stat st {};
            if (const int err = OpenRegular(src, name, false, in, st))
                return err;
            Fd out(::openat(dst, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
            if (!out)
                return errno;
            const int err = FillFile(in.get(), st, out, false);
            const int closed = CloseChecked(out);
            return err ? err : closed;
        }
        case DT_FIFO: {
            struct stat st {};
            if (::fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            return ::mkfifoat(dst, name, st.st_mode & 07777) == 0 ? 0 : errno;
        }
        default:  // devices and sockets carry nothing a copy could hold
            return EOPNOTSUPP;
    }
}

int CopyContents(int src, int dst, Made& made) {
    std::vector<Entry> entries;
    if (const int err = ListAt(src, entries))
        return err;
    for (const Entry& e : entries) {
        if (IsTemporaryName(e.name))
            continue;
        if (const int err = CopyEntryAt(src, e, dst, made))
            return err;
    }
    return 0;
}

// Makes a new temporary in the open folder `dirFd`: a folder (`folder`) or a file, locked
// while it is made. Sets `name` and returns its descriptor, or -1 with errno set.
int MakeTemporary(int dirFd, bool folder, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewTemporaryName();
        int fd;
        if (folder) {
            if (::mkdirat(dirFd, name.c_str(), S_IRWXU) != 0) {
                if (errno == EEXIST)
                    continue;
                return -1;
            }
            fd = ::openat(dirFd, name.c_str(), kOpenFolder | O_NOFOLLOW);
        } else {
            fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);  // a file system without locks: nobody cleans it
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int FinishTemporary(int dirFd, const std::string& temp, const std::string& name, bool sync) {
    int err = RenameNoReplaceAt(dirFd, temp.c_str(), dirFd, name.c_str());
    if (!err && sync && ::fsync(dirFd) != 0)
        err = errno;
    return err;
}

int CopyTopFile(int in, const struct stat& st, const fs::path& to, bool sync) {
    const fs::path parent = to.parent_path();
#ifdef O_TMPFILE
    // An unnamed file takes its name only when complete; a kill leaves nothing behind.
    Fd unnamed(::open(parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (unnamed) {
        int err = FillFile(in, st, unnamed, sync);
        if (err)
            return err;
        // Named through its descriptor where the kernel allows it, else through /proc.
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", unnamed.get());
        if (::linkat(unnamed.get(), "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0 ||
            ((errno == ENOENT || errno == EPERM || errno == EINVAL) &&
             ::linkat(AT_FDCWD, proc, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            err = CloseChecked(unnamed);
            if (!err && sync)
                err = SyncFolder(parent);
            return err;
        }
        if (errno != ENOENT)  // no /proc: copy again under a named temporary
            return errno;
        if (::lseek(in, 0, SEEK_SET) != 0)
            return errno;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
#endif
    const Fd dirFd(::open(parent.c_str(), kOpenFolder));
    if (!dirFd)
        return errno;
    std::string temp;
    Fd out(MakeTemporary(dirFd.get(), false, temp));
    if (!out)
        return errno;
    int err = FillFile(in, st, out, sync);
    const int closed = CloseChecked(out);
    if (!err)
        err = closed;
    if (!err)
        err = FinishTemporary(dirFd.get(), temp, to.filename().string(), sync);
    if (err)
        ::unlinkat(dirFd.get(), temp.c_str(), 0);
    return err;
}

int CopyTopFolder(int src, const struct stat& st, int dirFd, const std::string& name, bool sync) {
    std::string temp;
    const Fd dst(MakeTemporary(dirFd, true, temp));
    struct stat dstSt {};
    if (!dst || ::fstat(dst.get(), &dstSt) != 0)
        return errno;
    Made made{{dstSt.st_dev, dstSt.st_ino}};
    int err = CopyContents(src, dst.get(), made);
    if (!err && ::fchmod(dst.get(), st.st_mode & 07777) != 0)
        err = errno;
#ifdef __linux__
    if (!err && sync && ::syncfs(dst.get()) != 0)
        err = errno;
#else
    if (!err && sync)
        ::sync();
#endif
    if (!err)
        err = FinishTemporary(dirFd, temp, name, sync);
    if (err)
        RemoveTreeAt(dirFd, temp.c_str(), true);
    return err;
}

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::string NewTemporaryName() {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(kTempPrefix);
    std::uint64_t bits = random();
    for (size_t i = 0; i < kTempDigits; ++i, bits >>= 4) name += kHex[bits & 15];
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempDigits || !name.starts_with(kTempPrefix))
        return false;
    return std::all_of(name.begin() + kTempPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<Entry> ReadFolder(const fs::path& folder, int& error) {
    std::vector<Entry> entries;
    const Fd fd(::open(folder.c_str(), kOpenFolder));
    if (!fd) {
        error = errno;
        return entries;
    }
    error = ListAt(fd.get(), entries);
    std::erase_if(entries, [&](const Entry& e) {
        if (!IsTemporaryName(e.name))
            return false;
        RemoveIfAbandoned(fd.get(), e.name);
        return true;
    });
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

int CopyItem(const fs::path& from, const fs::path& to, bool followTop, bool sync) {
    struct stat st {};
    if ((followTop ? ::stat(from.c_str(), &st) : ::lstat(from.c_str(), &st)) != 0)
        return errno;
    int err;
    if (S_ISLNK(st.st_mode)) {
        err = CopyLinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
        if (!err && sync)
            err = SyncFolder(to.parent_path());
    } else if (S_ISDIR(st.st_mode)) {
        // Known to be refused before a whole tree is copied.
        struct stat existing {};
        if (::lstat(to.c_str(), &existing) == 0)
            return EEXIST;
        const Fd src(::open(from.c_str(), kOpenFolder | (followTop ? 0 : O_NOFOLLOW)));
        const Fd dirFd(::open(to.parent_path().c_str(), kOpenFolder));
        if (!src || !dirFd)
            return errno;
        err = CopyTopFolder(src.get(), st, dirFd.get(), to.filename().string(), sync);
    } else if (S_ISREG(st.st_mode)) {
        Fd in;
        err = OpenRegular(AT_FDCWD, from.c_str(), followTop, in, st);
        if (!err)
            err = CopyTopFile(in.get(), st, to, sync);
    } else if (S_ISFIFO(st.st_mode)) {
        err = ::mkfifo(to.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
    } else {
        err = EOPNOTSUPP;
    }
    return err;
}

int RemoveTree(const fs::path& item) {
    return RemoveTreeAt(AT_FDCWD, item.c_str(), false);
}

namespace {
int BlockerAt(int dirFd, const char* name) {
    const Fd fd(::openat(dirFd, name, kOpenFolder | O_NOFOLLOW));
    if (!fd)
        return errno == ENOTDIR || errno == ELOOP ? 0 : errno;
    if (::faccessat(dirFd, name, W_OK | X_OK, 0) != 0)
        return errno;
    std::vector<Entry> entries;
    if (const int err = ListAt(fd.get(), entries))
        return err;
    for (const Entry& e : entries)
        if (e.type == DT_DIR)
            if (const int err = BlockerAt(fd.get(), e.name.c_str()))
                return err;
    return 0;
}
}  // namespace

int RemovalBlocker(const fs::path& item) {
    const fs::path parent = item.parent_path();
    if (::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0)
        return errno;
    return BlockerAt(AT_FDCWD, item.c_str());
}

int RenameNoReplace(const fs::path& from, const fs::path& to) {
    return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int ChangeModeNoFollow(const fs::path& item, mode_t mode) {
#ifdef __linux__
    // The kernel's own call when it has one (Linux 6.6); the C library otherwise does the
    // same in four calls.
    constexpr long kFchmodat2 = 452;
    if (::syscall(kFchmodat2, AT_FDCWD, item.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != ENOSYS)
        return errno;
#endif
    return ::fchmodat(AT_FDCWD, item.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int SyncFolder(const fs::path& folder) {
    const Fd fd(::open(folder.c_str(), kOpenFolder));
    if (!fd)
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace FileOps
