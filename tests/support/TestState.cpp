/*
 * Clears Prefs and resets four Globals flags to false, so no test's settings carry into the next.
 */
#include "TestState.h"

#include "Globals.h"
#include "Prefs.h"

namespace testsupport {

void ResetModuleState() {
    Prefs::ResetState();
    Globals::mAreActivePrefsTrashed = false;
    Globals::mAnythingInFCPWorthStoring = false;
    Globals::mIsHostAppRunning = false;
    Globals::mEULAUserAgrees = false;
}

}  // namespace testsupport
