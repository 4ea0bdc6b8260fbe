#pragma once

#include <filesystem>
#include <optional>

#include "FolderItem.h"

// The host's special folders (see Host::DefaultFolders). Each call returns a new object.
class SpecialFolder {
public:
    enum class Kind { Preferences, Documents, SharedDocuments, Applications };

    static FolderItem Preferences();
    static FolderItem Documents();
    static FolderItem SharedDocuments();
    static FolderItem Applications();
    // The folder that holds the user's trashed items. It follows the environment (HOME,
    // XDG_DATA_HOME on Linux), as the host's trash itself does.
    static FolderItem Trash();

    // Test seam: points a special folder at another path; an empty path makes the folder
    // unavailable (Nil); std::nullopt restores the host's own.
    static void SetForTesting(Kind kind, std::optional<std::filesystem::path> path);
    static void ResetForTesting();
};
