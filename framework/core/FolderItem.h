#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class TextInputStream;
class TextOutputStream;

// A reference to a file or folder, which may name an item that does not exist yet.
//
// FolderItem has reference semantics: copies share one object, as the framework's
// objects do, so an error code recorded through one copy is seen through the others.
// A default-constructed FolderItem is empty (Nil); calling an operation on it raises
// NilObjectException.
//
// Error codes: every operation that changes the file system records its outcome in
// LastErrorCode (0 for success, otherwise the errno value). A failed operation on an item
// obtained through a folder (Child, TrueChild, Item, TrueItem) is also recorded on that
// folder's object, and a failed copy or move also on the destination folder's object, so
// that code which checks only the folders after working on their items sees the failure.
// A refused permission change (SetPermissions) is recorded on the item alone.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const std::filesystem::path& path, bool resolveLinks = true);

    bool IsNil() const { return !state_; }
    explicit operator bool() const { return state_ != nullptr; }
    // True when both name one object (not merely the same path).
    bool SameObject(const FolderItem& other) const { return state_ == other.state_; }

    // Navigation. Child resolves a symbolic link when the item is used; TrueChild takes
    // the link itself.
    FolderItem Child(const std::string& name) const;
    FolderItem TrueChild(const std::string& name) const;
    FolderItem Parent() const;  // Nil at the root

    // Entries of a folder, sorted by name, numbered from 1. Item resolves a symbolic link
    // to its target (Nil when the target is gone); TrueItem takes the link as itself. An
    // index outside 1..Count gives Nil.
    int Count() const;
    FolderItem Item(int index) const;
    FolderItem TrueItem(int index) const;

    bool Exists() const;
    bool Directory() const;
    bool Visible() const;
    void SetVisible(bool visible);
    bool IsWriteable() const;

    std::string Name() const;
    // Renames the item in place. Never replaces an existing item of the new name.
    void SetName(const std::string& newName);

    int Permissions() const;  // permission bits, for example 0777
    void SetPermissions(int mode);

    // The device number of the file system that holds the item (of its nearest existing
    // ancestor when it does not exist).
    std::int64_t MacVRefNum() const;

    int LastErrorCode() const;

    const std::filesystem::path& NativePath() const;
    std::string POSIXPath() const;

    // Creates the folder (not its missing parents).
    void CreateAsFolder();
    // Copies this file, or this folder with everything in it, into `dest` (an existing
    // folder: the copy takes this item's name there; otherwise the copy takes dest's own
    // path). The copy appears under its name only once it is complete; an existing item
    // of that name is never replaced.
    void CopyFileTo(const FolderItem& dest);
    // Moves this item into `dest` (as for CopyFileTo). Within one file system it is a
    // rename. Between file systems it copies the item completely and leaves the source in
    // place for the caller to remove; when the source could not be removed afterwards (its
    // folder, or a folder inside it, cannot be written to) it copies nothing and fails.
    // A move into the Trash folder (SpecialFolder::Trash) goes through the host's trash,
    // which never replaces an item already there. Afterwards this object names the item at
    // its new place.
    void MoveFileTo(const FolderItem& dest);
    // Deletes a file, a link, or an empty folder.
    void Delete();

    // An opaque reference that GetRelative resolves back into a folder item.
    std::string GetSaveInfo(const FolderItem& relativeTo = {}, int mode = 0) const;
    // Resolves save information; Nil when it names nothing that could be an item.
    FolderItem GetRelative(const std::string& saveInfo) const;

    // Nil (null) when the file cannot be opened; the error is in LastErrorCode.
    std::unique_ptr<TextInputStream> OpenAsTextFile();
    // A stream that replaces the file when it is closed; null when it cannot be created.
    std::unique_ptr<TextOutputStream> CreateTextFile();

private:
    struct State;
    explicit FolderItem(std::shared_ptr<State> state);
    State& S() const;
    void Record(int code, const FolderItem* dest = nullptr) const;
    std::filesystem::path TargetIn(const FolderItem& dest) const;
    // The path of entry `index` (from 1) of this folder, sorted by name.
    std::optional<std::filesystem::path> EntryPath(int index) const;

    std::shared_ptr<State> state_;
};
