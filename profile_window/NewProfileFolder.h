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
// The folder is built under a temporary name of the file layer in the Profiles folder (hidden,
// so that the profile list never shows it, and locked while this object lives, so that
// nobody takes it for one that a killed process left behind). While it is being built only its
// owner can enter it (permissions 700), and it is reached only through the descriptor held
// since it was made: another account that renames it or puts a link in its place changes
// nothing of what is written, and nothing is written anywhere else.
//
// Commit renames it to the profile's name, never replacing an item of that name (not even
// one that appeared after the caller's own test of the name: that is Taken), and gives it the
// permissions 777 once it has the name (a change that fails is owed to that folder: made when
// the next new profile is made, and at the next start).
//
// Removal: without a successful Commit or Replace (a failure, an error that unwinds through
// it, a name found taken), the object removes its folder with everything inside it (links as
// themselves), through its descriptor; the name goes only while it still names that folder.
// A temporary left behind by a killed process is removed by the next listing of the Profiles
// folder (see FolderItem::Entries).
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

    // Puts the folder in the place of the profile `old` (a folder in the Profiles folder) and
    // the old profile, under its name, into `setAside` (an empty folder of the same library):
    // the folder first moves into `setAside` under the profile's name, then the two change
    // places in one step, so that at every moment the profile's name holds a complete
    // profile, the old or the new one. Afterwards `old` names the old profile where it went.
    // Where the file system cannot swap two names, the old profile goes first and the new one
    // follows. Done, or Failed (the old profile is where it was).
    Result Replace(FolderItem& old, const FolderItem& setAside);

    // Removes the folder with everything inside it, unless Commit or Replace has succeeded.
    void Discard() noexcept;

private:
    void GivePermissions();

    FolderItem profiles_;
    FolderItem folder_;
    bool committed_ = false;
};
