#include "NewProfileFolder.h"

#include <cerrno>
#include <exception>

#include "FileOps.h"
#include "Locations.h"

NewProfileFolder::NewProfileFolder(const FolderItem& profiles) : profiles_(profiles) {
    // What earlier new profiles were owed is given first.
    profiles_.GiveOwedPermissions();
    folder_ = profiles_.MakeTemporaryFolder();
}

NewProfileFolder::~NewProfileFolder() {
    Discard();
}

NewProfileFolder::Result NewProfileFolder::Commit(const std::string& name) {
    if (folder_.IsNil() || committed_)
        return Result::Failed;
    // The rename never replaces an existing item; afterwards folder_ names the profile.
    folder_.SetName(name);
    if (folder_.LastErrorCode() != 0)
        return folder_.LastErrorCode() == EEXIST ? Result::Taken : Result::Failed;
    committed_ = true;
    GivePermissions();
    return Result::Done;
}

NewProfileFolder::Result NewProfileFolder::Replace(FolderItem& old, const FolderItem& setAside) {
    if (folder_.IsNil() || committed_)
        return Result::Failed;
    const std::string name = old.Name();
    // The old profile goes first, then the new one takes the name; a move to another file
    // system completes only once its copy is whole, and then the original goes.
    const auto inTurn = [&] {
        const FolderItem original = profiles_.TrueChild(name);
        switch (old.MoveFileTo(setAside.Child(name))) {
            case FolderItem::MoveResult::Failed:
                return Result::Failed;
            case FolderItem::MoveResult::Copied:
                FolderItem(original).DeleteAll();
                if (original.Exists())
                    return Result::Failed;
                break;
            case FolderItem::MoveResult::Moved:
                break;
        }
        if (folder_.MoveWithinVolume(profiles_.Child(name)))
            return Result::Done;
        old.MoveFileTo(profiles_.Child(name));  // back where it was
        return Result::Failed;
    };
    Result result;
    if (!folder_.MoveWithinVolume(setAside.Child(name))) {
        result = inTurn();  // the set-aside folder lies on another file system
    } else {
        folder_.ExchangeWith(old);
        if (folder_.LastErrorCode() == 0) {
            result = Result::Done;
        } else if (folder_.LastErrorCode() == EINVAL) {
            // No swap on this file system: the new profile steps aside under a temporary name.
            folder_.SetName(FileOps::NewTemporaryName());
            result = folder_.LastErrorCode() == 0 ? inTurn() : Result::Failed;
        } else {
            result = Result::Failed;
        }
    }
    if (result != Result::Done)
        return result;
    committed_ = true;
    GivePermissions();
    return Result::Done;
}

void NewProfileFolder::GivePermissions() {
    // The profile is whole under its name either way: a mode change that fails is owed, and
    // made at the next start, or when the next new profile is made.
    Globals::SetPermissions(folder_);
    if (folder_.LastErrorCode() != 0)
        folder_.OwePermissions(Globals::kPermissionsAll);
}

void NewProfileFolder::Discard() noexcept {
    if (folder_.IsNil() || committed_)
        return;
    try {
        folder_.DeleteAll();
    } catch (const std::exception&) {
        // What cannot be removed stays, hidden.
    }
    folder_ = {};
}
