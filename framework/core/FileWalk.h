#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "FileOps.h"

// Pieces of the descriptor walks (copy, removal, archive) that more than one walk uses.
// Internal to the core layer.
namespace FileOps {

// A walk holds one open folder per level of its path; only the deepest kOpenLevels levels keep
// theirs, so that any depth can be walked with a few descriptors. A level above them lets its
// folder go, and when the walk comes back up to it, it is opened again through ".." of the level
// below and must be the very folder it was (the same device and inode): one moved meanwhile
// stops the walk (ESTALE).
inline constexpr size_t kOpenLevels = 64;

// Opens again, into `fd`, the folder above the open folder `below`; it must be `id`.
int OpenAgain(Fd& fd, const FileId& id, int below);

// The entries a walk visits: sorted, without temporaries.
int WalkEntries(int dir, std::vector<Entry>& out);

// The type of `name` in `dir` now, a link taken as itself; DT_UNKNOWN when it is gone.
unsigned char TypeNow(int dir, const std::string& name);

// Opens a regular file for reading; anything else is refused (EINVAL: a FIFO would block).
int OpenRegular(int dir, const char* name, bool follow, Fd& fd, struct stat& st);

// The target of the link `name` in `dir`.
int ReadLink(int dir, const char* name, std::string& target);

}  // namespace FileOps
