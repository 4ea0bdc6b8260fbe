#include <exception>

#include "Locations.h"
#include "PreferenceItems.h"
#include "Transfer.h"

namespace Globals {

void CopyFileFolder(FolderItem source, FolderItem destFolder, bool useExclusions) {
    // One walk over the whole tree, which gives everything it makes the permissions 777 and
    // leaves out excluded names at every depth (never the top folder itself). A failure is
    // recorded on the folders and left to the caller; nothing is raised.
    try {
        FolderItem::CopyRules rules;
        rules.everyMode = kPermissionsAll;
        if (useExclusions) {
            rules.leaveOut = [](const std::string& name, bool folder) {
                return folder ? IsExcludeFolderMatch(name) : IsExcludeFileMatch(name);
            };
            if (!source.Directory() && IsExcludeFileMatch(source.Name()))
                return;
        }
        source.CopyFileTo(destFolder, rules);
    } catch (const std::exception&) {
    }
}

}  // namespace Globals
