#include "../Host.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace Host {

namespace {
fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}
}  // namespace

StandardFolders DefaultFolders() {
    const fs::path home = HomeFolder();
    fs::path dataHome = home / ".local/share";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        dataHome = xdg;
    return {
        .preferences = home / "Library/Preferences",
        .documents = home / "Documents",
        .sharedDocuments = "/Users/Shared",
        .applications = "/Applications",
        .trash = dataHome / "Trash/files",
    };
}

bool IsHiddenByFlag(const fs::path&) { return false; }
void SetHiddenFlag(const fs::path&, bool) {}

std::vector<std::string> RunningProcessNames() { return {}; }

Command ZipFolderCommand(const fs::path& source, const fs::path& archive) {
    return {"zip", {"-r", "-q", archive.string(), source.filename().string()}, source.parent_path()};
}

}  // namespace Host
