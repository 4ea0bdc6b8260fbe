#pragma once

#include <memory>

#include "FolderItem.h"

// Tells whether a folder's entries may have changed since a moment: made right before a
// listing, it says whether that listing still holds. It watches the folder itself (on Linux
// with inotify, on the folder that the item names when it is made) for entries made, removed,
// renamed in or out, and for the folder moving or going away. Where it cannot watch (another
// host, no watch to be had), the listing never holds and the caller lists again.
class FolderChanges {
public:
    FolderChanges() = default;
    explicit FolderChanges(const FolderItem& folder);

    // True while no entry of the watched folder changed and `folder` still names that very
    // folder.
    bool Unchanged(const FolderItem& folder) const;

private:
    struct Watch;
    std::shared_ptr<Watch> watch_;
};
