#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileOps.h"

class TextInputStream;
class TextOutputStream;

class FolderEntries;

// A reference to a file or folder, which may name an item that does not exist yet.
//
// FolderItem has reference semantics: copies share one object, as the framework's
// objects do, so an error code recorded through one copy is seen through the others.
// A default-constructed FolderItem is empty (Nil); calling an operation on it raises
// NilObjectException.
//
// Error codes: every operation that changes the file system records its outcome in
// LastErrorCode (0 for success, otherwise the errno value). A failed operation on an item
// obtained through a folder (Child, TrueChild, Item, TrueItem, Entries) is also recorded on
// that folder's object, and a failed copy or move also on the destination folder's object,
// so that code which checks only the folders after working on their items sees the
// failure. Such a recorded failure stays until ClearLastErrorCode, which an operation that
// reads the folders' codes calls when it starts. A refused permission change
// (SetPermissions) is recorded on the item alone.
//
// Links: a permission change never follows a link; a move, a rename and a deletion act on
// a link itself; a copy follows a link only where the item resolves links (Child, Item).
class FolderItem {
public:
    FolderItem() = default;
    // "/a/b/", "/a/./b" and "/a/c/../b" all name /a/b.
    explicit FolderItem(const std::filesystem::path& path, bool resolveLinks = true);

    bool IsNil() const { return !state_; }
    explicit operator bool() const { return state_ != nullptr; }
    // True when both name one object (not merely the same path).
    bool SameObject(const FolderItem& other) const { return state_ == other.state_; }

    // Navigation. Child resolves a symbolic link when the item is used; TrueChild takes
    // the link itself. A name that is empty, "." or ".." or holds "/" names no item: the
    // child does not exist and every operation on it fails with EINVAL.
    FolderItem Child(const std::string& name) const;
    FolderItem TrueChild(const std::string& name) const;
    FolderItem Parent() const;  // Nil at the root

    // Entries of a folder, sorted by name, numbered from 1. Item resolves a symbolic link
    // to its target (Nil when the target is gone); TrueItem takes the link as itself. An
    // index outside 1..Count gives Nil. Each call lists the folder anew; a walk over a
    // folder takes one snapshot with Entries instead.
    int Count() const;
    FolderItem Item(int index) const;
    FolderItem TrueItem(int index) const;
    // The folder's entries, listed once now, in the order of Item. The layer's own
    // temporaries are never listed (and those whose maker is gone are removed). Empty when
    // the folder cannot be listed; the error is in LastErrorCode.
    FolderEntries Entries() const;

    bool Exists() const;
    bool Directory() const;
    bool Visible() const;
    void SetVisible(bool visible);
    bool IsWriteable() const;

    std::string Name() const;
    // Renames the item in place. Never replaces an existing item of the new name.
    void SetName(const std::string& newName);

    int Permissions() const;  // permission bits, for example 0777
    // Sets the permission bits. A link is left as it is (EOPNOTSUPP): the mode never lands
    // on what the link points to.
    void SetPermissions(int mode);

    // The device number of the file system that holds the item (of its nearest existing
    // ancestor when it does not exist).
    std::int64_t MacVRefNum() const;
    // The item's device and inode (of a link's target where this object resolves links);
    // {0, 0} when it does not exist.
    std::pair<std::uint64_t, std::uint64_t> FileId() const;
    // True when the item, links resolved, lies inside `folder` (links resolved) or is it.
    bool IsInside(const FolderItem& folder) const;

    int LastErrorCode() const;
    void ClearLastErrorCode();

    const std::filesystem::path& NativePath() const;
    std::string POSIXPath() const;

    // Creates the folder (not its missing parents).
    void CreateAsFolder();
    // Copies this file, or this folder with everything in it, into `dest` (an existing
    // folder: the copy takes this item's name there; otherwise the copy takes dest's own
    // path). Links inside a folder are copied as links. The copy appears under its name
    // only once it is complete; an existing item of that name is never replaced.
    void CopyFileTo(const FolderItem& dest);

    enum class MoveResult {
        Failed,  // nothing was moved; the error is in LastErrorCode
        Moved,   // the item is at its new place and gone from the old one
        Copied,  // a complete copy is at the new place, on the disk; the source is still
                 // there for the caller to remove
    };
    // Moves this item into `dest` (as for CopyFileTo); a link is moved as the link itself.
    // It renames the item when the file system allows it (Moved). Otherwise (another file
    // system, or another mount of the same one) it copies the item completely and leaves
    // the source in place for the caller to remove (Copied); when the source could not be
    // removed afterwards (its folder, or a folder inside it, cannot be written to) it
    // copies nothing and fails. A move into the Trash folder (SpecialFolder::Trash) goes
    // through the host's trash, which never replaces an item already there and completes
    // the move itself (Moved). Afterwards this object names the item at its new place.
    MoveResult MoveFileTo(const FolderItem& dest);
    // Deletes a file, a link, or an empty folder.
    void Delete();

    // An opaque reference that GetRelative resolves back into a folder item.
    std::string GetSaveInfo(const FolderItem& relativeTo = {}, int mode = 0) const;
    // Resolves save information; Nil when it names nothing that could be an item.
    FolderItem GetRelative(const std::string& saveInfo) const;

    // Nil (null) when the file cannot be opened; the error is in LastErrorCode. Opening
    // never waits: an item that is no regular file (a FIFO, a device) is not read and gives
    // an empty text, and at most kTextFileLimit bytes of a file are read.
    std::unique_ptr<TextInputStream> OpenAsTextFile();
    static constexpr size_t kTextFileLimit = 16 << 20;
    // A stream that replaces the file when it is closed; null when it cannot be created.
    // When the file is a link, the link stays and its target is replaced.
    std::unique_ptr<TextOutputStream> CreateTextFile();

private:
    friend class FolderEntries;
    struct State;
    explicit FolderItem(std::shared_ptr<State> state);
    State& S() const;
    void Record(int code, const FolderItem* dest = nullptr) const;
    MoveResult Fail(int code, const FolderItem& dest) const;
    FolderItem Derived(const std::filesystem::path& path, bool resolveLinks) const;
    std::filesystem::path TargetIn(const FolderItem& dest) const;

    std::shared_ptr<State> state_;
};

// A snapshot of a folder's entries (FolderItem::Entries), numbered from 1 like Item. Items
// taken from it belong to the folder as if taken with Item and TrueItem.
class FolderEntries {
public:
    int Count() const { return int(entries_.size()); }
    // The entry's own name (a link's own name); empty outside 1..Count.
    std::string TrueName(int index) const;
    // The name of what Item gives: a link's target's name; a link whose target is gone is
    // taken as itself, by its own name.
    std::string Name(int index) const;
    // True when the entry is a link.
    bool IsLink(int index) const;
    // True when the entry is visible by its own name (no leading dot) and, on a host with a
    // hidden flag, by that flag; the entry is looked at only where the host has such a flag.
    bool Visible(int index) const;
    // True when what Item gives is a folder.
    bool Directory(int index) const;
    FolderItem Item(int index) const;
    FolderItem TrueItem(int index) const;

private:
    friend class FolderItem;
    const FileOps::Entry* At(int index) const;

    FolderItem folder_;
    std::vector<FileOps::Entry> entries_;
};
