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
// archived. While it stands under its temporary name it is recorded in a private record of
// this account's own (RecordTemporary: its device, inode and birth time, and its folder's);
// one that its maker left behind is removed when the folder holding it is listed, and only
// when it matches its record exactly and its lock is free. Nothing else is ever removed for
// its name, owner or age.
std::string NewTemporaryName();
bool IsTemporaryName(std::string_view name);
// Records the temporary `name` of the open folder `dir`, open as `fd`, as this account's own.
void RecordTemporary(int dir, const std::string& name, int fd);
// Drops the record of the temporary `name` of `dir`: it took another name or is gone. A rename by
// RenameNoReplace or Exchange drops it by itself.
void ForgetTemporary(int dir, const std::string& name);
// A mode owed: the mode change that completes an item of this account's failed. Records the item
// open as `fd` in the folder `dir` beside the temporaries (its device, inode and birth time, and
// its folder's) with `mode`. GiveOwedModes gives each item recorded in `dir` its mode, wherever
// that very item stands in `dir` by then, and drops the record once given or once the item is
// gone; nothing else is touched.
void RecordOwedMode(int dir, int fd, mode_t mode);
void GiveOwedModes(int dir);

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
// false (then in the folder's own order), temporaries left out; this account's temporaries that
// their makers left behind are removed on the way (see Temporaries above).
std::vector<Entry> ReadFolder(int dir, int& error, bool byName = true);

// What a copy does with a link below its top (and with a top entry that is a link, when
// `followTop` asks for it to be followed).
enum class CopyLinks {
    AsLinks,  // copied as the links they are
    // Out of shared ground: a link is resolved from the folder that holds the top entry, and
    // never out of it (openat2 RESOLVE_BENEATH); the regular file it reaches there is copied
    // in its place, and any other link (one that leads out, loops, leads to a folder or to
    // nothing) is left out.
    ReachedInside,
    // The user's own folders: a link is followed where the folder that holds it belongs to
    // this account and nobody else may write to it (what it reaches is copied in its place; a
    // link whose target is gone is copied as the link); any other link, and one that leads
    // back into a folder the copy is in, is left out.
    FollowOwn,
};

// How a copy treats what it meets. No copy carries set-user-ID or set-group-ID bits.
struct CopyOptions {
    bool followTop = false;  // a top entry that is a link is followed (see `links`)
    CopyLinks links = CopyLinks::AsLinks;
    // Every file gets 0666 and every folder 0777, less the creation mask: the modes of what
    // the user makes, for a copy into the user's own folders of what another account made.
    bool ordinaryModes = false;
    mode_t everyMode = 0;  // otherwise, non-zero: every file and folder the copy makes gets it
    // The copy is on the disk before it takes its name: each file, then each folder it made,
    // then the folder that receives it.
    bool sync = false;
    // The source must be removable once copied (a move): its folder and every folder in it
    // can be written to; otherwise the copy fails with the reason and leaves nothing.
    bool removable = false;
    // The destination folder is a private temporary of this process's own (nobody else can
    // enter it; it takes its own name once everything in it is complete): a folder copied
    // into it is built under its name at once, without a temporary of its own.
    bool intoPrivateTemporary = false;
    // Entries below the top that the copy leaves out (name, is a folder).
    std::function<bool(const std::string& name, bool folder)> leaveOut;
};

// Copies the entry `from` of the open folder `fromDir` (a file, a link, a FIFO, or a folder
// with everything in it) to the name `to` in the open folder `toDir`, which must be free: the
// copy takes its name only once it is complete and never replaces anything (EEXIST). File
// copies keep their holes. Any depth is copied or the copy fails; an entry that vanishes while
// the copy runs is passed over. On failure nothing is left at `to` or beside it. `made`
// receives the new item's identity, `linksLeftOut` the number of links the copy chose to leave
// out (see CopyLinks); a top entry left out makes nothing and returns 0.
int Copy(int fromDir, const std::string& from, int toDir, const std::string& to,
         const CopyOptions& options, FileId* made = nullptr, int* linksLeftOut = nullptr);

// Test seams: when set, `synced` is called with each descriptor a copy made durable (after its
// fsync), `renaming` before every rename of this layer, and `copying` before a copy copies an
// entry below its top (an answer other than 0 fails that entry with that error).
struct Seams {
    std::function<void(int fd)> synced;
    std::function<int(const std::string& name)> copying;
    std::function<void(int fromDir, const std::string& from, int toDir, const std::string& to)>
        renaming;
};
Seams& TestSeams();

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
// Completes the folder `name` in `dir` that a killed command left closed: a real folder of
// this account's, mode 0700, whose lock (shared, held by its maker) is free. The temporaries
// recorded inside go (see Temporaries above), nothing else in it is touched, and it gets
// `mode`. EPERM when it is no such folder, EBUSY when it is in use.
int FinishLeftBehind(int dir, const std::string& name, mode_t mode);
// Makes a new temporary folder (0700, locked while `out` is open, recorded) in `dir`; sets
// `name`.
int MakeTemporaryFolder(int dir, std::string& name, Fd& out);

// Gives `name` in `dir` the mode through a descriptor of that item opened without following a
// link, when it is this account's own and, for a file, has no other name (EOPNOTSUPP for a
// link; EPERM otherwise, unless it has that mode already).
int ChangeMode(int dir, const std::string& name, mode_t mode);
// The same through the item's own open descriptor (O_PATH or not).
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

}  // namespace FileOps
