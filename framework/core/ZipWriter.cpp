#include "ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FileOps.h"
#include "FileWalk.h"
#include "Text.h"

namespace FileOps {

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
    size_t pathLength;  // the length of the folder's path in the archive, with its "/"
    std::vector<Entry> entries;
    size_t next = 0;
};

// While an archive is written, the allocator keeps what it frees: the compressor's buffers of
// each entry are freed and taken again for the next, and giving their pages back to the system
// every time (in a thread's arena, an madvise that interrupts every other processor) and
// faulting them in again costs as much as compressing a small file. The defaults come back
// when the last archive ends.
class QuietAllocator {
public:
    QuietAllocator() {
        const std::lock_guard<std::mutex> lock(Mutex());
        if (Writers()++ == 0)
            Set(kKept);
    }
    ~QuietAllocator() {
        const std::lock_guard<std::mutex> lock(Mutex());
        if (--Writers() == 0)
            Set(kDefault);
    }
    QuietAllocator(const QuietAllocator&) = delete;
    QuietAllocator& operator=(const QuietAllocator&) = delete;

private:
    static constexpr int kKept = 32 << 20;  // the largest mapping threshold glibc takes
    static constexpr int kDefault = 128 << 10;
    static void Set([[maybe_unused]] int bytes) {
#ifdef __GLIBC__
        ::mallopt(M_TRIM_THRESHOLD, bytes);
        ::mallopt(M_MMAP_THRESHOLD, bytes);
#endif
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static int& Writers() {
        static int n = 0;
        return n;
    }
};

std::function<void(const std::string&)>& ListedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A path as the user is shown it: a long one keeps its top two levels and its last name.
std::string Shortened(const std::string& path) {
    constexpr size_t kLongest = 512;
    if (path.size() <= kLongest)
        return path;
    size_t top = path.find('/');
    top = top == std::string::npos ? path.size() : path.find('/', top + 1);
    const size_t last = path.rfind('/');
    std::string head = path.substr(0, std::min(top, kLongest / 2));
    std::string tail = last == std::string::npos ? std::string() : path.substr(last + 1);
    if (tail.size() > kLongest / 2)
        tail = tail.substr(tail.size() - kLongest / 2);
    return head + "/.../" + tail;
}

// Whether `data` would not compress: the last kSample bytes of it hold nearly 8 bits of
// information per byte, as compressed or encrypted data does (and text or tables never do).
// The sample is taken from the block's end, past the header a media file begins with; a block
// shorter than the sample is deflated.
bool Incompressible(const char* data, size_t size) {
    constexpr size_t kSample = 16 << 10;
    constexpr double kBitsPerByte = 7.9;
    if (size < kSample)
        return false;
    std::array<unsigned, 256> counts{};
    for (const char* p = data + size - kSample; p != data + size; ++p) ++counts[(unsigned char)*p];
    double sum = 0;  // sum of c log2 c; the entropy is log2 n - sum / n
    for (const unsigned c : counts)
        if (c)
            sum += c * std::log2(double(c));
    return std::log2(double(kSample)) - sum / kSample > kBitsPerByte;
}

// The walk's writer: the archive, the path of the entry at hand, what was left out.
class Writer {
public:
    Writer(archive* a, LeftOut& leftOut) : a_(a), leftOut_(leftOut) {}
    ~Writer() { archive_entry_free(entry_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::string path;  // the entry at hand, as the archive names it

    // Archives the folder `name` of `dir` and pushes it onto `frames` to be walked; the top
    // folder is archived whoever may read it.
    int Folder(int dir, const char* name, bool top, std::vector<ZipFrame>& frames,
               struct stat& st) {
        Fd fd;
        if (const int err = OpenFolder(dir, name, false, fd))
            return err;
        return OpenedFolder(std::move(fd), top, frames, st);
    }

    // The same for a folder already open.
    int OpenedFolder(Fd fd, bool top, std::vector<ZipFrame>& frames, struct stat& st) {
        if (::fstat(fd.get(), &st) != 0)
            return errno;
        if (!top && (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
            return Leave("not readable by every account");
        ZipFrame next{std::move(fd), IdOf(st), path.size() + 1, {}, 0};
        if (const int err = WalkEntries(next.fd.get(), next.entries))
            return err == ENOENT ? EIO : err;
        path += '/';
        if (ListedHook())
            ListedHook()(path);
        const int err = Header(AE_IFDIR, st);
        path.pop_back();
        if (err)
            return err;
        frames.push_back(std::move(next));
        return 0;
    }

    // Archives the entry `name` of the folder `dir` (whose path is the first `pathLength`
    // bytes of `path`), listed as of `type`; a folder is pushed onto `frames`. Among the top
    // folder's entries (`inTop`), a link of this account's own to a folder of this account's
    // (a folder the user keeps elsewhere and linked in) is archived as that folder.
    int Member(int dir, size_t pathLength, const std::string& name, unsigned char type, bool inTop,
               std::vector<ZipFrame>& frames) {
        path.resize(pathLength - 1);  // the folder's path; its "/" follows
        path += '/';
        path += name;
        if (path.size() + 1 > kMaxZipName)  // room for a folder's "/"
            return Leave("the name is too long for a zip archive");
        const char* n = name.c_str();
        int err = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            struct stat st {};
            if (attempt > 0 || (type != DT_DIR && type != DT_REG && type != DT_LNK)) {
                if (::fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return Unreadable(errno);
                type = (unsigned char)IFTODT(st.st_mode);
            }
            switch (type) {
                case DT_DIR:
                    err = Folder(dir, n, false, frames, st);
                    break;
                case DT_REG:
                    err = File(dir, n);
                    break;
                case DT_LNK: {
                    Fd linked;
                    if (inTop && OpenThroughOwnLink(dir, name, linked) == 0)
                        err = OpenedFolder(std::move(linked), false, frames, st);
                    else
                        err = Link(dir, n);
                    break;
                }
                case DT_FIFO:
                    return Leave("a FIFO");
                case DT_SOCK:
                    return Leave("a socket");
                case DT_CHR:
                case DT_BLK:
                    return Leave("a device");
                default:
                    return Leave("neither a file, a folder nor a link");
            }
            // Replaced since the folder was listed: taken again as what it is now.
            if (err != ELOOP && err != ENOTDIR && err != EINVAL)
                break;
        }
        return Unreadable(err);
    }

    int Leave(const std::string& why) {
        if (leftOut_.items.size() < kLeftOutShown)
            leftOut_.items.push_back(Shortened(path) + ": " + why);
        ++leftOut_.count;
        return 0;
    }

private:
    // What could not be read is left out; what is gone is passed over.
    int Unreadable(int err) {
        if (err == ENOENT)
            return 0;
        if (err == EACCES || err == EPERM)
            return Leave(std::strerror(err));
        return err;
    }

    int Header(mode_t type, const struct stat& st, const char* symlink = nullptr) {
        if (!entry_ && !(entry_ = archive_entry_new()))
            return ENOMEM;
        archive_entry_clear(entry_);
        archive_entry_copy_pathname(entry_, path.c_str());
        archive_entry_set_filetype(entry_, type);
        archive_entry_set_perm(entry_, st.st_mode & 0777);
        archive_entry_set_mtime(entry_, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        if (type == AE_IFREG)
            archive_entry_set_size(entry_, st.st_size);
        if (symlink)
            archive_entry_copy_symlink(entry_, symlink);
        marking_.Before(path);
        return archive_write_header(a_, entry_) < ARCHIVE_WARN ? EIO : 0;
    }

    // Writes the file: exactly the size it had when it was opened (a file that changes
    // meanwhile is cut or filled, so that the entry stays whole).
    int File(int dir, const char* name) {
        Fd fd;
        struct stat st {};
        if (const int err = OpenRegular(dir, name, false, fd, st))
            return err;
        if (!(st.st_mode & S_IROTH))
            return Leave("not readable by every account");
        const long long held = (long long)st.st_blocks * 512;
        if (st.st_size > kSparseFactor * held + kSparseSlack)
            return Leave("a sparse file, " + std::to_string(st.st_size) + " bytes long and " +
                         std::to_string(held) + " on the disk");
        static thread_local std::vector<char> buffer(1 << 18);
        // The block at `at` (zeros for what the file no longer holds); its length, or -errno.
        const auto read = [&](off_t at) -> ssize_t {
            const size_t want = size_t(std::min<off_t>(st.st_size - at, off_t(buffer.size())));
            ssize_t n;
            while ((n = ::pread(fd.get(), buffer.data(), want, at)) < 0 && errno == EINTR) {
            }
            if (n < 0)
                return -errno;
            if (n == 0 && want > 0) {  // shorter now: the rest as zeros
                std::fill(buffer.begin(), buffer.begin() + ptrdiff_t(want), 0);
                n = ssize_t(want);
            }
            return n;
        };
        ssize_t n = read(0);
        if (n < 0)
            return int(-n);
        // A file whose first block does not compress (media, images, archives) is stored:
        // deflating it would take most of the archive's time for nothing.
        const int method = Incompressible(buffer.data(), size_t(n))
                               ? archive_write_zip_set_compression_store(a_)
                               : archive_write_zip_set_compression_deflate(a_);
        if (method != ARCHIVE_OK)
            return EIO;
        if (const int err = Header(AE_IFREG, st))
            return err;
        for (off_t done = 0; n > 0;) {
            if (archive_write_data(a_, buffer.data(), size_t(n)) < 0)
                return EIO;
            done += n;
            if (done == st.st_size)
                break;
            if ((n = read(done)) < 0)
                return int(-n);
        }
        return 0;
    }

    int Link(int dir, const char* name) {
        std::string target;
        struct stat st {};
        if (const int err = ReadLink(dir, name, target))
            return err;
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        return Header(AE_IFLNK, st, target.c_str());
    }

    archive* a_;
    LeftOut& leftOut_;
    NameMarking marking_;
    archive_entry* entry_ = nullptr;
};

}  // namespace

void SetZipListedHookForTests(std::function<void(const std::string& path)> hook) {
    ListedHook() = std::move(hook);
}

int WriteZip(int dir, const std::string& name, int out, LeftOut& leftOut, mode_t& readers,
             std::string& message) {
    const QuietAllocator quiet;
    archive* a = archive_write_new();
    if (!a)
        return ENOMEM;
    struct Free {
        archive* a;
        ~Free() { archive_write_free(a); }
    } freeing{a};
    Writer w(a, leftOut);
    std::vector<ZipFrame> frames;
    std::string failedAt = name;
    int err = 0;
    // The archive goes out in blocks of kOutBlock, unpadded: the library's default block of
    // 10 KiB would take a write call for every 10 KiB of a large archive.
    constexpr int kOutBlock = 1 << 20;
    if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a, kOutBlock) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
        archive_write_open_fd(a, out) != ARCHIVE_OK)
        err = EIO;
    if (!err) {
        w.path = name;
        struct stat st {};
        err = name.size() + 1 > kMaxZipName ? ENAMETOOLONG
                                            : w.Folder(dir, name.c_str(), true, frames, st);
        readers = ((st.st_mode & (S_IRGRP | S_IXGRP)) == (S_IRGRP | S_IXGRP) ? S_IRGRP : 0) |
                  ((st.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH) ? S_IROTH : 0);
    }
    while (!err && !frames.empty()) {
        ZipFrame& f = frames.back();
        if (f.next == f.entries.size()) {
            if (frames.size() > 1 && !frames[frames.size() - 2].fd) {
                ZipFrame& up = frames[frames.size() - 2];
                if ((err = OpenAgain(up.fd, up.id, f.fd.get())))
                    failedAt = w.path.substr(0, up.pathLength);
            }
            frames.pop_back();
            continue;
        }
        Entry& e = f.entries[f.next++];
        const std::string entryName = std::move(e.name);
        err = w.Member(f.fd.get(), f.pathLength, entryName, e.type, frames.size() == 1,
                       frames);  // `f` may move
        if (err)
            failedAt = w.path;
        if (frames.size() > kOpenLevels)
            frames[frames.size() - 1 - kOpenLevels].fd = Fd();
    }
    if (!err && archive_write_close(a) != ARCHIVE_OK)
        err = EIO;
    if (err) {
        const char* why = archive_error_string(a);
        message = (err == EIO && why ? std::string(why) : std::string(std::strerror(err))) + ": " +
                  Shortened(failedAt);
    }
    return err;
}

}  // namespace FileOps
