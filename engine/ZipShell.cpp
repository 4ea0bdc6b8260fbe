#include "ZipShell.h"

#include <exception>
#include <filesystem>

#include "Alerts.h"
#include "Host.h"
#include "TextHelpers.h"

ZipShell::ZipShell() {
    Mode = 0;
}

bool ZipShell::Zip(const FolderItem& source, const FolderItem& destFolder) {
    try {
        const std::string sourcePath = source.POSIXPath();
        const std::string archivePath =
            destFolder.POSIXPath() + "/" + "AllUserProfiles" + Globals::GetTimeStamp() + ".zip";
        const Host::Command command = Host::ZipFolderCommand(sourcePath, archivePath);
        struct Cleanup {
            const std::filesystem::path& folder;
            ~Cleanup() {
                std::error_code ec;
                if (!folder.empty())
                    std::filesystem::remove_all(folder, ec);
            }
        } cleanup{command.temporaryFolder};
        Execute(command.program, command.arguments, command.workingDirectory);
        return ErrorCode() == 0;
    } catch (const std::exception&) {
        Globals::AlertWarning("A Shell error occurred while creating the Backup zip file.",
                              std::string(Globals::kSupportReport) + "ZipShell.Zip Error.");
        return false;
    }
}
