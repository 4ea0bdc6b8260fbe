#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The backup archive's writer. Internal to the core layer.
namespace FileOps {

// The longest name, in bytes, an entry of an archive may have. The zip format counts a name in
// 16 bits, and the archive library keeps each name of its central directory in one 64 KiB
// record: a name well below both is never cut and never overruns anything. A folder whose name
// is too long is left out with everything in it, so that the walk, the archive and the memory it
// takes stay bounded by what the folders hold.
inline constexpr size_t kMaxZipName = 32 * 1024;

// A regular file is left out when its size passes the bytes it holds on the disk by more than
// this factor and kSparseSlack: its holes would be read and stored as zeros, however large.
inline constexpr long long kSparseFactor = 8;
inline constexpr long long kSparseSlack = 1 << 20;

// What an archive left out (each "path in the archive: why", the first kLeftOutShown of them,
// a long path shortened), and how many in all.
inline constexpr size_t kLeftOutShown = 50;
struct LeftOut {
    std::vector<std::string> items;
    size_t count = 0;
};

// Writes a zip archive of the folder `name` in `dir` (that folder as the archive's top entry,
// everything in it below; links stored as links, names as their bytes, temporaries left out;
// a file whose first block does not compress stored as it is, any other deflated at zlib's
// default level) to the open file `out`. The archive holds only what every account may read: below
// the top folder, a file or folder not readable by others is left out, and so is what an archive
// cannot hold or cannot hold within bounds (a FIFO, a socket, a device, an entry this account
// cannot read, a name too long, a sparse file), each named in `leftOut`. Entries that vanish
// meanwhile are passed over. `readers` receives the classes (S_IRGRP, S_IROTH) that may read
// and search the top folder: the archive should be readable by no more. Returns 0 or the
// error, with what went wrong in `message`.
int WriteZip(int dir, const std::string& name, int out, LeftOut& leftOut, mode_t& readers,
             std::string& message);

// Test seam: called on the writing thread with a folder's path in the archive once its entries
// are listed, before any of them is archived. Empty: nothing is called.
void SetZipListedHookForTests(std::function<void(const std::string& path)> hook);

}  // namespace FileOps
