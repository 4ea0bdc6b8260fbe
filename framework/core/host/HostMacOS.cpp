#include "../Host.h"

#include <libproc.h>
#include <sys/attr.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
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

int MoveToTrash(int, const std::string&, const fs::path& where, fs::path& inTrash) {
    // The Finder's Trash, through the system's own file manager (which takes the item's path;
    // the user's own folders alone are trashed from).
    QString moved;
    errno = 0;
    if (!QFile::moveToTrash(QFile::decodeName(where.c_str()), &moved))
        return errno ? errno : EIO;
    inTrash = fs::path(QFile::encodeName(moved).toStdString());
    return 0;
}

bool IsHiddenByFlag(const fs::path& item) {
    struct stat st {};
    return ::lstat(item.c_str(), &st) == 0 && (st.st_flags & UF_HIDDEN) != 0;
}

void SetHiddenFlag(const fs::path& item, bool hidden) {
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0)
        return;
    const unsigned flags = hidden ? (st.st_flags | UF_HIDDEN) : (st.st_flags & ~UF_HIDDEN);
    ::lchflags(item.c_str(), flags);
}

// The process table is read anew at every look: there is nothing to keep between looks.
std::vector<RunningProcess> RunningProcesses(ProcessScan) {
    std::vector<RunningProcess> processes;
    // This account's processes, by their real user ID. The table may grow between the two
    // calls; room for some more.
    const uid_t self = ::getuid();
    const int needed = proc_listpids(PROC_RUID_ONLY, self, nullptr, 0);
    if (needed <= 0)
        return processes;
    std::vector<pid_t> pids(size_t(needed) / sizeof(pid_t) + 64);
    const int bytes =
        proc_listpids(PROC_RUID_ONLY, self, pids.data(), int(pids.size() * sizeof(pid_t)));
    pids.resize(size_t(std::clamp(bytes, 0, int(pids.size() * sizeof(pid_t)))) / sizeof(pid_t));
    for (const pid_t pid : pids) {
        if (pid <= 0)
            continue;
        // The executable's name (an application's bundle executable, "Final Cut Pro").
        char path[PROC_PIDPATHINFO_MAXSIZE];
        if (proc_pidpath(pid, path, sizeof path) > 0)
            processes.push_back({long(pid), fs::path(path).filename().string()});
    }
    return processes;
}

std::vector<std::string> RunningProcessNames(ProcessScan) {
    std::vector<std::string> names;
    for (RunningProcess& process : RunningProcesses()) names.push_back(std::move(process.name));
    return names;
}

std::string DisplayPath(const fs::path& folder) {
    struct statfs volume {};
    if (::statfs(folder.c_str(), &volume) != 0)
        return folder.string();
    struct {
        u_int32_t length;
        attrreference_t name;
        char text[MAXPATHLEN];
    } __attribute__((aligned(4), packed)) reply{};
    struct attrlist request {};
    request.bitmapcount = ATTR_BIT_MAP_COUNT;
    request.volattr = ATTR_VOL_INFO | ATTR_VOL_NAME;
    if (::getattrlist(volume.f_mntonname, &request, &reply, sizeof reply, 0) != 0)
        return folder.string();
    const std::string name(reinterpret_cast<const char*>(&reply.name) + reply.name.attr_dataoffset);
    const fs::path below = folder.lexically_relative(volume.f_mntonname);
    return below.empty() || below == "." ? name : name + "/" + below.string();
}

}  // namespace Host
