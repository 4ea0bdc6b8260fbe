#include <exception>
#include <filesystem>
#include <vector>

#include "Locations.h"
#include "PreferenceItems.h"
#include "Transfer.h"

namespace Globals {

namespace {

// The source folders from the top of the copy down to the folder being copied.
using Ancestors = std::vector<std::filesystem::path>;

// True when `folder` is one of `ancestors`: a link back up the tree, which is not entered
// again, so that the copy ends.
bool IsAncestor(const FolderItem& folder, const Ancestors& ancestors) {
    std::error_code ec;
    for (const auto& ancestor : ancestors)
        if (std::filesystem::equivalent(folder.NativePath(), ancestor, ec))
            return true;
    return false;
}

void CopyFile(FolderItem file, const FolderItem& destFolder, bool useExclusions) {
    if (useExclusions && IsExcludeFileMatch(file.Name()))
        return;
    file.CopyFileTo(destFolder);
    SetPermissions(destFolder.Child(file.Name()));
}

void CopyFolder(const FolderItem& source, const FolderItem& destFolder, bool useExclusions,
                const Ancestors& ancestors) {
    // An error ends the copy of this folder's remaining entries, silently; the copy of the
    // folder around it goes on.
    try {
        FolderItem newFolder = destFolder.Child(source.Name());
        newFolder.CreateAsFolder();
        SetPermissions(newFolder);
        Ancestors inner = ancestors;
        inner.push_back(source.NativePath());
        // The number of entries is read again before each one.
        for (int i = 1; i <= source.Count(); ++i) {
            const FolderItem entry = source.Item(i);
            if (!entry.Directory()) {
                CopyFile(entry, newFolder, useExclusions);
            } else if (!(useExclusions && IsExcludeFolderMatch(entry.Name())) &&
                       !IsAncestor(entry, inner)) {
                CopyFolder(entry, newFolder, useExclusions, inner);
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

void CopyFileFolder(FolderItem source, FolderItem destFolder, bool useExclusions) {
    try {
        if (source.Directory())
            CopyFolder(source, destFolder, useExclusions, {});
        else
            CopyFile(source, destFolder, useExclusions);
    } catch (const std::exception&) {
    }
}

}  // namespace Globals
