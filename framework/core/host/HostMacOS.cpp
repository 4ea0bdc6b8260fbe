#include "../Host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace Host {

StandardFolders DefaultFolders() {
    const char* home = std::getenv("HOME");
    const fs::path h = home && *home ? fs::path(home) : fs::path("/");
    return {
        .preferences = h / "Library/Preferences",
        .documents = h / "Documents",
        .sharedDocuments = "/Users/Shared",
        .applications = "/Applications",
        .trash = h / ".Trash",
    };
}

bool IsHiddenByFlag(const fs::path& item) {
    struct stat st {};
    return ::lstat(item.c_str(), &st) == 0 && (st.st_flags & UF_HIDDEN) != 0;
}

void SetHiddenFlag(const fs::path& item, bool hidden) {
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return;
    const unsigned flags = hidden ? (st.st_flags | UF_HIDDEN) : (st.st_flags & ~UF_HIDDEN);
    ::lchflags(item.c_str(), flags);
}

std::vector<std::string> RunningProcessNames() { return {}; }

Command ZipFolderCommand(const fs::path& source, const fs::path& archive) {
    return {"/usr/bin/ditto",
            {"-c", "-k", "--rsrc", "--keepParent", source.string(), archive.string()},
            {}};
}

}  // namespace Host
