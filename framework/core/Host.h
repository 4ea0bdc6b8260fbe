#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What differs between the hosts the program runs on. One implementation per host
// (host/HostLinux.cpp, host/HostMacOS.cpp), chosen by CMake.
namespace Host {

struct StandardFolders {
    std::filesystem::path preferences;      // the user's Preferences folder
    std::filesystem::path documents;        // the user's Documents folder (the desktop's)
    std::filesystem::path sharedDocuments;  // the folder shared by all users of the machine
    std::filesystem::path applications;     // where applications are installed
    std::filesystem::path trash;            // the folder that holds the user's trashed items
};

// The host's own places for the special folders (tests redirect them, see SpecialFolder).
StandardFolders DefaultFolders();

// Moves the item `name` of the open folder `dir` (a link as itself) into the user's Trash,
// under its own name there or, when the Trash holds that name already or the name is too long
// for the Trash's record, under a name of its own; `where` is the item's path, for the
// Trash's record; sets `inTrash` to where it went. The record from which the desktop puts the
// item back is on the disk before the item moves; nothing in the Trash is ever replaced.
// Returns 0, or the errno value of the step that failed, which leaves the item where it was.
int MoveToTrash(int dir, const std::string& name, const std::filesystem::path& where,
                std::filesystem::path& inTrash);

// Whether the host marks items hidden by a flag besides their names.
#ifdef __APPLE__
inline constexpr bool kHasHiddenFlag = true;
#else
inline constexpr bool kHasHiddenFlag = false;
#endif
// Hidden-flag handling beyond the name: on Linux a leading dot alone hides an item, so
// these do nothing there; on macOS they read and set the Finder's hidden flag.
bool IsHiddenByFlag(const std::filesystem::path& item);
void SetHiddenFlag(const std::filesystem::path& item, bool hidden);

struct RunningProcess {
    long id = 0;       // the process ID
    std::string name;  // as RunningProcessNames gives it
};

// The names of this account's running processes (those whose real user ID is this process's),
// each under the name under which the application presents itself (its executable's name),
// duplicates kept, in the order the host lists them. A process without an executable (a
// kernel thread) is left out. Every look reads the name of every process of this account anew.
// A fresh look also asks anew about every process of another account. A cached one keeps what
// earlier looks learned about those and asks only about new ones and young ones, and about each
// of the others at least every kAskAgainEvery looks: a process of another account is switched
// to this one in place only by a privileged launcher, which does so soon after it starts.
enum class ProcessScan { Cached, Fresh };
inline constexpr unsigned kAskAgainEvery = 64;
std::vector<std::string> RunningProcessNames(ProcessScan scan = ProcessScan::Fresh);
// The same processes with their IDs.
std::vector<RunningProcess> RunningProcesses(ProcessScan scan = ProcessScan::Fresh);

// A folder's absolute path as the user reads it: on Linux the path itself; on macOS the
// volume's name first, then the folders below the volume, separated by "/".
std::string DisplayPath(const std::filesystem::path& folder);

}  // namespace Host
