#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Every file in the places a command may change, by content (SHA-256), so that a test can
// tell whether anything that was there before a command is lost afterwards: a file counts
// as kept when its bytes are still at its own place, or anywhere in one of the areas its
// area may send files to (the set-aside folders, the Trash).
//
//     Inventory before;
//     before.Add("preferences", preferences, userData);
//     before.Add("deleted", deleted);
//     ... run the command, take `after` the same way ...
//     EXPECT_EQ(after.LostFrom(before, {{"preferences", {"deleted", "trash"}}}),
//               std::vector<std::string>{});
class Inventory {
public:
    struct File {
        std::string area;
        std::string path;    // relative to the area's base
        std::string digest;  // "sha256:<hex>" of a file's bytes; "link:<target>" for a link
    };

    // Adds every regular file and link at or below `item` (a file or a folder; nothing when
    // it is missing), by its path relative to `base`. Links are recorded as themselves and
    // never followed; sockets, FIFOs and devices hold no bytes and are passed over.
    void Add(const std::string& area, const std::filesystem::path& base,
             const std::filesystem::path& item);
    // The same with the item as its own base.
    void Add(const std::string& area, const std::filesystem::path& folder) {
        Add(area, folder, folder);
    }

    const std::vector<File>& Files() const { return files_; }

    // The files of `before` that this inventory has neither at their own place (same area
    // and path, same bytes) nor, with the same bytes, anywhere in one of the areas that
    // `moves` allows for their area. One line per lost file: "area/path".
    std::vector<std::string> LostFrom(
        const Inventory& before,
        const std::map<std::string, std::vector<std::string>>& moves) const;

private:
    std::vector<File> files_;
};

// The SHA-256 of a file's bytes as "sha256:<hex>"; empty when it cannot be read.
std::string FileDigest(const std::filesystem::path& file);

}  // namespace testsupport
