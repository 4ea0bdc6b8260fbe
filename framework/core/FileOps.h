#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file operations under FolderItem and the host's Trash. Internal to the core layer.
//
// Everything works relative to folders that are already open (a descriptor and a name in it),
// never by resolving a path from the top: the library is writeable by every account, and any
// of them may replace an entry in it by a link between two calls of ours. So a folder is
// opened once (O_NOFOLLOW) and everything below it is reached through that descriptor; nothing
// is read, written, removed or given a mode through a link, and no walk follows one. Every
// function reports failure by its errno value (0 for success).
namespace FileOps {

// An open file descriptor, closed when dropped.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// An item's device and inode.
using FileId = std::pair<std::uint64_t, std::uint64_t>;
inline FileId IdOf(const struct stat& st) {
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// Temporaries: a copy is built under a short hidden name of this layer's own (".hv-partial-"
// and 12 hex digits, whatever the final name; ".hv-new-" and 16 hex digits is the name of an
// earlier version's new profile folders) and takes its final name only when it is complete.
// While it is built, its maker holds a lock on it. A temporary is never listed, copied or
// archived; one that its maker left behind (owned by this account, lock free, unchanged for a
// few seconds) is removed when the folder holding it is listed.
std::string NewTemporaryName();
bool IsTemporaryName(std::string_view name);

// One entry of a folder: its own name and its type as the folder lists it (DT_* values;
// DT_UNKNOWN is resolved without following a link).
struct Entry {
    std::string name;
    unsigned char type;
};

// Opens a folder: `name` in the open folder `dir` (AT_FDCWD with an absolute path opens a
// folder from the top, which only the user's own settings name). Without `follow` a link is
// refused (ELOOP, or ENOTDIR).
int OpenFolder(int dir, const char* name, bool follow, Fd& out);
int StatAt(int dir, const char* name, bool follow, struct stat& st);
// Opens the folder that the link `name` in `dir` leads to, when the link is this account's own
// and leads to a real folder of this account's; ELOOP or EACCES otherwise. The link is opened
// as itself and read through that descriptor, so the text read is that of the very link whose
// owner was checked (another account cannot change a link of ours, only put another in its
// place); its last step is taken without following a link; the folder reached must be what the
// link resolves to, and the link must still stand under its name after the opening (ESTALE).
int OpenThroughOwnLink(int dir, const std::string& name, Fd& out);

// The entries of an open folder in one pass, sorted by name (bytewise) unless `byName` is
// false (then in the folder's own order), temporaries left out; this account's abandoned
// temporaries are removed on the way.
std::vector<Entry> ReadFolder(int dir, int& error, bool byName = true);

// How a copy treats what it meets.
struct CopyOptions {
    bool followTop = false;  // a top entry that is a link is followed (the user's own folders)
    // Every link below the top whose target leads out of the folder that holds the top entry
    // (an absolute target, or a relative one that climbs above that folder) is left out; the
    // copy goes on and reports ELOOP at its end. Otherwise links are copied as links.
    bool leaveOutLinksLeadingOut = false;
    bool sync = false;     // the copy is on the disk before it takes its name
    mode_t everyMode = 0;  // non-zero: every file and folder the copy makes gets this mode
    // Entries below the top that the copy leaves out (name, is a folder).
    std::function<bool(const std::string& name, bool folder)> leaveOut;
};

// Copies the entry `from` of the open folder `fromDir` (a file, a link as a link, a FIFO, or a
// folder with everything in it) to the name `to` in the open folder `toDir`, which must be free:
// the copy takes its name only once it is complete and never replaces anything (EEXIST). File
// copies keep their holes. Any depth is copied or the copy fails; an entry that vanishes while
// the copy runs is passed over. On failure nothing is left at `to` or beside it. `made`
// receives the new item's identity.
int Copy(int fromDir, const std::string& from, int toDir, const std::string& to,
         const CopyOptions& options, FileId* made = nullptr);

// Removes `name` in `dir` with everything in it, following no link. With `ownTemporary` the
// folders are first made writeable for their owner (a temporary of this process's own).
int RemoveTree(int dir, const std::string& name, bool ownTemporary = false);
// Removes everything inside the open folder `dir`.
int RemoveContents(int dir, bool ownTemporary = false);

// 0 when `name` in `dir`, with everything in it, could be removed: `dir` and every folder
// inside the item (links are not followed) can be written to; otherwise the reason.
int RemovalBlocker(int dir, const std::string& name);

// Renames without ever replacing an existing item (EEXIST).
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to);
// Swaps two entries in one step, where the file system allows it (otherwise EINVAL).
int Exchange(int dir1, const std::string& name1, int dir2, const std::string& name2);

// Makes a new folder `name` in `dir` (mode 0700 until the caller gives it another) and opens
// it; EEXIST when the name is taken. The folder opened is checked to be the new one: this
// account's, empty.
int MakeFolder(int dir, const std::string& name, mode_t mode, Fd& out);
// Makes a new temporary folder (0700, locked while `out` is open) in `dir`; sets `name`.
int MakeTemporaryFolder(int dir, std::string& name, Fd& out);

// Items this program made (created, copied or moved into place) are remembered by identity;
// a mode is only ever changed on them.
void RememberMade(const FileId& id);
bool WasMade(const FileId& id);
// Gives `name` in `dir` the mode, when it is an item this program made and not a link
// (EOPNOTSUPP for a link; EPERM for an item made by someone else whose mode differs).
int ChangeMode(int dir, const std::string& name, mode_t mode);
// The same through the item's own open descriptor.
int ChangeModeOf(int fd, mode_t mode);

// Gives the open file `fd`, made without a name (O_TMPFILE), the free name `name` in `dir`
// (EEXIST when it is taken).
int LinkUnnamed(int fd, int dir, const std::string& name);

// The process's file mode creation mask, read once (the kernel tells it: changing the mask to
// read it would race with another thread's files); ~0 when it cannot be told.
mode_t CreationMask();

// True while the open item `fd` lies on a file system that is still mounted where this
// process sees it: a volume detached meanwhile (a lazy unmount) still serves open descriptors,
// but nothing written there can be found again. True when the system cannot tell.
bool StillMounted(int fd);

// Makes a folder's entries durable.
int SyncFolder(int dir);

// Writes a zip archive of the folder `name` in `dir` (that folder as the archive's top entry,
// everything in it below; links stored as links, except the top folder's links that
// OpenThroughOwnLink opens, which are stored as the folders they lead to; names as their bytes,
// temporaries left out)
// to the open file `out`. Entries that vanish meanwhile are passed over; anything that cannot
// be archived (a socket, a device, an unreadable file) fails the archive. `message` receives
// what went wrong.
int WriteZip(int dir, const std::string& name, int out, std::string& message);

// True when a link's target, found in a folder `depth` levels below a top folder, stays inside
// that top folder (a relative target that never climbs above it).
bool LinkStaysInside(std::string_view target, int depth);

}  // namespace FileOps
