#include "../Host.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace fs = std::filesystem;

namespace Host {

namespace {

fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

bool IsProcessId(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first word of a process's command line: the program as it was started.
std::string FirstWordOfCommandLine(int procFd, const std::string& pid) {
    const int fd = ::openat(procFd, (pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[PATH_MAX];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
    return text;
}

// The name of the executable that process `pid` runs: from the link to it, else (the
// executable of another user's process cannot be read) from its command line. A process
// without an executable (a kernel thread, or one that has ended) has no such name: empty
// text. In the common case a process costs one look-up in /proc.
std::string ProcessName(int procFd, const std::string& pid) {
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(procFd, (pid + "/exe").c_str(), target, sizeof target);
    if (n > 0) {
        std::string path(target, size_t(n));
        // The kernel's mark of an executable that was replaced or removed since it started.
        static const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted))
            path.resize(path.size() - deleted.size());
        return BaseName(path);
    }
    return errno == ENOENT ? std::string() : BaseName(FirstWordOfCommandLine(procFd, pid));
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

bool IsHiddenByFlag(const fs::path&) {
    return false;
}
void SetHiddenFlag(const fs::path&, bool) {}

std::vector<std::string> RunningProcessNames() {
    // The names of the processes seen by the last calls, by process ID. The entry of a
    // process in /proc has an inode number of its own, so an ID that a new process has taken
    // over is told apart. A process that runs another program keeps both, so every name is
    // read again at least every kRereadEvery calls; the rest of the time a call costs little
    // more than listing /proc.
    struct Known {
        ino_t inode;
        std::string name;
    };
    static std::unordered_map<unsigned long, Known> known;
    static unsigned turn = 0;
    constexpr unsigned kRereadEvery = 4;

    std::vector<std::string> names;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return names;
    const int procFd = ::dirfd(proc);
    std::unordered_map<unsigned long, Known> seen;
    while (const dirent* entry = ::readdir(proc)) {
        if (!IsProcessId(entry->d_name))
            continue;
        const unsigned long pid = std::strtoul(entry->d_name, nullptr, 10);
        const auto it = known.find(pid);
        const bool reuse =
            it != known.end() && it->second.inode == entry->d_ino && pid % kRereadEvery != turn;
        std::string name = reuse ? std::move(it->second.name) : ProcessName(procFd, entry->d_name);
        names.push_back(name);
        seen.emplace(pid, Known{entry->d_ino, std::move(name)});
    }
    ::closedir(proc);
    known = std::move(seen);
    turn = (turn + 1) % kRereadEvery;
    return names;
}

Command ZipFolderCommand(const fs::path& source, const fs::path& archive) {
    // Run in the folder that holds the source, named by its own name, so that the archive
    // holds that folder as its top entry. Links are stored as links; "-nw" and "--" keep
    // the name from being read as a pattern or an option.
    return {"zip",
            {"-r", "-q", "-y", "-nw", archive.string(), "--", source.filename().string()},
            source.parent_path()};
}

std::string DisplayPath(const fs::path& folder) {
    return folder.string();
}

}  // namespace Host
