#include "FileOps.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#ifdef __linux__
#include <sys/syscall.h>
#endif

#include "Text.h"

namespace FileOps {

namespace {

constexpr std::string_view kTempPrefix = ".hv-partial-";
constexpr size_t kTempDigits = 12;
constexpr std::string_view kOldTempPrefix = ".hv-new-";
constexpr size_t kOldTempDigits = 16;
// A temporary whose lock is free and that was not changed for this long has lost its maker
// (the time covers the moment between making a temporary and locking it).
constexpr time_t kAbandonedAfterSeconds = 5;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool IsDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

bool IsHex(std::string_view digits, size_t count) {
    return digits.size() == count && std::all_of(digits.begin(), digits.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A walk holds one open folder per level of its path; only the deepest kOpenLevels levels keep
// theirs, so that any depth can be walked with a few descriptors. A level above them lets its
// folder go, and when the walk comes back up to it, it is opened again through ".." of the level
// below and must be the very folder it was (the same device and inode): one moved meanwhile
// stops the walk (ESTALE).
constexpr size_t kOpenLevels = 64;

int OpenAgain(Fd& fd, const FileId& id, int below) {
    fd = Fd(::openat(below, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return errno;
    if (IdOf(st) != id) {
        fd = Fd();
        return ESTALE;
    }
    return 0;
}

// Reads the entries of an open folder; the descriptor stays open and usable. An entry whose
// type the folder does not give is looked at without following a link.
int ListAt(int dir, std::vector<Entry>& out) {
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return errno;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        const int err = errno;
        ::close(copy);
        return err;
    }
    ::rewinddir(d);
    // Room for the entries at once, judged by the folder's size (entries take at least 16
    // bytes on the disk): growing a vector of entries step by step costs more than reading.
    struct stat st {};
    if (::fstat(dir, &st) == 0 && st.st_size > 0)
        out.reserve(out.size() + std::min<size_t>(size_t(st.st_size) / 16 + 16, 1 << 16));
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        if (IsDotOrDotDot(e->d_name))
            continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat est {};
            if (::fstatat(dir, e->d_name, &est, AT_SYMLINK_NOFOLLOW) == 0)
                type = (unsigned char)IFTODT(est.st_mode);
        }
        out.push_back({e->d_name, type});
    }
    ::closedir(d);
    return err;
}

void SortByName(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

// The entries a walk visits: sorted, without temporaries.
int WalkEntries(int dir, std::vector<Entry>& out) {
    const int err = ListAt(dir, out);
    std::erase_if(out, [](const Entry& e) { return IsTemporaryName(e.name); });
    SortByName(out);
    return err;
}

unsigned char TypeNow(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return (unsigned char)IFTODT(st.st_mode);
}

bool Same(int dir, const std::string& name, const FileId& id) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id;
}

// Removes a temporary of this layer that this account's maker left behind; one that is still
// being made, whose state cannot be told, or that belongs to another account stays.
void RemoveIfAbandoned(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) || st.st_uid != ::geteuid() ||
        ::time(nullptr) - st.st_mtime < kAbandonedAfterSeconds)
        return;
    const Fd fd(::openat(dir, name.c_str(), kReadFlags | O_NOFOLLOW));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || IdOf(opened) != IdOf(st) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        RemoveContents(fd.get(), true);
    if (Same(dir, name, IdOf(st)))
        ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
}

// ---- copying data

// Copies `length` bytes (to the end of the file when it ends sooner) from `in` at `inAt` to
// `out` at `outAt`; `copied` receives what was copied.
int CopyRange(int in, off_t inAt, int out, off_t outAt, off_t length, off_t& copied) {
    copied = 0;
#ifdef __linux__
    loff_t from = inAt, to = outAt;
    while (copied < length) {
        const ssize_t n = ::copy_file_range(in, &from, out, &to,
                                            size_t(std::min<off_t>(length - copied, 1 << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EBADF)
                return errno;
            break;  // the kernel cannot copy between these two: by hand
        }
        if (n == 0)
            return 0;
        copied += n;
    }
    if (copied >= length)
        return 0;
#endif
    static thread_local std::vector<char> buffer(1 << 18);
    while (copied < length) {
        const ssize_t n =
            ::pread(in, buffer.data(),
                    size_t(std::min<off_t>(length - copied, off_t(buffer.size()))), inAt + copied);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(out, buffer.data() + done, size_t(n - done), outAt + copied + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
        }
        copied += n;
    }
    return 0;
}

// Copies the data of the open file `in` into the new, empty file `out`. A file with holes
// keeps them: only its data is copied, so it costs the blocks it holds.
int FillFile(int in, const struct stat& st, int out) {
    constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();
    off_t copied = 0;
    if (st.st_size == 0)
        return 0;
    // The file as it was when it was opened: its size then, which spares the call that would
    // find its end.
    if (off_t(st.st_blocks) * 512 >= st.st_size)
        return CopyRange(in, 0, out, 0, st.st_size, copied);
    for (off_t at = 0; at < st.st_size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // a hole to the end
            if (errno != EINVAL)
                return errno;
            // No hole lookup on this file system: the rest as it is.
            if (const int err = CopyRange(in, at, out, at, kToTheEnd, copied))
                return err;
            return 0;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        if (const int err = CopyRange(in, data, out, data, hole - data, copied))
            return err;
        at = hole;
    }
    return ::ftruncate(out, st.st_size) == 0 ? 0 : errno;
}

int CloseChecked(Fd& fd) {
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// Opens a regular file for copying; anything else is refused (a FIFO would block).
int OpenRegular(int dir, const char* name, bool follow, Fd& fd, struct stat& st) {
    fd = Fd(::openat(dir, name, kReadFlags | (follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return errno;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int ReadLink(int dir, const char* name, std::string& target) {
    std::vector<char> buffer(PATH_MAX + 1);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name, buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (size_t(n) < buffer.size()) {
            target.assign(buffer.data(), size_t(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// ---- the walk of a copy

struct CopyFrame {
    Fd src, dst;
    FileId srcId, dstId;
    std::vector<Entry> entries;
    size_t next = 0;
    mode_t mode = 0;  // the copy of this folder gets it when its entries are done
    int depth = 1;    // levels below the folder that holds the top entry
};

// Copies one file into the open folder `dst`, which nobody else can enter (a copy's own
// folder): the file is made with its mode at once, which takes no change afterwards where the
// creation mask leaves that mode as it is.
int CopyFileInto(int src, const std::string& name, int dst, mode_t everyMode) {
    Fd in;
    struct stat st {};
    if (const int err = OpenRegular(src, name.c_str(), false, in, st))
        return err;
    const mode_t mode = everyMode ? everyMode : st.st_mode & 07777;
    Fd out(::openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode | S_IWUSR));
    if (!out)
        return errno;
    int err = FillFile(in.get(), st, out.get());
    if (!err && ((mode & CreationMask()) != 0 || (mode & (S_IWUSR | 07000)) != S_IWUSR) &&
        ::fchmod(out.get(), mode) != 0)
        err = errno;
    const int closed = CloseChecked(out);
    return err ? err : closed;
}

// Copies the entry `name` of the open folder `from`, of the given type, into the open folder
// `to`. A folder is made and handed back in `sub` for its entries to be copied; a link that
// leads out, where the options leave those out, only sets `leftOut`.
int CopyEntry(int from, const std::string& name, unsigned char type, int to, int depth,
              const CopyOptions& o, std::set<FileId>& made, std::optional<CopyFrame>& sub,
              int& leftOut) {
    const char* n = name.c_str();
    switch (type) {
        case DT_DIR: {
            Fd s;
            if (const int err = OpenFolder(from, n, false, s))
                return err;
            struct stat st {};
            if (::fstat(s.get(), &st) != 0)
                return errno;
            if (made.count(IdOf(st)))
                return 0;  // a folder of this very copy
            if (::mkdirat(to, n, S_IRWXU) != 0)
                return errno == ENOENT ? EIO : errno;
            Fd d;
            struct stat dst {};
            if (const int err = OpenFolder(to, n, false, d))
                return err == ENOENT ? EIO : err;
            if (::fstat(d.get(), &dst) != 0)
                return errno;
            made.insert(IdOf(dst));
            CopyFrame next{std::move(s),
                           std::move(d),
                           IdOf(st),
                           IdOf(dst),
                           {},
                           0,
                           o.everyMode ? o.everyMode : mode_t(st.st_mode & 07777),
                           depth + 1};
            if (const int err = WalkEntries(next.src.get(), next.entries))
                return err == ENOENT ? EIO : err;
            sub = std::move(next);
            return 0;
        }
        case DT_REG:
            return CopyFileInto(from, name, to, o.everyMode);
        case DT_LNK: {
            std::string target;
            if (const int err = ReadLink(from, n, target))
                return err;
            if (o.leaveOutLinksLeadingOut && !LinkStaysInside(target, depth)) {
                leftOut = ELOOP;
                return 0;
            }
            return ::symlinkat(target.c_str(), to, n) == 0 ? 0 : errno;
        }
        case DT_FIFO: {
            struct stat st {};
            if (::fstatat(from, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            if (!S_ISFIFO(st.st_mode))
                return EINVAL;
            return ::mkfifoat(to, n, o.everyMode ? o.everyMode : st.st_mode & 07777) == 0 ? 0
                                                                                          : errno;
        }
        case DT_UNKNOWN:
            return ENOENT;
        default:
            return EOPNOTSUPP;  // a socket or a device: nothing a copy could hold
    }
}

// Copies the entries of the open folder `src` into the open, empty folder `dst` with
// everything below them, depth first, through open folders only. `made` holds the folders of
// the copy, which it never enters (a copy into its own source). Returns 0, a failure (the
// copy stopped), or ELOOP when links leading out were left out as the options ask.
int CopyContents(Fd src, Fd dst, const CopyOptions& o, std::set<FileId>& made) {
    std::vector<CopyFrame> frames;
    struct stat srcSt {
    }, dstSt{};
    if (::fstat(src.get(), &srcSt) != 0 || ::fstat(dst.get(), &dstSt) != 0)
        return errno;
    frames.push_back({std::move(src), std::move(dst), IdOf(srcSt), IdOf(dstSt), {}, 0, 0, 1});
    if (const int err = WalkEntries(frames.back().src.get(), frames.back().entries))
        return err;
    int leftOut = 0;
    while (!frames.empty()) {
        CopyFrame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() > 1) {
                if (::fchmod(f.dst.get(), f.mode) != 0)
                    return errno;
                CopyFrame& up = frames[frames.size() - 2];
                if (!up.src) {
                    if (const int err = OpenAgain(up.src, up.srcId, f.src.get()))
                        return err;
                    if (const int err = OpenAgain(up.dst, up.dstId, f.dst.get()))
                        return err;
                }
            }
            frames.pop_back();
            continue;
        }
        const Entry& e = f.entries[f.next++];
        const int from = f.src.get(), to = f.dst.get(), depth = f.depth;
        // An entry is taken as what it is when it is copied: one replaced since the folder
        // was listed is copied as its new self, one that is gone is passed over.
        unsigned char type = e.type;
        for (int attempt = 0;; ++attempt) {
            if (o.leaveOut && o.leaveOut(e.name, type == DT_DIR))
                break;
            std::optional<CopyFrame> sub;
            int err = CopyEntry(from, e.name, type, to, depth, o, made, sub, leftOut);
            if (sub) {
                frames.push_back(std::move(*sub));  // `f` is not used after this
                if (frames.size() > kOpenLevels) {
                    CopyFrame& far = frames[frames.size() - 1 - kOpenLevels];
                    far.src = Fd();
                    far.dst = Fd();
                }
                break;
            }
            if (err == 0 || err == ENOENT)
                break;  // copied, or gone since the folder was listed
            const unsigned char now = TypeNow(from, e.name);
            if (now == DT_UNKNOWN)
                break;  // gone
            if (attempt > 0 || now == type || (err != ELOOP && err != ENOTDIR && err != EINVAL))
                return err;
            type = now;
        }
    }
    return leftOut;
}

// Copies a file to the free name `to` in `toDir`: an unnamed file that takes its name once
// complete (a killed copy leaves nothing), or, where the file system has none, a locked
// temporary renamed into place.
int CopyTopFile(int in, const struct stat& st, int toDir, const std::string& to,
                const CopyOptions& o, FileId* madeId) {
    const mode_t mode = o.everyMode ? o.everyMode : mode_t(st.st_mode & 07777);
    struct stat ost {};
#ifdef O_TMPFILE
    Fd unnamed(::openat(toDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (unnamed) {
        int err = FillFile(in, st, unnamed.get());
        if (!err && ::fchmod(unnamed.get(), mode) != 0)
            err = errno;
        if (!err && o.sync && ::fsync(unnamed.get()) != 0)
            err = errno;
        if (!err && ::fstat(unnamed.get(), &ost) != 0)
            err = errno;
        if (err)
            return err;
        err = LinkUnnamed(unnamed.get(), toDir, to);
        if (!err) {
            err = CloseChecked(unnamed);
            if (!err && o.sync)
                err = SyncFolder(toDir);
            if (madeId)
                *madeId = IdOf(ost);
            return err;
        }
        if (err != ENOENT)  // no /proc: copy again under a named temporary
            return err;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
#endif
    std::string temp;
    Fd out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temp = NewTemporaryName();
        out = Fd(::openat(toDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
        if (!out && errno != EEXIST)
            return errno;
    }
    if (!out)
        return EEXIST;
    ::flock(out.get(), LOCK_EX | LOCK_NB);
    int err = FillFile(in, st, out.get());
    if (!err && o.sync && ::fsync(out.get()) != 0)
        err = errno;
    if (!err && ::fstat(out.get(), &ost) != 0)
        err = errno;
    if (!err)
        err = RenameNoReplace(toDir, temp, toDir, to);
    if (err) {
        if (Same(toDir, temp, IdOf(ost)))
            ::unlinkat(toDir, temp.c_str(), 0);
        return err;
    }
    // The mode comes once the file has its name: until then it is its maker's alone.
    if (::fchmod(out.get(), mode) != 0)
        err = errno;
    const int closed = CloseChecked(out);
    if (!err)
        err = closed;
    if (!err && o.sync)
        err = SyncFolder(toDir);
    if (madeId)
        *madeId = IdOf(ost);
    return err;
}

// Copies a folder to the free name `to` in `toDir`: built in a locked temporary beside it and
// renamed into place once complete; the temporary stays 0700 until then.
int CopyTopFolder(Fd src, const struct stat& st, int toDir, const std::string& to,
                  const CopyOptions& o, FileId* madeId) {
    std::string temp;
    Fd dst;
    if (const int err = MakeTemporaryFolder(toDir, temp, dst))
        return err;
    struct stat dstSt {};
    if (::fstat(dst.get(), &dstSt) != 0)
        return errno;
    const FileId id = IdOf(dstSt);
    std::set<FileId> made{id};
    Fd walk(::fcntl(dst.get(), F_DUPFD_CLOEXEC, 0));
    int err = walk ? CopyContents(std::move(src), std::move(walk), o, made) : errno;
    const int leftOut = err == ELOOP ? ELOOP : 0;
    if (leftOut)
        err = 0;
#ifdef __linux__
    if (!err && o.sync && ::syncfs(dst.get()) != 0)
        err = errno;
#else
    if (!err && o.sync)
        ::sync();
#endif
    if (!err)
        err = RenameNoReplace(toDir, temp, toDir, to);
    // What took the name must be this copy: another account may have put something else in
    // place of the temporary meanwhile. That goes back where it was.
    if (!err && !Same(toDir, to, id)) {
        RenameNoReplace(toDir, to, toDir, temp);
        err = ESTALE;
    }
    if (err) {
        RemoveContents(dst.get(), true);
        if (Same(toDir, temp, id))
            ::unlinkat(toDir, temp.c_str(), AT_REMOVEDIR);
        return err;
    }
    if (madeId)
        *madeId = id;
    // The mode comes once the copy has its name: until then it is its maker's alone.
    if (::fchmod(dst.get(), o.everyMode ? o.everyMode : st.st_mode & 07777) != 0)
        err = errno;
    if (!err && o.sync)
        err = SyncFolder(toDir);
    return err ? err : leftOut;
}

// ---- what this program made

// The most recent ones are kept: a mode is set right after an item is made.
struct MadeItems {
    std::mutex lock;
    std::set<FileId> ids;
    std::deque<FileId> order;
    static constexpr size_t kKept = 4096;
};

MadeItems& Made() {
    static MadeItems made;
    return made;
}

// The kernel's own no-follow mode change of an open path (Linux 6.6), else through the
// descriptor's entry in /proc, which leads to the very item the descriptor holds (not to
// whatever its name holds by now).
int ChangeModeOfPath(int pathFd, mode_t mode) {
#ifdef __linux__
    constexpr long kFchmodat2 = 452;
    if (::syscall(kFchmodat2, pathFd, "", mode, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOSYS && errno != EINVAL)
        return errno;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", pathFd);
    return ::chmod(proc, mode) == 0 ? 0 : errno;
#else
    return ::fchmod(pathFd, mode) == 0 ? 0 : errno;
#endif
}

}  // namespace

mode_t CreationMask() {
    static const mode_t mask = [] {
        std::FILE* status = std::fopen("/proc/self/status", "re");
        mode_t found = mode_t(~0);
        char line[256];
        while (status && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0)
                found = mode_t(std::strtoul(line + 6, nullptr, 8));
        if (status)
            std::fclose(status);
        return found;
    }();
    return mask;
}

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
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t bits;
    {
        const std::lock_guard<std::mutex> guard(lock);
        bits = random();
    }
    std::string name(kTempPrefix);
    for (size_t i = 0; i < kTempDigits; ++i, bits >>= 4) name += kHex[bits & 15];
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.starts_with(kTempPrefix))
        return IsHex(name.substr(kTempPrefix.size()), kTempDigits);
    if (name.starts_with(kOldTempPrefix))
        return IsHex(name.substr(kOldTempPrefix.size()), kOldTempDigits);
    return false;
}

int OpenFolder(int dir, const char* name, bool follow, Fd& out) {
    out = Fd(::openat(dir, name, kFolderFlags | (follow ? 0 : O_NOFOLLOW)));
    return out ? 0 : errno;
}

int StatAt(int dir, const char* name, bool follow, struct stat& st) {
    return ::fstatat(dir, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int OpenThroughOwnLink(int dir, const std::string& name, Fd& out) {
    const Fd link(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat ls {};
    if (!link || ::fstat(link.get(), &ls) != 0)
        return errno;
    if (!S_ISLNK(ls.st_mode) || ls.st_uid != ::geteuid())
        return ELOOP;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.get(), "", text.data(), text.size());
    if (n < 0)
        return errno;
    if (size_t(n) == text.size())
        return ENAMETOOLONG;
    text.resize(size_t(n));
    // A trailing "/" would have the last step followed.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    Fd folder;
    if (const int err = OpenFolder(dir, text.c_str(), false, folder))
        return err == ENOTDIR ? ELOOP : err;
    struct stat target {
    }, resolved{}, now{};
    if (::fstat(folder.get(), &target) != 0)
        return errno;
    if (target.st_uid != ::geteuid())
        return EACCES;
    if (StatAt(dir, name.c_str(), true, resolved) != 0 || IdOf(resolved) != IdOf(target) ||
        StatAt(dir, name.c_str(), false, now) != 0 || IdOf(now) != IdOf(ls))
        return ESTALE;
    out = std::move(folder);
    return 0;
}

std::vector<Entry> ReadFolder(int dir, int& error, bool byName) {
    std::vector<Entry> entries;
    error = ListAt(dir, entries);
    std::erase_if(entries, [&](const Entry& e) {
        if (!IsTemporaryName(e.name))
            return false;
        RemoveIfAbandoned(dir, e.name);
        return true;
    });
    if (byName)
        SortByName(entries);
    return entries;
}

int Copy(int fromDir, const std::string& from, int toDir, const std::string& to,
         const CopyOptions& o, FileId* made) {
    struct stat st {};
    if (const int err = StatAt(fromDir, from.c_str(), o.followTop, st))
        return err;
    if (S_ISLNK(st.st_mode)) {
        std::string target;
        if (const int err = ReadLink(fromDir, from.c_str(), target))
            return err;
        if (o.leaveOutLinksLeadingOut && !LinkStaysInside(target, 0))
            return ELOOP;
        if (::symlinkat(target.c_str(), toDir, to.c_str()) != 0)
            return errno;
        if (made && ::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            *made = IdOf(st);
        return o.sync ? SyncFolder(toDir) : 0;
    }
    if (S_ISDIR(st.st_mode)) {
        Fd src;
        if (const int err = OpenFolder(fromDir, from.c_str(), o.followTop, src))
            return err;
        if (::fstat(src.get(), &st) != 0)
            return errno;
        struct stat existing {};
        if (::fstatat(toDir, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;  // known to be refused before a whole tree is copied
        return CopyTopFolder(std::move(src), st, toDir, to, o, made);
    }
    if (S_ISREG(st.st_mode)) {
        Fd in;
        if (const int err = OpenRegular(fromDir, from.c_str(), o.followTop, in, st))
            return err;
        return CopyTopFile(in.get(), st, toDir, to, o, made);
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(toDir, to.c_str(), o.everyMode ? o.everyMode : st.st_mode & 07777) != 0)
            return errno;
        if (made && ::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            *made = IdOf(st);
        return 0;
    }
    return EOPNOTSUPP;
}

int RemoveContents(int dir, bool ownTemporary) {
    struct Frame {
        Fd fd;
        FileId id;
        std::string name;  // in the folder of the level above
        std::vector<Entry> entries;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    Fd top(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (!top || ::fstat(top.get(), &st) != 0)
        return errno;
    frames.push_back({std::move(top), IdOf(st), {}, {}, 0});
    int first = 0;
    auto note = [&first](int err) {
        if (err && !first)
            first = err;
    };
    if (ownTemporary)
        ::fchmod(frames.back().fd.get(), S_IRWXU);
    note(ListAt(frames.back().fd.get(), frames.back().entries));
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() == 1)
                break;
            Frame& up = frames[frames.size() - 2];
            if (!up.fd) {
                if (const int err = OpenAgain(up.fd, up.id, f.fd.get()))
                    return first ? first : err;
            }
            if (::unlinkat(up.fd.get(), f.name.c_str(), AT_REMOVEDIR) != 0)
                note(errno);
            frames.pop_back();
            continue;
        }
        const Entry& e = f.entries[f.next++];
        if (e.type != DT_DIR) {
            if (::unlinkat(f.fd.get(), e.name.c_str(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM) {
                note(errno);
                continue;
            }
        }
        Fd sub;
        if (const int err = OpenFolder(f.fd.get(), e.name.c_str(), false, sub)) {
            note(err);
            continue;
        }
        if (ownTemporary)
            ::fchmod(sub.get(), S_IRWXU);
        Frame next{std::move(sub), {}, e.name, {}, 0};
        if (::fstat(next.fd.get(), &st) != 0) {
            note(errno);
            continue;
        }
        next.id = IdOf(st);
        note(ListAt(next.fd.get(), next.entries));
        frames.push_back(std::move(next));
        if (frames.size() > kOpenLevels)
            frames[frames.size() - 1 - kOpenLevels].fd = Fd();
    }
    return first;
}

int RemoveTree(int dir, const std::string& name, bool ownTemporary) {
    if (::unlinkat(dir, name.c_str(), 0) == 0)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    Fd fd;
    if (const int err = OpenFolder(dir, name.c_str(), false, fd))
        return err;
    int err = RemoveContents(fd.get(), ownTemporary);
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && !err)
        err = errno;
    return err;
}

int RemovalBlocker(int dir, const std::string& name) {
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    Fd top;
    if (const int err = OpenFolder(dir, name.c_str(), false, top))
        return err == ENOTDIR || err == ELOOP ? 0 : err;
    if (::faccessat(dir, name.c_str(), W_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    struct Frame {
        Fd fd;
        FileId id;
        std::vector<Entry> entries;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    struct stat st {};
    if (::fstat(top.get(), &st) != 0)
        return errno;
    frames.push_back({std::move(top), IdOf(st), {}, 0});
    if (const int err = ListAt(frames.back().fd.get(), frames.back().entries))
        return err;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() > 1) {
                Frame& up = frames[frames.size() - 2];
                if (!up.fd)
                    if (const int err = OpenAgain(up.fd, up.id, f.fd.get()))
                        return err;
            }
            frames.pop_back();
            continue;
        }
        const Entry& e = f.entries[f.next++];
        if (e.type != DT_DIR)
            continue;
        if (::faccessat(f.fd.get(), e.name.c_str(), W_OK | X_OK,
                        AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        Frame next;
        if (const int err = OpenFolder(f.fd.get(), e.name.c_str(), false, next.fd))
            return err;
        if (::fstat(next.fd.get(), &st) != 0)
            return errno;
        next.id = IdOf(st);
        if (const int err = ListAt(next.fd.get(), next.entries))
            return err;
        frames.push_back(std::move(next));
        if (frames.size() > kOpenLevels)
            frames[frames.size() - 1 - kOpenLevels].fd = Fd();
    }
    return 0;
}

int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without an exclusive rename: look first.
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int Exchange(int dir1, const std::string& name1, int dir2, const std::string& name2) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(dir1, name1.c_str(), dir2, name2.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    return EINVAL;
#endif
}

int MakeFolder(int dir, const std::string& name, mode_t mode, Fd& out) {
    if (::mkdirat(dir, name.c_str(), mode) != 0)
        return errno;
    if (const int err = OpenFolder(dir, name.c_str(), false, out))
        return err;
    // What is open must be the folder just made, not one put in its place meanwhile.
    struct stat st {};
    std::vector<Entry> entries;
    if (::fstat(out.get(), &st) != 0)
        return errno;
    if (st.st_uid != ::geteuid() || ListAt(out.get(), entries) != 0 || !entries.empty()) {
        out = Fd();
        return EEXIST;
    }
    return 0;
}

int MakeTemporaryFolder(int dir, std::string& name, Fd& out) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewTemporaryName();
        const int err = MakeFolder(dir, name, S_IRWXU, out);
        if (err == EEXIST)
            continue;
        if (err)
            return err;
        ::flock(out.get(), LOCK_EX | LOCK_NB);  // a file system without locks: nobody cleans it
        return 0;
    }
    return EEXIST;
}

void RememberMade(const FileId& id) {
    MadeItems& m = Made();
    const std::lock_guard<std::mutex> guard(m.lock);
    if (!m.ids.insert(id).second)
        return;
    m.order.push_back(id);
    if (m.order.size() > MadeItems::kKept) {
        m.ids.erase(m.order.front());
        m.order.pop_front();
    }
}

bool WasMade(const FileId& id) {
    MadeItems& m = Made();
    const std::lock_guard<std::mutex> guard(m.lock);
    return m.ids.count(id) != 0;
}

int ChangeMode(int dir, const std::string& name, mode_t mode) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return EOPNOTSUPP;
    if ((st.st_mode & 07777) == mode)
        return 0;
    if (!WasMade(IdOf(st)))
        return EPERM;
    // Through a descriptor of that very item: whatever is at the name by now is not touched.
    const Fd item(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!item || ::fstat(item.get(), &opened) != 0)
        return errno;
    if (IdOf(opened) != IdOf(st) || S_ISLNK(opened.st_mode))
        return EPERM;
    return ChangeModeOfPath(item.get(), mode);
}

int ChangeModeOf(int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if ((st.st_mode & 07777) == mode)
        return 0;
    if (!WasMade(IdOf(st)))
        return EPERM;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

int LinkUnnamed(int fd, int dir, const std::string& name) {
    // Through its descriptor where the kernel allows it, else through /proc.
    if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL)
        return errno;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

bool StillMounted(int fd) {
#ifdef __linux__
    // The mount the item lies on, by its ID, among the mounts of this process's view.
    std::uint64_t mount = 0;
    bool known = false;
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
        mount = sx.stx_mnt_id;
        known = true;
    } else {
        // Kernels before 5.8 tell the mount with a file handle.
        alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
        auto* handle = reinterpret_cast<file_handle*>(buffer);
        handle->handle_bytes = MAX_HANDLE_SZ;
        int id = 0;
        if (::name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) == 0) {
            mount = std::uint64_t(id);
            known = true;
        }
    }
    std::FILE* mounts = known ? std::fopen("/proc/self/mountinfo", "re") : nullptr;
    if (!mounts)
        return true;
    bool found = false;
    char* line = nullptr;
    size_t size = 0;
    while (!found && ::getline(&line, &size, mounts) > 0)
        found = std::strtoull(line, nullptr, 10) == mount;
    std::free(line);
    std::fclose(mounts);
    return found;
#else
    (void)fd;
    return true;
#endif
}

int SyncFolder(int dir) {
    return ::fsync(dir) == 0 ? 0 : errno;
}

bool LinkStaysInside(std::string_view target, int depth) {
    if (target.empty() || target.front() == '/')
        return false;
    int level = depth;
    while (!target.empty()) {
        const size_t slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (--level < 0)
                return false;
        } else {
            ++level;
        }
    }
    return true;
}

namespace {

// The zip format marks a name as UTF-8 with a flag, which the archive library sets on every name
// beyond ASCII while the writing thread's character set is UTF-8. A name on disk need not be
// valid UTF-8: such a name is stored as its bytes without the flag, so that a reader takes it
// as it is, and a valid one with it, whatever the program's own locale.
class NameMarking {
public:
    NameMarking()
        : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))),
          plain_(::newlocale(LC_CTYPE_MASK, "C", locale_t(nullptr))),
          old_(::uselocale(locale_t(nullptr))) {}
    ~NameMarking() {
        ::uselocale(old_);
        for (locale_t l : {utf8_, plain_})
            if (l)
                ::freelocale(l);
    }
    NameMarking(const NameMarking&) = delete;
    NameMarking& operator=(const NameMarking&) = delete;

    void Before(const std::string& name) {
        if (const locale_t l = Text::IsValidUtf8(name) ? utf8_ : plain_)
            ::uselocale(l);
    }

private:
    locale_t utf8_, plain_, old_;
};

struct ZipFrame {
    Fd fd;
    FileId id;
    std::string prefix;  // the folder's path in the archive, ending in "/"
    std::vector<Entry> entries;
    size_t next = 0;
};

// One entry of the archive from what `st` says of it.
struct ArchiveEntry {
    archive_entry* e = archive_entry_new();
    ~ArchiveEntry() { archive_entry_free(e); }
    ArchiveEntry(const std::string& path, const struct stat& st, mode_t type) {
        archive_entry_copy_pathname(e, path.c_str());
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, st.st_mode & 07777);
        archive_entry_set_mtime(e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    ArchiveEntry(const ArchiveEntry&) = delete;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;
};

// Writes the open file `fd` as `path`: exactly the size it had when it was opened (a file
// that changes meanwhile is cut or filled, so that the entry stays whole).
int ZipFile(archive* a, NameMarking& marking, const std::string& path, int fd,
            const struct stat& st) {
    ArchiveEntry entry(path, st, AE_IFREG);
    archive_entry_set_size(entry.e, st.st_size);
    marking.Before(path);
    if (archive_write_header(a, entry.e) < ARCHIVE_WARN)
        return EIO;
    static thread_local std::vector<char> buffer(1 << 18);
    off_t done = 0;
    while (done < st.st_size) {
        const size_t want = size_t(std::min<off_t>(st.st_size - done, off_t(buffer.size())));
        ssize_t n = ::pread(fd, buffer.data(), want, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0) {  // shorter now: the rest as zeros
            std::fill(buffer.begin(), buffer.begin() + want, 0);
            n = ssize_t(want);
        }
        if (archive_write_data(a, buffer.data(), size_t(n)) < 0)
            return EIO;
        done += n;
    }
    return 0;
}

// The open folder `fd` as the archive's entry `path`; `sub` receives the walk into it.
int ZipFolder(archive* a, NameMarking& marking, Fd fd, const std::string& path,
              std::optional<ZipFrame>& sub) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    ZipFrame next{std::move(fd), IdOf(st), path + "/", {}, 0};
    if (const int err = WalkEntries(next.fd.get(), next.entries))
        return err == ENOENT ? EIO : err;
    ArchiveEntry entry(path + "/", st, AE_IFDIR);
    marking.Before(path);
    if (archive_write_header(a, entry.e) < ARCHIVE_WARN)
        return EIO;
    sub = std::move(next);
    return 0;
}

// Writes the entry `e` of the open folder `dir` as `path`; a folder is opened and handed back
// in `sub`. ENOENT: the entry is gone.
int ZipEntry(archive* a, NameMarking& marking, int dir, const Entry& e, const std::string& path,
             std::optional<ZipFrame>& sub) {
    const char* n = e.name.c_str();
    switch (e.type) {
        case DT_DIR: {
            Fd fd;
            if (const int err = OpenFolder(dir, n, false, fd))
                return err;
            return ZipFolder(a, marking, std::move(fd), path, sub);
        }
        case DT_REG: {
            Fd fd;
            struct stat st {};
            if (const int err = OpenRegular(dir, n, false, fd, st))
                return err;
            return ZipFile(a, marking, path, fd.get(), st);
        }
        case DT_LNK: {
            std::string target;
            struct stat st {};
            if (const int err = ReadLink(dir, n, target))
                return err;
            if (::fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            ArchiveEntry entry(path, st, AE_IFLNK);
            archive_entry_copy_symlink(entry.e, target.c_str());
            marking.Before(path);
            return archive_write_header(a, entry.e) < ARCHIVE_WARN ? EIO : 0;
        }
        case DT_UNKNOWN:
            return ENOENT;
        default:
            return EOPNOTSUPP;  // a FIFO, a socket or a device: nothing an archive holds
    }
}

}  // namespace

int WriteZip(int dir, const std::string& name, int out, std::string& message) {
    archive* a = archive_write_new();
    if (!a)
        return ENOMEM;
    struct Free {
        archive* a;
        ~Free() { archive_write_free(a); }
    } freeing{a};
    int err = 0;
    std::string failedAt;
    NameMarking marking;
    if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
        archive_write_open_fd(a, out) != ARCHIVE_OK)
        err = EIO;
    std::vector<ZipFrame> frames;
    if (!err) {
        std::optional<ZipFrame> top;
        err = ZipEntry(a, marking, dir, Entry{name, DT_DIR}, name, top);
        if (!err && top)
            frames.push_back(std::move(*top));
        failedAt = name;
    }
    while (!err && !frames.empty()) {
        ZipFrame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() > 1 && !frames[frames.size() - 2].fd) {
                ZipFrame& up = frames[frames.size() - 2];
                if ((err = OpenAgain(up.fd, up.id, f.fd.get())))
                    failedAt = up.prefix;
            }
            frames.pop_back();
            continue;
        }
        const Entry& e = f.entries[f.next++];
        const std::string path = f.prefix + e.name;
        Entry now = e;
        std::optional<ZipFrame> sub;
        // A link of this account's own among the top folder's entries, to a folder of this
        // account's (a folder the user keeps elsewhere and linked in), is archived as that folder.
        Fd linked;
        const bool ownLink = frames.size() == 1 && e.type == DT_LNK &&
                             OpenThroughOwnLink(f.fd.get(), e.name, linked) == 0;
        if (ownLink)
            err = ZipFolder(a, marking, std::move(linked), path, sub);
        for (int attempt = 0; attempt < 2 && !ownLink; ++attempt) {
            err = ZipEntry(a, marking, f.fd.get(), now, path, sub);
            if (err != ELOOP && err != ENOTDIR && err != EINVAL)
                break;
            // Replaced since the folder was listed: taken as what it is now.
            const unsigned char type = TypeNow(f.fd.get(), e.name);
            if (type == now.type)
                break;
            now.type = type;
        }
        if (err == ENOENT)
            err = 0;  // gone since the folder was listed
        if (err)
            failedAt = path;
        if (sub) {
            frames.push_back(std::move(*sub));  // `f` is not used after this
            if (frames.size() > kOpenLevels)
                frames[frames.size() - 1 - kOpenLevels].fd = Fd();
        }
    }
    if (!err && archive_write_close(a) != ARCHIVE_OK)
        err = EIO;
    if (err) {
        const char* why = archive_error_string(a);
        message = (err == EIO && why ? std::string(why) : std::string(std::strerror(err))) +
                  (failedAt.empty() ? "" : ": " + failedAt);
    }
    return err;
}

}  // namespace FileOps
