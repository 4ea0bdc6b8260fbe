#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileOps.h"
#include "ZipWriter.h"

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
// Reaching an item: an item made from a path is reached by that path each time it is used
// (its folder is opened anew). An item obtained through a folder (Child, TrueChild, Item,
// TrueItem, Entries, MakeTemporaryFolder) is reached through that folder's open descriptor,
// which the folder's object opens at its first use and keeps: once a command has its folders,
// no path is resolved from the top again, wherever another account moves things meanwhile.
//
// Shared ground: a folder marked shared (MarkShared: the library, which every account may
// change) passes that on to everything obtained through it, at any depth. In shared ground no
// link is ever followed: Child and Item take a link as itself, and a copy within shared ground
// copies a link as the link it is. A copy out of shared ground into a folder of the user's
// carries, in place of a link, only the file it reaches without leaving the item copied, and
// gives everything the user's ordinary modes (0666 and 0777 less the creation mask); a copy
// from the user's folders into shared ground follows only links in folders that are the
// user's alone. Every other link is left out, and the copy reports ELOOP once it is done. No
// copy carries set-ID bits.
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
// Modes: a mode is only ever changed on an item of this account's own (a file only while it has
// no other name), through a descriptor of that item opened without following a link, and
// never on a link or through one.
//
// Long work (copies, moves between volumes, removals of trees) runs through LongWork, so that
// the windows keep painting meanwhile.
class FolderItem {
public:
    FolderItem() = default;
    // "/a/b/", "/a/./b" and "/a/c/../b" all name /a/b.
    explicit FolderItem(const std::filesystem::path& path, bool resolveLinks = true);

    bool IsNil() const { return !state_; }
    explicit operator bool() const { return state_ != nullptr; }
    // True when both name one object (not merely the same path).
    bool SameObject(const FolderItem& other) const { return state_ == other.state_; }

    // Navigation. Child resolves a symbolic link when the item is used (outside shared
    // ground); TrueChild takes the link itself. A name that is empty, "." or ".." or holds "/"
    // names no item: the child does not exist and every operation on it fails with EINVAL.
    FolderItem Child(const std::string& name) const;
    FolderItem TrueChild(const std::string& name) const;
    FolderItem Parent() const;  // Nil at the root; made from the parent's path

    // Entries of a folder, sorted by name, numbered from 1. Item resolves a symbolic link
    // to its target (Nil when the target is gone; in shared ground the link itself);
    // TrueItem takes the link as itself. An index outside 1..Count gives Nil. Each call
    // lists the folder anew; a walk over a folder takes one snapshot with Entries instead.
    int Count() const;
    FolderItem Item(int index) const;
    FolderItem TrueItem(int index) const;
    // The folder's entries, listed once now, in the order of Item, or, for a caller that
    // orders them itself, in the order the folder gives them (AsListed). The layer's own
    // temporaries are never listed (and this account's that their maker left are removed).
    // Empty when the folder cannot be listed; the error is in LastErrorCode.
    enum class Order { ByName, AsListed };
    FolderEntries Entries(Order order = Order::ByName) const;

    // Marks this folder as shared with other accounts (see Shared ground above).
    void MarkShared();
    bool IsShared() const;
    // Opens this folder now and keeps it open for the object's life: everything later done
    // through the object reaches this very folder, wherever it is moved meanwhile. False when
    // it is not a folder (the error in LastErrorCode).
    bool HoldOpen();
    // Holds this folder open as HoldOpen does, or, where the item is a link of this account's
    // own that leads to a real folder of this account's (a folder the user keeps elsewhere and
    // linked in), that folder: taken once, at the check, and never looked up through the link
    // again. Everything later done through the object's entries reaches that folder; what is
    // done to the item itself (a new name, a move) acts on the link. False for anything else:
    // another account's link (ELOOP), a link to a link or to what is not this account's folder.
    bool HoldOpenAllowingOwnLink();

    bool Exists() const;
    // What Exists tells, with its reason: 0 when the item is there, ENOENT when it is not (a
    // folder on the way missing, or a file where a folder should be, counts as not there), any
    // other error when it could not be told (EIO, EACCES, EMFILE, ELOOP ...).
    int LookUp() const;
    bool Directory() const;
    // True when the item is a symbolic link (taken as itself, whatever the object resolves).
    bool IsAlias() const;
    // True when the item itself (a link as itself) belongs to this account or to the system.
    bool IsTrusted() const;
    bool Visible() const;
    void SetVisible(bool visible);
    bool IsWriteable() const;

    std::string Name() const;
    // Renames the item in place. Never replaces an existing item of the new name.
    void SetName(const std::string& newName);
    // Swaps the names of this item and `other`, which lie in one folder, in one step: each
    // object then names its own item under the other's former name. Where the file system
    // cannot swap, nothing changes (EINVAL).
    void ExchangeWith(FolderItem& other);

    int Permissions() const;  // permission bits, for example 0777
    // Sets the permission bits (see Modes above): another account's item, or a file with
    // another name, keeps its mode (EPERM unless it has that mode already), and so does a link
    // (EOPNOTSUPP).
    void SetPermissions(int mode);

    // The device number of the file system that holds the item (of its nearest existing
    // ancestor when it does not exist).
    std::int64_t MacVRefNum() const;
    // The item's device and inode (of a link's target where this object resolves links);
    // {0, 0} when it does not exist.
    std::pair<std::uint64_t, std::uint64_t> FileId() const;

    int LastErrorCode() const;
    void ClearLastErrorCode();

    const std::filesystem::path& NativePath() const;
    std::string POSIXPath() const;

    // Creates the folder (not its missing parents); in shared ground with the mode 0700 until
    // a mode is given to it.
    void CreateAsFolder();
    // Makes a new hidden temporary folder of this layer's own inside this folder (0700, locked
    // and held open while the object lives) and returns it; Nil when it could not be made (the
    // error on this folder's object).
    FolderItem MakeTemporaryFolder() const;

    // For a folder made closed (CreateAsFolder in shared ground) by a command that was killed
    // before it was done: removes the temporaries its maker recorded inside and gives it
    // `mode` (see FileOps::FinishLeftBehind). False, changing nothing, for any other item.
    bool FinishLeftBehind(int mode);
    // For an item of this account's whose permission change (SetPermissions) failed: the
    // change is owed, and GiveOwedPermissions of its folder makes it later, to that very item
    // wherever it stands in that folder then (see FileOps::RecordOwedMode).
    void OwePermissions(int mode);
    void GiveOwedPermissions() const;

    // How a copy of a folder treats what it makes and meets below its top.
    struct CopyRules {
        // Non-zero: every file and folder the copy makes gets this mode (not out of shared
        // ground into the user's folders, where the user's ordinary modes hold).
        int everyMode = 0;
        // Entries below the top that are left out (name, is a folder).
        std::function<bool(const std::string& name, bool folder)> leaveOut;
        bool sync = false;  // the copy is on the disk before it takes its name
    };
    // Copies this file, or this folder with everything in it, into `dest` (an existing
    // folder: the copy takes this item's name there; otherwise the copy takes dest's own
    // path). Links inside a folder are copied as links. The copy appears under its name
    // only once it is complete; an existing item of that name is never replaced.
    void CopyFileTo(const FolderItem& dest);
    void CopyFileTo(const FolderItem& dest, const CopyRules& rules);
    // True when the last copy of this item was complete but for links it left out (which it
    // records as ELOOP); a copy that failed, with ELOOP too, is no such copy.
    bool LinksLeftOut() const;

    enum class MoveResult {
        Failed,  // nothing was moved; the error is in LastErrorCode
        Moved,   // the item is at its new place and gone from the old one
        Copied,  // a complete copy is at the new place, on the disk and reachable there; the
                 // source is still there for the caller to remove
    };
    // Moves this item into `dest` (as for CopyFileTo); a link is moved as the link itself.
    // It renames the item when the file system allows it (Moved). Otherwise (another file
    // system, or another mount of the same one) it copies the item completely and leaves
    // the source in place for the caller to remove (Copied); when the source could not be
    // removed afterwards (its folder, or a folder inside it, cannot be written to), or the
    // copy cannot be found again at its place afterwards (its volume went away), it leaves
    // nothing at the destination and fails. A move into the Trash folder
    // (SpecialFolder::Trash) goes through the host's trash, which never replaces an item
    // already there and completes the move itself (Moved). Afterwards this object names the
    // item at its new place.
    MoveResult MoveFileTo(const FolderItem& dest);
    // Moves this item into `dest` as MoveFileTo does, but only by renaming it within one file
    // system: false (EXDEV) where that would take a copy, and nothing moves.
    bool MoveWithinVolume(const FolderItem& dest);
    // Deletes a file, a link, or an empty folder.
    void Delete();
    // Deletes the item with everything inside it; a link as itself, never what it leads to.
    void DeleteAll();

    // Writes a zip archive of this folder (the folder as its top entry, everything in it
    // below) into the folder `dest`, as `name` + ".zip" or, when that name is taken, `name` +
    // " 2.zip", " 3.zip" and so on: written unnamed and named only once complete, never over
    // anything, never through a name another account could plant. The archive holds only what
    // every account may read, and is readable by no more accounts than its top folder; what
    // it leaves out is named in `leftOut` (FileOps::WriteZip). Returns 0 or the error, with
    // what went wrong in `message`; `archiveName` receives the name it took. Once the archive
    // stands complete under its name, it is a success.
    int ZipTo(const FolderItem& dest, const std::string& name, std::string& archiveName,
              std::string& message, FileOps::LeftOut* leftOut = nullptr);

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
    struct Place;
    explicit FolderItem(std::shared_ptr<State> state);
    State& S() const;
    void Record(int code, const FolderItem* dest = nullptr) const;
    MoveResult Fail(int code, const FolderItem& dest) const;
    FolderItem Derived(const std::string& name, bool resolveLinks) const;
    Place Locate() const;
    Place TargetIn(const FolderItem& dest) const;
    MoveResult Move(const FolderItem& dest, bool mayCopy);
    FileOps::CopyOptions LinkRules(const FolderItem& dest) const;
    static bool IsTrashFolder(const Place& target, const FolderItem& dest);
    static int FolderFd(State& folder, FileOps::Fd& owned, int& error);

    std::shared_ptr<State> state_;
};

// A snapshot of a folder's entries (FolderItem::Entries), numbered from 1 in its order. Items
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
