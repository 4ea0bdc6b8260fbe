#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Trees of any depth (deeper than a path can name) and what a test reads of files and
// archives, without following links.
namespace testsupport {

// Visits every entry below `top` however deep, links as themselves, keeping one folder open
// at a time: `relative` is the entry's path below top (its bytes as they are), `folderFd`
// the open folder that holds it. False when `top` is no folder or cannot be read whole.
using TreeVisitor = std::function<void(const std::string& relative, int folderFd, const char* name,
                                       const struct stat& st)>;
bool WalkTree(const std::filesystem::path& top, const TreeVisitor& visit);

// Makes `depth` folders named `name`, each inside the one before, inside the existing folder
// `top`, and the file `fileName` holding `contents` in the deepest.
bool MakeFolderChain(const std::filesystem::path& top, int depth, const std::string& name,
                     const std::string& fileName, const std::string& contents);
// How deep such a chain below `top` goes (links not followed), and the contents of the file
// `fileName` in its deepest folder (none when it is not there).
struct ChainEnd {
    int depth = 0;
    std::optional<std::string> contents;
};
ChainEnd FollowFolderChain(const std::filesystem::path& top, const std::string& name,
                           const std::string& fileName);

// Removes an item with everything inside it, however deep, following no link. True when it
// is gone.
bool RemoveTreeAnyDepth(const std::filesystem::path& item);

// The data a regular file holds, read region by region (holes are passed over, so a sparse
// file costs only what it holds), at most `limit` bytes.
std::string ReadFileData(int fd, size_t limit = size_t(1) << 28);

// The names of a zip archive's entries, as their bytes, from its central directory (empty
// when it is no zip archive).
std::vector<std::string> ZipEntryNames(const std::filesystem::path& archive);
// The contents of every entry of a zip archive one after the other (unzip -p); a link's
// entry holds its target.
std::string ZipContents(const std::filesystem::path& archive);

}  // namespace testsupport
