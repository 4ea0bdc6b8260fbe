#include "FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#ifdef __linux__
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif

#include "FileWalk.h"
#include "Text.h"

namespace FileOps {

namespace {

constexpr std::string_view kTempPrefix = ".hv-partial-";
constexpr size_t kTempDigits = 12;
constexpr std::string_view kOldTempPrefix = ".hv-new-";
constexpr size_t kOldTempDigits = 16;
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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

bool Same(int dir, const std::string& name, const FileId& id) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id;
}

// ---- the record of this account's temporaries
//
// A temporary is recorded while it stands under its temporary name, in a folder of this
// account's own that nobody else may write to: its device, inode and birth time, and the
// device and inode of the folder that holds it. One that its maker left behind (killed) is
// removed only where it matches its record exactly and its lock is free: a name, an owner or
// an age proves nothing, since another account may rename anything in a shared folder into a
// temporary's name, but it cannot make an item be the one recorded.

constexpr const char* kRecordFolderName = "Harrowby Vantrell Temporaries";
// The records of modes owed (RecordOwedMode), beside those of the temporaries.
constexpr const char* kOwedModePrefix = "mode.";

struct RecordedTemporary {
    FileId item{0, 0}, holder{0, 0};
    long long birthSeconds = 0;
    long birthNanoseconds = -1;  // -1: the file system tells no birth time
};

// An item's birth time; false where the file system tells none.
bool BirthOf(int fd, long long& seconds, long& nanoseconds) {
#ifdef __linux__
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        seconds = sx.stx_btime.tv_sec;
        nanoseconds = long(sx.stx_btime.tv_nsec);
        return true;
    }
#else
    (void)fd;
#endif
    seconds = 0;
    nanoseconds = -1;
    return false;
}

// Opens the record's folder, made when missing, in the user's state folder ($XDG_STATE_HOME,
// or ~/.local/state: the user's own, whose path is followed as the user set it up): it must be
// this account's and closed to everybody else.
int OpenRecordFolder(Fd& out) {
    std::string base;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        if (const char* h = std::getenv("HOME"); h && h[0] == '/')
            base = h;
        else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            base = pw->pw_dir;
        if (base.empty())
            return ENOENT;
        base += "/.local/state";
    }
    Fd dir(::open("/", kFolderFlags));
    if (!dir)
        return errno;
    std::string_view rest(base);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty())
            continue;
        if (::mkdirat(dir.get(), part.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return errno;
        Fd next(::openat(dir.get(), part.c_str(), kFolderFlags));
        if (!next)
            return errno;
        dir = std::move(next);
    }
    if (::mkdirat(dir.get(), kRecordFolderName, S_IRWXU) != 0 && errno != EEXIST)
        return errno;
    Fd record(::openat(dir.get(), kRecordFolderName, kFolderFlags | O_NOFOLLOW));
    struct stat st {};
    if (!record || ::fstat(record.get(), &st) != 0)
        return errno;
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return EPERM;
    out = std::move(record);
    return 0;
}

// The name of the record of the temporary `name` in the folder `holder`.
std::string RecordName(const FileId& holder, const std::string& name) {
    char id[48];
    std::snprintf(id, sizeof id, "%llx.%llx.", (unsigned long long)holder.first,
                  (unsigned long long)holder.second);
    return id + name;
}

// Reads the record `recordName` of the open record folder; `mode` is the mode a record of a
// mode owed holds (0 in a temporary's record).
bool ReadRecordAt(int folder, const std::string& recordName, RecordedTemporary& r, mode_t& mode) {
    const Fd fd(::openat(folder, recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char text[256] = {};
    if (!fd || ::read(fd.get(), text, sizeof text - 1) <= 0)
        return false;
    unsigned long long v[6];
    long nanoseconds = 0;
    unsigned owed = 0;
    const int read = std::sscanf(text, "%llu %llu %llu %llu %lld %ld %o", &v[0], &v[1], &v[2],
                                 &v[3], &r.birthSeconds, &nanoseconds, &owed);
    if (read != 6 && read != 7)
        return false;
    r.item = {v[0], v[1]};
    r.holder = {v[2], v[3]};
    r.birthNanoseconds = nanoseconds;
    mode = read == 7 ? mode_t(owed) : 0;
    return true;
}

bool ReadRecord(const FileId& holder, const std::string& name, RecordedTemporary& r) {
    Fd folder;
    mode_t mode = 0;
    return OpenRecordFolder(folder) == 0 &&
           ReadRecordAt(folder.get(), RecordName(holder, name), r, mode);
}

// Writes the record `recordName` of the item open as `fd` in the open folder `dir`, and the mode
// it is owed when `mode` is not 0.
void WriteRecord(int dir, int fd, const std::string& recordName, mode_t mode) {
    struct stat st {
    }, holder{};
    long long seconds = 0;
    long nanoseconds = -1;
    Fd folder;
    if (::fstat(fd, &st) != 0 || ::fstat(dir, &holder) != 0 || OpenRecordFolder(folder) != 0)
        return;  // not recorded
    BirthOf(fd, seconds, nanoseconds);
    char text[256];
    int n = std::snprintf(text, sizeof text, "%llu %llu %llu %llu %lld %ld",
                          (unsigned long long)IdOf(st).first, (unsigned long long)IdOf(st).second,
                          (unsigned long long)IdOf(holder).first,
                          (unsigned long long)IdOf(holder).second, seconds, nanoseconds);
    n += std::snprintf(text + n, sizeof text - size_t(n), mode ? " %o\n" : "\n", unsigned(mode));
    const Fd out(::openat(folder.get(), recordName.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (out && ::write(out.get(), text, size_t(n)) != n)
        ::unlinkat(folder.get(), recordName.c_str(), 0);
}

// Removes a temporary of this layer that this account made and its maker left behind: only
// when it matches its record (see above) and nobody holds its lock.
void RemoveIfLeftBehind(int dir, const std::string& name) {
    RecordedTemporary r;
    struct stat holder {};
    if (::fstat(dir, &holder) != 0 || !ReadRecord(IdOf(holder), name, r) ||
        IdOf(holder) != r.holder)
        return;
    const Fd fd(::openat(dir, name.c_str(), kReadFlags | O_NOFOLLOW));
    struct stat st {};
    long long seconds = 0;
    long nanoseconds = -1;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) ||
        st.st_uid != ::geteuid() || IdOf(st) != r.item)
        return;
    BirthOf(fd.get(), seconds, nanoseconds);
    if (seconds != r.birthSeconds || nanoseconds != r.birthNanoseconds ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        RemoveContents(fd.get(), true);
    if (Same(dir, name, IdOf(st)) &&
        ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0)
        ForgetTemporary(dir, name);
}

// ---- copying data

// Pairs of volumes (source, destination) between which the kernel would not copy a range:
// learnt at the first file, so that every later file between them goes by hand at once.
class RangeCopyRefusals {
public:
    bool Refused(dev_t from, dev_t to) {
        const std::lock_guard<std::mutex> guard(lock_);
        return std::find(pairs_.begin(), pairs_.end(), std::pair{from, to}) != pairs_.end();
    }
    void Refuse(dev_t from, dev_t to) {
        const std::lock_guard<std::mutex> guard(lock_);
        if (pairs_.size() >= kKept)
            pairs_.clear();  // volumes come and go; what is forgotten is learnt again
        pairs_.emplace_back(from, to);
    }

private:
    static constexpr size_t kKept = 64;
    std::mutex lock_;
    std::vector<std::pair<dev_t, dev_t>> pairs_;
};

RangeCopyRefusals& RangeRefusals() {
    static RangeCopyRefusals refusals;
    return refusals;
}

// The volumes of a file copy: the source's and the destination's.
struct Volumes {
    dev_t from = 0, to = 0;
};

// Copies `length` bytes (to the end of the file when it ends sooner) from `in` at `inAt` to
// `out` at `outAt`; `copied` receives what was copied.
int CopyRange(int in, off_t inAt, int out, off_t outAt, off_t length, off_t& copied,
              const Volumes& volumes) {
    copied = 0;
#ifdef __linux__
    if (!RangeRefusals().Refused(volumes.from, volumes.to)) {
        loff_t from = inAt, to = outAt;
        while (copied < length) {
            const ssize_t n = ::copy_file_range(
                in, &from, out, &to, size_t(std::min<off_t>(length - copied, 1 << 30)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP) {
                    RangeRefusals().Refuse(volumes.from, volumes.to);
                    break;  // never between these two volumes: by hand
                }
                if (errno != EINVAL && errno != EBADF)
                    return errno;
                break;  // not for this file: by hand
            }
            if (n == 0)
                return 0;
            copied += n;
        }
        if (copied >= length)
            return 0;
    }
#endif
#ifdef __linux__
    // In the kernel still, between any two file systems.
    if (copied < length && (outAt + copied == 0 || ::lseek(out, outAt + copied, SEEK_SET) >= 0)) {
        off_t at = inAt + copied;
        while (copied < length) {
            const ssize_t n =
                ::sendfile(out, in, &at, size_t(std::min<off_t>(length - copied, 1 << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && at == inAt + copied)
                break;  // not for these two: by hand
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            copied += n;
        }
        if (copied >= length)
            return 0;
    }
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
int FillFile(int in, const struct stat& st, int out, const Volumes& volumes) {
    constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();
    off_t copied = 0;
    if (st.st_size == 0)
        return 0;
    // The file as it was when it was opened: its size then, which spares the call that would
    // find its end.
    if (off_t(st.st_blocks) * 512 >= st.st_size)
        return CopyRange(in, 0, out, 0, st.st_size, copied, volumes);
    for (off_t at = 0; at < st.st_size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // a hole to the end
            if (errno != EINVAL)
                return errno;
            // No hole lookup on this file system: the rest as it is.
            if (const int err = CopyRange(in, at, out, at, kToTheEnd, copied, volumes))
                return err;
            return 0;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = st.st_size;
        if (const int err = CopyRange(in, data, out, data, hole - data, copied, volumes))
            return err;
        at = hole;
    }
    return ::ftruncate(out, st.st_size) == 0 ? 0 : errno;
}

int CloseChecked(Fd& fd) {
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// Makes what the open item `fd` holds durable.
int Sync(int fd) {
    if (::fsync(fd) != 0)
        return errno;
    if (const Seams& seams = TestSeams(); seams.synced)
        seams.synced(fd);
    return 0;
}

}  // namespace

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

namespace {

int CopyLinkAsLink(int fromDir, const char* from, int toDir, const char* to) {
    std::string target;
    if (const int err = ReadLink(fromDir, from, target))
        return err;
    return ::symlinkat(target.c_str(), toDir, to) == 0 ? 0 : errno;
}

// True when nobody but this account may change what the folder holds: this account's own,
// and writeable by nobody else.
bool OnlyOurs(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens what `path` (relative to the open folder `root`, links in it followed) reaches without
// ever leaving `root`, whatever its links say: an absolute link, a ".." above `root`, a magic
// link of /proc or a mount crossed on the way all fail.
int OpenBeneath(int root, const std::string& path, Fd& fd) {
#if defined(__linux__) && defined(SYS_openat2)
    open_how how{};
    how.flags = std::uint64_t(kReadFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = Fd(int(::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how)));
        if (fd)
            return 0;
        if (errno != EAGAIN && errno != EINTR)  // EAGAIN: a rename raced the lookup
            return errno;
    }
    return EAGAIN;
#else
    (void)root, (void)path, (void)fd;
    return ENOSYS;
#endif
}

// The answers of a link's resolution that mean it reaches nothing a copy may carry.
bool ReachesNothing(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV:  // out of the top folder
        case ENAMETOOLONG:
        case ENOSYS:  // no resolution that stays inside: no link is carried
        case EAGAIN:
        case ENXIO:  // a socket, or a device without a driver
        case ENODEV:
        case EISDIR:  // a folder: links to folders are not carried
            return true;
        default:
            return false;
    }
}

// The mode a copy gives what it makes of an item of mode `source`: never a set-ID bit.
mode_t ModeFor(const CopyOptions& o, mode_t source) {
    if (o.ordinaryModes) {
        mode_t mask = CreationMask();
        if (mask == mode_t(~0))
            mask = 022;
        return (S_ISDIR(source) ? 0777 : 0666) & ~mask;
    }
    return (o.everyMode ? o.everyMode : source) & 01777;
}

// ---- the walk of a copy

struct CopyFrame {
    Fd src, dst;
    FileId srcId, dstId;
    std::vector<Entry> entries;
    size_t next = 0;
    mode_t mode = 0;     // the copy of this folder gets it when its entries are done,
    bool chmod = false;  // unless it was made with it
    bool own = false;    // nobody but this account may change the source folder (OnlyOurs)
    std::string path;    // the source folder's path below the copy's root (ReachedInside)
};

struct CopyWalk {
    const CopyOptions& o;
    int root;  // the folder that holds the top entry
    std::vector<CopyFrame> frames;
    std::set<FileId> made;     // the copy's own folders, which it never enters
    int leftOut = 0;           // links left out
    std::vector<Fd> unsynced;  // files and folders written, to be made durable (Later)
};

// A copy that must be on the disk makes its files and folders durable a batch at a time: the
// writeback of the whole batch starts first, then its fsyncs run on a few threads at once, so
// that a journaling file system commits once for the fsyncs that wait together and the disk
// flushes its cache once for them, instead of once for each.
constexpr size_t kSyncBatch = 256;
constexpr size_t kSyncThreads = 8;

int SyncAll(CopyWalk& w) {
    const size_t count = w.unsynced.size();
#ifdef __linux__
    for (const Fd& fd : w.unsynced) ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    std::vector<int> errors(count, 0);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            if (::fsync(w.unsynced[i].get()) != 0)
                errors[i] = errno;
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t t = 1; t < std::min(kSyncThreads, count); ++t) helpers.emplace_back(work);
        work();
    }
    int first = 0;
    for (size_t i = 0; i < count; ++i) {
        Fd& fd = w.unsynced[i];
        if (!errors[i])
            if (const Seams& seams = TestSeams(); seams.synced)
                seams.synced(fd.get());
        const int closed = CloseChecked(fd);
        if (!first)
            first = errors[i] ? errors[i] : closed;
    }
    w.unsynced.clear();
    return first;
}

int Later(CopyWalk& w, Fd fd) {
    w.unsynced.push_back(std::move(fd));
    return w.unsynced.size() >= kSyncBatch ? SyncAll(w) : 0;
}

// Copies the data of the open regular file `in` to the new file `name` in the open folder
// `dst`, which nobody else can enter (a copy's own folder): the file is made with its mode at
// once, which takes no change afterwards where the creation mask leaves that mode as it is.
int CopyFileData(CopyWalk& w, int in, const struct stat& st, int dst, dev_t dstDev,
                 const std::string& name) {
    const mode_t mode = ModeFor(w.o, st.st_mode);
    Fd out(::openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode | S_IWUSR));
    if (!out)
        return errno;
    int err = FillFile(in, st, out.get(), {st.st_dev, dstDev});
    if (!err && ((mode | S_IWUSR) & ~CreationMask()) != mode && ::fchmod(out.get(), mode) != 0)
        err = errno;
    if (!err && w.o.sync)
        return Later(w, std::move(out));
    const int closed = CloseChecked(out);
    return err ? err : closed;
}

// Makes the copy of the open source folder `s` (of status `st`) as `name` in the current
// folder's copy and hands it back in `sub` for its entries to be copied. The copy's own folders
// lie inside its private temporary: each is made with its mode where the creation mask keeps
// it, open to its owner until it is filled.
int EnterFolder(CopyWalk& w, Fd s, const struct stat& st, const std::string& name,
                std::optional<CopyFrame>& sub) {
    const CopyFrame& f = w.frames.back();
    const mode_t mode = ModeFor(w.o, st.st_mode);
    if (::mkdirat(f.dst.get(), name.c_str(), mode | S_IRWXU) != 0)
        return errno == ENOENT ? EIO : errno;
    CopyFrame next;
    struct stat dst {};
    if (const int err = OpenFolder(f.dst.get(), name.c_str(), false, next.dst))
        return err == ENOENT ? EIO : err;
    if (::fstat(next.dst.get(), &dst) != 0)
        return errno;
    w.made.insert(IdOf(dst));
    next.src = std::move(s);
    next.srcId = IdOf(st);
    next.dstId = IdOf(dst);
    next.mode = mode;
    next.chmod = (dst.st_mode & 07777) != mode;
    next.own = OnlyOurs(st);
    if (w.o.links == CopyLinks::ReachedInside)
        next.path = f.path + "/" + name;
    if (const int err = WalkEntries(next.src.get(), next.entries))
        return err == ENOENT ? EIO : err;
    sub = std::move(next);
    return 0;
}

// Copies the link `name` of the current folder as the options say (see CopyLinks).
int CopyLinkEntry(CopyWalk& w, const std::string& name, std::optional<CopyFrame>& sub) {
    const CopyFrame& f = w.frames.back();
    const char* n = name.c_str();
    switch (w.o.links) {
        case CopyLinks::AsLinks:
            return CopyLinkAsLink(f.src.get(), n, f.dst.get(), n);
        case CopyLinks::ReachedInside: {
            Fd in;
            struct stat st {};
            int err = OpenBeneath(w.root, f.path + "/" + name, in);
            if (!err && ::fstat(in.get(), &st) != 0)
                err = errno;
            if (!err && !S_ISREG(st.st_mode))
                err = EISDIR;
            if (!err)
                return CopyFileData(w, in.get(), st, f.dst.get(), f.dstId.first, name);
            if (!ReachesNothing(err))
                return err;
            ++w.leftOut;
            return 0;
        }
        case CopyLinks::FollowOwn:
            break;
    }
    struct stat st {};
    if (!f.own) {
        ++w.leftOut;  // another account may have put it there
        return 0;
    }
    if (::fstatat(f.src.get(), n, &st, 0) != 0) {
        if (errno == ENOENT)  // its target is gone: the link as it is
            return CopyLinkAsLink(f.src.get(), n, f.dst.get(), n);
        if (!ReachesNothing(errno))
            return errno;
        ++w.leftOut;
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        Fd in;
        if (const int err = OpenRegular(f.src.get(), n, true, in, st))
            return err;
        return CopyFileData(w, in.get(), st, f.dst.get(), f.dstId.first, name);
    }
    if (S_ISFIFO(st.st_mode))
        return ::mkfifoat(f.dst.get(), n, ModeFor(w.o, st.st_mode)) == 0 ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) {
        ++w.leftOut;  // a socket or a device: nothing a copy could hold
        return 0;
    }
    Fd s;
    if (const int err = OpenFolder(f.src.get(), n, true, s))
        return err;
    if (::fstat(s.get(), &st) != 0)
        return errno;
    // A link back into a folder the copy is in (its own source, or its copy) would never end.
    const bool loop = w.made.count(IdOf(st)) != 0 ||
                      std::any_of(w.frames.begin(), w.frames.end(),
                                  [&](const CopyFrame& up) { return up.srcId == IdOf(st); });
    if (loop) {
        ++w.leftOut;
        return 0;
    }
    return EnterFolder(w, std::move(s), st, name, sub);
}

// Copies the entry `name` of the current folder, of the given type, into its copy. A folder is
// made and handed back in `sub` for its entries to be copied.
int CopyEntry(CopyWalk& w, const std::string& name, unsigned char type,
              std::optional<CopyFrame>& sub) {
    const CopyFrame& f = w.frames.back();
    const int from = f.src.get();
    const char* n = name.c_str();
    switch (type) {
        case DT_DIR: {
            // A move removes its source afterwards: every folder of it must allow that.
            if (w.o.removable &&
                ::faccessat(from, n, W_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            Fd s;
            if (const int err = OpenFolder(from, n, false, s))
                return err;
            struct stat st {};
            if (::fstat(s.get(), &st) != 0)
                return errno;
            if (w.made.count(IdOf(st)))
                return 0;  // a folder of this very copy
            return EnterFolder(w, std::move(s), st, name, sub);
        }
        case DT_REG: {
            Fd in;
            struct stat st {};
            if (const int err = OpenRegular(from, n, false, in, st))
                return err;
            return CopyFileData(w, in.get(), st, f.dst.get(), f.dstId.first, name);
        }
        case DT_LNK:
            return CopyLinkEntry(w, name, sub);
        case DT_FIFO: {
            struct stat st {};
            if (::fstatat(from, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            if (!S_ISFIFO(st.st_mode))
                return EINVAL;
            return ::mkfifoat(f.dst.get(), n, ModeFor(w.o, st.st_mode)) == 0 ? 0 : errno;
        }
        case DT_UNKNOWN:
            return ENOENT;
        default:
            return EOPNOTSUPP;  // a socket or a device: nothing a copy could hold
    }
}

// Copies the entries of the open folder `src` (at `path` below the copy's root) into the open,
// empty folder `dst` with everything below them, depth first, through open folders only.
// Returns 0 or the failure that stopped the copy.
int CopyContents(CopyWalk& w, Fd src, Fd dst, const std::string& path) {
    std::vector<CopyFrame>& frames = w.frames;
    struct stat srcSt {
    }, dstSt{};
    if (::fstat(src.get(), &srcSt) != 0 || ::fstat(dst.get(), &dstSt) != 0)
        return errno;
    CopyFrame top;
    top.src = std::move(src);
    top.dst = std::move(dst);
    top.srcId = IdOf(srcSt);
    top.dstId = IdOf(dstSt);
    top.own = OnlyOurs(srcSt);
    top.path = path;
    frames.push_back(std::move(top));
    if (const int err = WalkEntries(frames.back().src.get(), frames.back().entries))
        return err;
    while (!frames.empty()) {
        CopyFrame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() > 1) {
                if (f.chmod && ::fchmod(f.dst.get(), f.mode) != 0)
                    return errno;
                CopyFrame& up = frames[frames.size() - 2];
                if (!up.src) {
                    if (const int err = OpenAgain(up.src, up.srcId, f.src.get()))
                        return err;
                    if (const int err = OpenAgain(up.dst, up.dstId, f.dst.get()))
                        return err;
                }
                if (w.o.sync)
                    if (const int err = Later(w, std::move(f.dst)))
                        return err;
            }
            frames.pop_back();
            continue;
        }
        const Entry& e = f.entries[f.next++];
        const int from = f.src.get();
        // An entry is taken as what it is when it is copied: one replaced since the folder
        // was listed is copied as its new self, one that is gone is passed over.
        unsigned char type = e.type;
        for (int attempt = 0;; ++attempt) {
            if (w.o.leaveOut && w.o.leaveOut(e.name, type == DT_DIR))
                break;
            std::optional<CopyFrame> sub;
            const Seams& seams = TestSeams();
            int err = seams.copying ? seams.copying(e.name) : 0;
            if (!err)
                err = CopyEntry(w, e.name, type, sub);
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
    return 0;
}

// Copies a file to the free name `to` in `toDir`: an unnamed file that takes its name once
// complete (a killed copy leaves nothing), or, where the file system has none, a locked
// temporary renamed into place.
int CopyTopFile(const CopyWalk& w, int in, const struct stat& st, int toDir, const std::string& to,
                FileId* madeId) {
    const CopyOptions& o = w.o;
    const mode_t mode = ModeFor(o, st.st_mode);
    struct stat ost {};
#ifdef O_TMPFILE
    // Nobody can reach a file without a name: it is made with its mode at once.
    Fd unnamed(::openat(toDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode | S_IWUSR));
    if (unnamed) {
        int err = ::fstat(unnamed.get(), &ost) == 0 ? 0 : errno;
        if (!err)
            err = FillFile(in, st, unnamed.get(), {st.st_dev, ost.st_dev});
        if (!err && (ost.st_mode & 07777) != mode && ::fchmod(unnamed.get(), mode) != 0)
            err = errno;
        if (!err && o.sync)
            err = Sync(unnamed.get());
        if (err)
            return err;
        err = LinkUnnamed(unnamed.get(), toDir, to);
        if (!err) {
            err = CloseChecked(unnamed);
            if (!err && o.sync)
                err = Sync(toDir);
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
    int err = ::fstat(out.get(), &ost) == 0 ? 0 : errno;
    if (!err)
        err = FillFile(in, st, out.get(), {st.st_dev, ost.st_dev});
    if (!err && o.sync)
        err = Sync(out.get());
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
        err = Sync(toDir);
    if (madeId)
        *madeId = IdOf(ost);
    return err;
}

// Copies a folder to the free name `to` in `toDir`: built in a locked temporary beside it and
// renamed into place once complete; the temporary stays 0700 until then. In a private
// temporary of this process's own it is built under its name at once.
int CopyTopFolder(CopyWalk& w, Fd src, const struct stat& st, int toDir, const std::string& to,
                  const std::string& path, FileId* madeId) {
    const CopyOptions& o = w.o;
    std::string temp = to;
    Fd dst;
    if (o.intoPrivateTemporary) {
        if (::mkdirat(toDir, to.c_str(), S_IRWXU) != 0)
            return errno;
        if (const int err = OpenFolder(toDir, to.c_str(), false, dst))
            return err;
    } else if (const int err = MakeTemporaryFolder(toDir, temp, dst)) {
        return err;
    }
    struct stat dstSt {};
    if (::fstat(dst.get(), &dstSt) != 0)
        return errno;
    const FileId id = IdOf(dstSt);
    w.made.insert(id);
    Fd walk(::fcntl(dst.get(), F_DUPFD_CLOEXEC, 0));
    int err = walk ? CopyContents(w, std::move(src), std::move(walk), path) : errno;
    if (!err && o.sync)
        err = SyncAll(w);
    if (!err && o.sync)
        err = Sync(dst.get());
    if (!err && temp != to) {
        err = RenameNoReplace(toDir, temp, toDir, to);
        // What took the name must be this copy: another account may have put something else
        // in place of the temporary meanwhile. That goes back where it was.
        if (!err && !Same(toDir, to, id)) {
            RenameNoReplace(toDir, to, toDir, temp);
            err = ESTALE;
        }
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
    const mode_t mode = ModeFor(o, st.st_mode);
    if ((dstSt.st_mode & 07777) != mode && ::fchmod(dst.get(), mode) != 0)
        err = errno;
    if (!err && o.sync)
        err = Sync(toDir);
    return err;
}

// Copies the entry `from` of `fromDir` (see Copy).
int CopyTop(CopyWalk& w, int fromDir, const std::string& from, int toDir, const std::string& to,
            FileId* made) {
    const CopyOptions& o = w.o;
    const char* n = from.c_str();
    struct stat st {};
    if (const int err = StatAt(fromDir, n, false, st))
        return err;
    // A move removes its source afterwards: the folder that holds it must allow that.
    if (o.removable && ::faccessat(fromDir, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    bool follow = false;
    if (S_ISLNK(st.st_mode)) {
        if (o.links == CopyLinks::ReachedInside) {
            Fd in;
            int err = OpenBeneath(fromDir, from, in);
            if (!err && ::fstat(in.get(), &st) != 0)
                err = errno;
            if (!err && !S_ISREG(st.st_mode))
                err = EISDIR;
            if (!err)
                return CopyTopFile(w, in.get(), st, toDir, to, made);
            if (!ReachesNothing(err))
                return err;
            ++w.leftOut;
            return 0;
        }
        if (o.followTop && o.links == CopyLinks::FollowOwn) {
            struct stat holder {};
            if (::fstat(fromDir, &holder) != 0)
                return errno;
            if (!OnlyOurs(holder)) {
                ++w.leftOut;  // another account may have put it there
                return 0;
            }
        }
        follow = o.followTop;
        if (!follow) {
            if (const int err = CopyLinkAsLink(fromDir, n, toDir, to.c_str()))
                return err;
            if (made && ::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                *made = IdOf(st);
            return o.sync ? Sync(toDir) : 0;
        }
        if (const int err = StatAt(fromDir, n, true, st))
            return err;
    }
    if (S_ISDIR(st.st_mode)) {
        if (o.removable && ::faccessat(fromDir, n, W_OK | X_OK, AT_EACCESS) != 0)
            return errno;
        Fd src;
        if (const int err = OpenFolder(fromDir, n, follow, src))
            return err;
        if (::fstat(src.get(), &st) != 0)
            return errno;
        struct stat existing {};
        if (::fstatat(toDir, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;  // known to be refused before a whole tree is copied
        return CopyTopFolder(w, std::move(src), st, toDir, to, from, made);
    }
    if (S_ISREG(st.st_mode)) {
        Fd in;
        if (const int err = OpenRegular(fromDir, n, follow, in, st))
            return err;
        return CopyTopFile(w, in.get(), st, toDir, to, made);
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(toDir, to.c_str(), ModeFor(o, st.st_mode)) != 0)
            return errno;
        if (made && ::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            *made = IdOf(st);
        return o.sync ? Sync(toDir) : 0;
    }
    return EOPNOTSUPP;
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
    static std::mt19937_64 random;
    static pid_t seededIn = 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t bits;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Seeded anew in a forked process, which would otherwise draw its parent's names.
        if (seededIn != ::getpid()) {
            seededIn = ::getpid();
            random.seed(std::random_device{}());
        }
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

void RecordTemporary(int dir, const std::string& name, int fd) {
    struct stat holder {};
    if (::fstat(dir, &holder) == 0)
        WriteRecord(dir, fd, RecordName(IdOf(holder), name), 0);
}

void ForgetTemporary(int dir, const std::string& name) {
    struct stat holder {};
    Fd folder;
    if (::fstat(dir, &holder) == 0 && OpenRecordFolder(folder) == 0)
        ::unlinkat(folder.get(), RecordName(IdOf(holder), name).c_str(), 0);
}

void RecordOwedMode(int dir, int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    char name[64];
    std::snprintf(name, sizeof name, "%s%llx.%llx", kOwedModePrefix,
                  (unsigned long long)IdOf(st).first, (unsigned long long)IdOf(st).second);
    WriteRecord(dir, fd, name, mode);
}

void GiveOwedModes(int dir) {
    Fd records;
    struct stat holder {};
    std::vector<Entry> recorded, entries;
    if (::fstat(dir, &holder) != 0 || OpenRecordFolder(records) != 0 ||
        ListAt(records.get(), recorded) != 0)
        return;
    bool listed = false;
    for (const Entry& record : recorded) {
        RecordedTemporary r;
        mode_t mode = 0;
        if (!record.name.starts_with(kOwedModePrefix) ||
            !ReadRecordAt(records.get(), record.name, r, mode) || r.holder != IdOf(holder) ||
            mode == 0)
            continue;
        if (!listed && ListAt(dir, entries) != 0)
            return;
        listed = true;
        // Wherever that very item stands in the folder now; gone, it owes nothing.
        bool settled = true;
        for (const Entry& entry : entries) {
            struct stat st {};
            if (::fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                IdOf(st) != r.item)
                continue;
            const Fd item(::openat(dir, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            long long seconds = 0;
            long nanoseconds = -1;
            if (!item || ::fstat(item.get(), &st) != 0 || IdOf(st) != r.item)
                break;
            BirthOf(item.get(), seconds, nanoseconds);
            if (seconds == r.birthSeconds && nanoseconds == r.birthNanoseconds)
                settled = ChangeModeOf(item.get(), mode) == 0;
            break;
        }
        if (settled)
            ::unlinkat(records.get(), record.name.c_str(), 0);
    }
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
        RemoveIfLeftBehind(dir, e.name);
        return true;
    });
    if (byName)
        SortByName(entries);
    return entries;
}

int Copy(int fromDir, const std::string& from, int toDir, const std::string& to,
         const CopyOptions& o, FileId* made, int* linksLeftOut) {
    // What a memory file system holds is gone after a crash anyway: a copy onto one has nothing
    // to make durable.
    CopyOptions options = o;
#ifdef __linux__
    struct statfs volume {};
    if (options.sync && ::fstatfs(toDir, &volume) == 0 &&
        (volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC))
        options.sync = false;
#endif
    CopyWalk walk{options, fromDir, {}, {}, 0, {}};
    const int err = CopyTop(walk, fromDir, from, toDir, to, made);
    if (linksLeftOut)
        *linksLeftOut = err ? 0 : walk.leftOut;
    return err;
}

Seams& TestSeams() {
    static Seams seams;
    return seams;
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

namespace {
// A temporary that leaves its name is no longer one: its record goes (see RecordTemporary).
int Renamed(int err, int fromDir, const std::string& from, int otherDir = -1,
            const std::string& other = {}) {
    if (err == 0) {
        if (IsTemporaryName(from))
            ForgetTemporary(fromDir, from);
        if (IsTemporaryName(other))
            ForgetTemporary(otherDir, other);
    }
    return err;
}
}  // namespace

int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (const Seams& seams = TestSeams(); seams.renaming)
        seams.renaming(fromDir, from, toDir, to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return Renamed(0, fromDir, from);
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without an exclusive rename: look first.
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return Renamed(::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno, fromDir,
                   from);
}

int Exchange(int dir1, const std::string& name1, int dir2, const std::string& name2) {
#ifdef RENAME_EXCHANGE
    return Renamed(
        ::renameat2(dir1, name1.c_str(), dir2, name2.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno,
        dir1, name1, dir2, name2);
#else
    return EINVAL;
#endif
}

int MakeFolder(int dir, const std::string& name, mode_t mode, Fd& out) {
    if (::mkdirat(dir, name.c_str(), mode) != 0)
        return errno;
    if (const int err = OpenFolder(dir, name.c_str(), false, out))
        return err;  // what stands at the name now is not known to be the folder made
    // What is open must be the folder just made, not one put in its place meanwhile.
    struct stat st {};
    std::vector<Entry> entries;
    int err = ::fstat(out.get(), &st) == 0 ? 0 : errno;
    if (!err && st.st_uid != ::geteuid())
        err = EEXIST;
    if (!err && (err = ListAt(out.get(), entries)) != 0) {
        // This account's new folder that cannot be used goes, while its name still holds it
        // (and only while empty).
        if (Same(dir, name, IdOf(st)))
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    } else if (!err && !entries.empty()) {
        err = EEXIST;
    }
    if (err)
        out = Fd();
    return err;
}

int FinishLeftBehind(int dir, const std::string& name, mode_t mode) {
    Fd fd;
    if (const int err = OpenFolder(dir, name.c_str(), false, fd))
        return err;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != S_IRWXU)
        return EPERM;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return EBUSY;
    int error = 0;
    ReadFolder(fd.get(), error, false);  // removes the temporaries its maker recorded
    return error ? error : ChangeModeOf(fd.get(), mode);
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
        RecordTemporary(dir, name, out.get());
        return 0;
    }
    return EEXIST;
}

int ChangeMode(int dir, const std::string& name, mode_t mode) {
    // Through a descriptor of that very item, opened without following a link: whatever
    // stands at the name by the time of the change is not touched.
    const Fd item(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!item)
        return errno;
    return ChangeModeOf(item.get(), mode);
}

int ChangeModeOf(int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return EOPNOTSUPP;
    if ((st.st_mode & 07777) == mode)
        return 0;
    // Only this account's own items; a file only under its one name (another name of it
    // could be a private file of the user's, linked into shared ground by someone else).
    if (st.st_uid != ::geteuid() || (!S_ISDIR(st.st_mode) && st.st_nlink != 1))
        return EPERM;
    if (::fchmod(fd, mode) == 0)
        return 0;
    return errno == EBADF ? ChangeModeOfPath(fd, mode) : errno;  // EBADF: an O_PATH descriptor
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

}  // namespace FileOps
