#pragma once

#include <string>

#include "FolderItem.h"

// A new profile folder that appears under its name only once it is complete, so that a
// save or copy that is cut short (a failure, a killed process) never leaves a half-filled
// profile that looks like a good one.
//
//     NewProfileFolder profile(profiles);
//     if (!profile.Created()) ...              // the Profiles folder cannot be written to
//     ... copy into profile.Folder() ...
//     switch (profile.Commit(name)) { ... }    // Done, Taken or Failed
//
// The folder is built under a temporary name in the Profiles folder: ".hv-new-" and 16 hex
// digits. The name is short and of fixed length, so that a profile name of any length the
// file system allows still fits, and hidden (leading dot), so that the profile list never
// shows it. While it is being built only its owner can enter it (permissions 700), so that
// nothing of another user's ends up inside it.
//
// Commit gives the folder the permissions 777 and renames it to the profile's name. The
// rename never replaces an item of that name, not even one that appeared after the
// caller's own test of the name: that is reported as Taken.
//
// Removal: the temporary holds nothing but copies made by this operation. When the object
// goes away without a successful Commit (a failure, an error that unwinds through it, a
// name found taken), it removes its own temporary with everything inside it (links as
// themselves, never what they point to), as far as the file system lets it; when its name
// no longer holds a real folder, it removes nothing. It removes nothing else: a temporary left
// behind by a process that was killed stays hidden in the Profiles folder, since in a shared
// library it may be another user's, still being built.
class NewProfileFolder {
public:
    // Creates the temporary folder in `profiles` (an existing Profiles folder).
    explicit NewProfileFolder(const FolderItem& profiles);
    // Discard().
    ~NewProfileFolder();
    NewProfileFolder(const NewProfileFolder&) = delete;
    NewProfileFolder& operator=(const NewProfileFolder&) = delete;

    // True when the temporary folder could be created.
    bool Created() const { return !folder_.IsNil(); }
    // The folder to fill: the temporary until Commit succeeds, the profile folder afterwards;
    // Nil when it could not be created.
    const FolderItem& Folder() const { return folder_; }

    enum class Result {
        Done,    // the folder stands under the name
        Taken,   // an item of that name exists (a link counts as itself); nothing renamed
        Failed,  // the file system refused the rename for another reason
    };
    // Puts the folder under `name` in the Profiles folder. After Taken or Failed the folder
    // is still the temporary, and Commit may be tried again with another name.
    Result Commit(const std::string& name);

    // Removes the temporary with everything inside it, unless Commit has succeeded.
    void Discard() noexcept;

private:
    // True while the temporary is a real folder, not a link that someone else put in its
    // place (the Profiles folder of a shared library is writeable by all): a link is never
    // followed to change a mode or to remove what it leads to.
    bool IsOwnFolder() const;

    FolderItem profiles_;
    FolderItem folder_;
    bool committed_ = false;
};
