#pragma once

#include <functional>
#include <string>

#include "FolderItem.h"

// What the desktop opens for the application.
namespace Desktop {

// Opens a web address in the user's default browser; false when nothing could open it.
bool ShowURL(const std::string& url);

// Opens a file or folder with the desktop's default handler (a folder in the file
// manager, an application by starting it or bringing it to the front). `activate` asks for
// the opened item to come to the front. Raises NilObjectException for a Nil item.
bool Launch(const FolderItem& item, bool activate = true);

// Test seam: receives every address or local file URL instead of the desktop (its result
// is the open's). An empty function restores the desktop.
void SetOpenerForTesting(std::function<bool(const std::string& url)> opener);

}  // namespace Desktop
