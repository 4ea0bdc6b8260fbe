/*
 * Walks, builds, follows and removes folder trees through descriptors, one open folder at a time,
 * so depth is never limited by path length; it also reads file data and zip entry lists for tests.
 * Folders are opened with kFolder, so links are never followed, and a folder replaced by a link
 * fails to open. WalkTree and RemoveTreeAnyDepth go down with openat and come back up with Up
 * through "..", keeping a stack of names instead of a path. ReadFileData and ZipEntryNames build
 * on ReadRange's looping pread, and ZipContents leaves extraction to the unzip program.
 */
#include "Trees.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Opens only folders, fails on a link as the last component instead of following it, and keeps the
// descriptor out of spawned programs.
constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in an open folder ("." and ".." left out); the descriptor stays usable.
bool ListNames(int fd, std::vector<std::string>& names) {
    // fdopendir takes over the descriptor it gets and closedir closes it, so a duplicate is handed
    // over and the caller's fd stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    // The duplicate shares its read position with fd, so the listing is rewound first and starts
    // at the first name whatever fd has read before.
    for (const dirent* d; (d = ::readdir(dir)) != nullptr;) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    return true;
}

// Goes up from the open folder `fd` to its parent; closes `fd`.
int Up(int fd) {
    // On failure the result is -1; fd is closed in every case, so the caller must not use it
    // again.
    const int parent = ::openat(fd, "..", kFolder);
    ::close(fd);
    return parent;
}

// Reads `bytes` bytes at `at` as a little-endian number, last byte first: bytes 01 02 give 0x0201.
// The caller keeps at + bytes within data.
std::uint32_t Le(const std::string& data, size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(data[at + size_t(i)]);
    return value;
}

std::uint64_t Le64(const std::string& data, size_t at) {
    // The low four bytes come first, then the high four, shifted up by 32.
    return std::uint64_t(Le(data, at, 4)) | (std::uint64_t(Le(data, at + 4, 4)) << 32);
}

// Interrupted reads are retried; a result shorter than size means end of file or a read error.
std::string ReadRange(int fd, std::uint64_t offset, size_t size) {
    std::string data(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data.data() + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    data.resize(got);
    return data;
}

}  // namespace

bool WalkTree(const fs::path& top, const TreeVisitor& visit) {
    int fd = ::open(top.c_str(), kFolder);
    if (fd < 0)
        return false;
    // levels is a stack with one entry per folder entered, and fd is the open folder of
    // levels.back(); names are listed once on entry, so names added later are not visited.
    struct Level {
        std::vector<std::string> names;
        size_t next = 0;
        std::string prefix;
    };
    std::vector<Level> levels(1);
    bool whole = ListNames(fd, levels.back().names);
    while (!levels.empty()) {
        Level& level = levels.back();
        // A finished folder is left through ".."; once the top level is popped there is no climb,
        // and fd, then top's, is closed at the end.
        if (level.next == level.names.size()) {
            levels.pop_back();
            if (!levels.empty() && (fd = Up(fd)) < 0)
                return false;
            continue;
        }
        const std::string name = level.names[level.next++];
        struct stat st {};
        // Links are examined as themselves; a name removed since the listing is skipped without
        // making the result false.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        const std::string relative = level.prefix + name;
        // The visitor sees an entry before anything inside it, e.g. "a" and then "a/b" for
        // top/a/b.
        visit(relative, fd, name.c_str(), st);
        if (!S_ISDIR(st.st_mode))
            continue;
        // kFolder refuses links, so only real subfolders are entered; one that cannot be opened
        // shows only in the result.
        const int sub = ::openat(fd, name.c_str(), kFolder);
        if (sub < 0) {
            whole = false;
            continue;
        }
        ::close(fd);
        // The parent was closed before the child's level is pushed, so only one folder descriptor
        // is open however deep the walk goes.
        fd = sub;
        Level inner;
        inner.prefix = relative + "/";
        // ListNames comes first so that it runs even when whole is already false.
        whole = ListNames(fd, inner.names) && whole;
        levels.push_back(std::move(inner));
    }
    if (fd >= 0)
        ::close(fd);
    return whole;
}

bool MakeFolderChain(const fs::path& top, int depth, const std::string& name,
                     const std::string& fileName, const std::string& contents) {
    int fd = ::open(top.c_str(), kFolder);
    // Each step makes a folder and enters it, closing its parent. If a folder of that name already
    // exists, mkdirat fails and the chain ends with -1. With depth 0 the file goes straight into
    // top.
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        const int sub =
            ::mkdirat(fd, name.c_str(), 0777) == 0 ? ::openat(fd, name.c_str(), kFolder) : -1;
        ::close(fd);
        fd = sub;
    }
    if (fd < 0)
        return false;
    // O_EXCL makes an existing file, or a link in its place, a failure.
    const int file = ::openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return false;
    // There is a single write; a short write counts as failure.
    const bool written =
        ::write(file, contents.data(), contents.size()) == ssize_t(contents.size());
    ::close(file);
    return written;
}

ChainEnd FollowFolderChain(const fs::path& top, const std::string& name,
                           const std::string& fileName) {
    ChainEnd end;
    int fd = ::open(top.c_str(), kFolder);
    if (fd < 0)
        return end;
    // Each successful openat of name goes one level deeper: a chain of three folders leaves depth
    // 3 and fd on the third.
    for (int sub; (sub = ::openat(fd, name.c_str(), kFolder)) >= 0; ++end.depth) {
        ::close(fd);
        fd = sub;
    }
    // contents stays empty when the file is missing or is a link; a file that is not regular gives
    // an empty string, because ReadFileData reads only regular files.
    const int file = ::openat(fd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    if (file >= 0) {
        end.contents = ReadFileData(file);
        ::close(file);
    }
    return end;
}

bool RemoveTreeAnyDepth(const fs::path& item) {
    struct stat st {};
    // A missing item already counts as removed.
    if (::lstat(item.c_str(), &st) != 0)
        return errno == ENOENT;
    // A file or link is removed itself; what a link points to is never touched.
    if (!S_ISDIR(st.st_mode))
        return ::unlink(item.c_str()) == 0;
    int fd = ::open(item.c_str(), kFolder);
    if (fd < 0)
        return false;
    std::vector<std::string> path;  // the folders entered below item
    for (;;) {
        ::fchmod(fd, S_IRWXU);  // for a test that took the permission away
        std::vector<std::string> names;
        if (!ListNames(fd, names)) {
            ::close(fd);
            return false;
        }
        std::string folder;
        // Non-folders are removed up to the first subfolder, which is entered next; names after it
        // are handled when this folder is listed again on the way back.
        for (const std::string& name : names) {
            struct stat e {};
            if (::fstatat(fd, name.c_str(), &e, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(e.st_mode)) {
                folder = name;
                break;
            }
            ::unlinkat(fd, name.c_str(), 0);
        }
        if (!folder.empty()) {
            const int sub = ::openat(fd, folder.c_str(), kFolder);
            if (sub < 0) {
                ::close(fd);
                return false;
            }
            ::close(fd);
            fd = sub;
            // path records each folder entered, so after climbing back, the emptied folder can be
            // removed by its name.
            path.push_back(folder);
            continue;
        }
        // With no subfolder left and none entered below item, item itself is now empty.
        if (path.empty())
            break;
        if ((fd = Up(fd)) < 0)
            return false;
        // The folder just left is empty unless an unlinkat above failed; in that case removing it
        // fails, and so does the whole call.
        if (::unlinkat(fd, path.back().c_str(), AT_REMOVEDIR) != 0) {
            ::close(fd);
            return false;
        }
        path.pop_back();
    }
    ::close(fd);
    // fd, which is item's own folder, is closed before item is removed by its path.
    return ::rmdir(item.c_str()) == 0;
}

std::string ReadFileData(int fd, size_t limit) {
    std::string data;
    struct stat st {};
    // Anything but a regular file gives an empty string.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return data;
    off_t at = 0;
    // Only data regions are appended, back to back, and holes add no zero bytes. For example, a 10
    // MB file holding 4 kB at 8 MB gives those 4 kB: SEEK_DATA from 0 finds 8 MB, SEEK_HOLE ends
    // the region, and the next SEEK_DATA fails with ENXIO.
    while (at < st.st_size && data.size() < limit) {
        off_t start = ::lseek(fd, at, SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO)  // only a hole is left
                break;
            start = at;  // no holes known here: read on
        }
        off_t end = ::lseek(fd, start, SEEK_HOLE);
        // Without a known hole, the region runs to the size seen at the start.
        if (end < 0)
            end = st.st_size;
        // Each region is cut to what limit still allows, so data.size() never exceeds limit.
        const size_t size = std::min<size_t>(size_t(end - start), limit - data.size());
        const std::string region = ReadRange(fd, std::uint64_t(start), size);
        data += region;
        // A short read means end of file came early or a read failed, and it ends the reading.
        if (region.size() < size)
            break;
        at = start + off_t(size);
    }
    return data;
}

std::vector<std::string> ZipEntryNames(const fs::path& archive) {
    std::vector<std::string> names;
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        return names;
    // Fewer than the 22 bytes of an end record cannot be a zip archive.
    if (::fstat(fd, &st) != 0 || st.st_size < 22) {
        ::close(fd);
        return names;
    }
    // The end record lies in the last 64 kB (its comment is at most that long).
    const std::uint64_t size = std::uint64_t(st.st_size);
    // 65557 is the 22-byte fixed part of the end record plus a comment of at most 65535 bytes.
    const std::uint64_t tailStart = size > 65557 ? size - 65557 : 0;
    const std::string tail = ReadRange(fd, tailStart, size_t(size - tailStart));
    size_t end = std::string::npos;
    // Scans backward from the last offset where a 22-byte record fits, so the last end record
    // signature in the tail wins; a 100-byte tail starts at 78.
    for (size_t i = tail.size() - 22 + 1; i-- > 0;)
        if (Le(tail, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    if (end == std::string::npos) {
        ::close(fd);
        return names;
    }
    // Entry count, central directory size and directory offset are read from the end record at 10,
    // 12 and 16.
    std::uint64_t count = Le(tail, end + 10, 2);
    std::uint64_t directorySize = Le(tail, end + 12, 4);
    std::uint64_t directoryAt = Le(tail, end + 16, 4);
    // Zip64: the locator just before the end record names the zip64 end record.
    if (end >= 20 && Le(tail, end - 20, 4) == 0x07064b50) {
        // Bytes 8 to 15 of the locator give the zip64 end record's offset. Its 64-bit fields at
        // 32, 40 and 48 replace the three values only when all 56 bytes were read and they start
        // with that record's signature.
        const std::string record = ReadRange(fd, Le64(tail, end - 20 + 8), 56);
        if (record.size() == 56 && Le(record, 0, 4) == 0x06064b50) {
            count = Le64(record, 32);
            directorySize = Le64(record, 40);
            directoryAt = Le64(record, 48);
        }
    }
    // A short read gives a shorter directory, and the loop below then stops at its end.
    const std::string directory = ReadRange(fd, directoryAt, size_t(directorySize));
    ::close(fd);
    size_t at = 0;
    // Stops after count entries, at the end of the data, or at the first header without the entry
    // signature. The fixed 46 bytes of each header are followed by the name, extra field and
    // comment, whose lengths advance at.
    for (std::uint64_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
        if (Le(directory, at, 4) != 0x02014b50)
            break;
        const size_t nameLength = Le(directory, at + 28, 2);
        const size_t extra = Le(directory, at + 30, 2);
        const size_t comment = Le(directory, at + 32, 2);
        if (at + 46 + nameLength > directory.size())
            break;
        names.push_back(directory.substr(at + 46, nameLength));
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

std::string ZipContents(const fs::path& archive) {
    std::string output;
    int out[2];
    // Both pipe ends are close-on-exec; only the copy that adddup2 makes as the child's standard
    // output survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Standard error and input go to /dev/null, so unzip's messages stay out of the output and it
    // cannot wait for input.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = "unzip", quiet = "-p", path = archive.string();
    char* argv[] = {program.data(), quiet.data(), path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks unzip up through PATH in this process's environment.
    const bool started = ::posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (started) {
        char buffer[1 << 16];
        // The parent's write end was closed before this loop, so read returns 0 once unzip closes
        // its output.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            output.append(buffer, size_t(n));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    return output;
}

}  // namespace testsupport
