#pragma once

namespace testsupport {
// Puts the engine's module state (Prefs and Globals) back to its state at program start.
void ResetModuleState();
}  // namespace testsupport
