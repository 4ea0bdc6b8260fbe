#pragma once

#include <string>

// The backup archive's writer. Internal to the core layer.
namespace FileOps {

// Writes a zip archive of the folder `name` in `dir` (that folder as the archive's top entry,
// everything in it below; links stored as links, names as their bytes, temporaries left out)
// to the open file `out`. Entries that vanish meanwhile are passed over; anything that cannot
// be archived (a socket, a device, an unreadable file) fails the archive. `message` receives
// what went wrong.
int WriteZip(int dir, const std::string& name, int out, std::string& message);

}  // namespace FileOps
