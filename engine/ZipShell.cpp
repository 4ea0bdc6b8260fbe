/*
 * Implements ZipShell::Zip: the source is archived into destFolder under "AllUserProfiles" plus a
 * time stamp, and the outcome is recorded through SetOutcome; an exception becomes a warning alert
 * and false instead.
 */
#include "ZipShell.h"

#include <exception>

#include "Alerts.h"
#include "TextHelpers.h"

ZipShell::ZipShell() {
    Mode = 0;
}

bool ZipShell::Zip(const FolderItem& source, const FolderItem& destFolder) {
    try {
        std::string archiveName, message;
        // Reset on each call, so LeftOut reports only this archive's omissions.
        leftOut_ = {};
        const int err =
            FolderItem(source).ZipTo(destFolder, "AllUserProfiles" + Globals::GetTimeStamp(),
                                     archiveName, message, &leftOut_);
        if (err == 0)
            for (const std::string& item : leftOut_.items) message += "left out: " + item + "\n";
        SetOutcome(err, message);
        return err == 0;
    } catch (const std::exception&) {
        Globals::AlertWarning("A Shell error occurred while creating the Backup zip file.",
                              std::string(Globals::kSupportReport) + "ZipShell.Zip Error.");
        return false;
    }
}
