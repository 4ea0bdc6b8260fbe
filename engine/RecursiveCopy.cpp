#include <algorithm>
#include <cstdint>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "Locations.h"
#include "PreferenceItems.h"
#include "Transfer.h"

namespace Globals {

namespace {

using FileId = std::pair<std::uint64_t, std::uint64_t>;

// Folders the copy never enters, by device and inode: the source folders from the top of
// the copy down to the folder being copied (a link back up the tree), and every folder of
// the copy itself (a link to the destination or to a folder that holds it would otherwise
// copy the copy into itself without end).
struct Guard {
    std::vector<FileId> ancestors;
    std::set<FileId> copies;

    bool Blocks(const FileId& id) const {
        return copies.count(id) ||
               std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end();
    }
};

void CopyFile(FolderItem file, const FolderItem& destFolder, bool useExclusions) {
    if (useExclusions && IsExcludeFileMatch(file.Name()))
        return;
    file.CopyFileTo(destFolder);
    SetPermissions(destFolder.Child(file.Name()));
}

void CopyFolder(const FolderItem& source, const FolderItem& destFolder, bool useExclusions,
                Guard& guard) {
    // An error ends the copy of this folder's remaining entries, silently; the copy of the
    // folder around it goes on.
    try {
        FolderItem newFolder = destFolder.Child(source.Name());
        newFolder.CreateAsFolder();
        SetPermissions(newFolder);
        guard.copies.insert(newFolder.FileId());
        guard.ancestors.push_back(source.FileId());
        struct Leave {
            Guard& guard;
            ~Leave() { guard.ancestors.pop_back(); }
        } leave{guard};
        // The entries are listed once.
        const FolderEntries entries = source.Entries();
        for (int i = 1; i <= entries.Count(); ++i) {
            const FolderItem entry = entries.Item(i);
            if (entry.IsNil()) {
                // A link whose target is gone is copied as the link it is.
                CopyFile(entries.TrueItem(i), newFolder, useExclusions);
            } else if (!entries.Directory(i)) {
                CopyFile(entry, newFolder, useExclusions);
            } else if (!(useExclusions && IsExcludeFolderMatch(entry.Name())) &&
                       !guard.Blocks(entry.FileId())) {
                CopyFolder(entry, newFolder, useExclusions, guard);
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

void CopyFileFolder(FolderItem source, FolderItem destFolder, bool useExclusions) {
    try {
        if (source.Directory()) {
            Guard guard;
            CopyFolder(source, destFolder, useExclusions, guard);
        } else {
            CopyFile(source, destFolder, useExclusions);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace Globals
