#pragma once

#include "FolderItem.h"
#include "Shell.h"

// Writes the backup archive "AllUserProfiles" + time stamp + ".zip" of a folder.
class ZipShell : public Shell {
public:
    ZipShell();
    bool Zip(const FolderItem& source, const FolderItem& destFolder);
};
