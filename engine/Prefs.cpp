#include "Prefs.h"

namespace Prefs {
void ResetState() {
    mWindowTop = mWindowLeft = mWindowWidth = mWindowHeight = 0;
    mLastFolderCopied.clear();
    mLastFolderCopiedWasStored = false;
    mLocationLibrary = {};
    mLocationLibraryParent = {};
    mAppPrefsFile = {};
}
}  // namespace Prefs
