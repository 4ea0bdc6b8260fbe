#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The file operations under FolderItem, the text streams and the host's Trash. Internal to
// the core layer. Every function reports failure by its errno value (0 for success) and
// never follows a link unless it says so.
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

// Temporaries: a copy or a text file is built under a short hidden name of this layer's
// own (".hv-partial-" and 12 hex digits, whatever the final name) and takes its final name
// only when it is complete. While it is built, its maker holds a lock on it.
std::string NewTemporaryName();
bool IsTemporaryName(std::string_view name);

// One entry of a folder: its own name and its type as the folder lists it (DT_* values;
// DT_UNKNOWN is resolved with lstat).
struct Entry {
    std::string name;
    unsigned char type;
};

// The entries of a folder in one pass, sorted by name (bytewise). The layer's temporaries
// are left out; those whose maker is gone (no lock held, untouched for a few seconds) are
// removed on the way.
std::vector<Entry> ReadFolder(const std::filesystem::path& folder, int& error);

// Copies `from` to `to`, which must not exist: a file, a link (as a link), or a folder with
// everything in it (links inside are copied as links, never followed; the layer's
// temporaries are left out; no folder of the copy being made is entered). `followTop`
// follows `from` itself when it is a link. `to` appears only once the copy is complete and
// never replaces an existing item (EEXIST). With `sync`, the copy is on the disk (its file
// system synced) before it takes its name, and the name is on the disk when this returns.
// On failure nothing is left at `to` or beside it.
int CopyItem(const std::filesystem::path& from, const std::filesystem::path& to, bool followTop,
             bool sync);

// Removes an item with everything in it, following no link.
int RemoveTree(const std::filesystem::path& item);

// 0 when `item`, with everything inside it, could be removed: the folder that holds it and
// every folder inside it (links are not followed) can be written to; otherwise the reason.
int RemovalBlocker(const std::filesystem::path& item);

// Renames without ever replacing an existing item (EEXIST).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Changes the permission bits of an item that is not a link; a link is left as it is
// (EOPNOTSUPP), so that a mode never lands on whatever a link points to.
int ChangeModeNoFollow(const std::filesystem::path& item, mode_t mode);

// Makes a folder's entries durable (fsync of the folder).
int SyncFolder(const std::filesystem::path& folder);

}  // namespace FileOps
