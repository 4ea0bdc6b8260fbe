#include "ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
        for (int attempt = 0; attempt < 2; ++attempt) {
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
