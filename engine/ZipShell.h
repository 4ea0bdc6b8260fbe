#pragma once

#include "FolderItem.h"
#include "Shell.h"

// Writes the backup archive "AllUserProfiles" + time stamp + ".zip" of a folder. The archive
// is written by the program itself (a folder shared with other accounts is never handed to
// another program by name); ErrorCode and Result then tell the outcome as a program's would:
// 0, or the error's code with what went wrong. What the archive left out (FolderItem::ZipTo)
// is in LeftOut, and Result names it, one line each, as an archiver's warnings.
class ZipShell : public Shell {
public:
    ZipShell();
    bool Zip(const FolderItem& source, const FolderItem& destFolder);

    const FileOps::LeftOut& LeftOut() const { return leftOut_; }

private:
    FileOps::LeftOut leftOut_;
};
