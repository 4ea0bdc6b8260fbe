#pragma once

// The waiter of LongWork (LongWork.h) for a program with windows; the Application object
// installs it for as long as it lives.
//
// Each work runs on one worker thread, which lives as long as the waiter is installed, while
// the GUI thread waits for it. A work that ends within a moment is simply waited for. Otherwise
// the GUI thread handles events until the work has ended: windows are painted (exposed, moved,
// resized, updated) and progress wheels turn, but the user's input to every window (mouse
// buttons and moves, the wheel, keys and shortcuts, contextual menus, touches, drops, the close
// box and the application's own quit request) is discarded, never delivered later. Meanwhile
// no window is activated or deactivated (the changes are settled once the work has ended, see
// ActivationHold) and closed windows wait to be deleted.
//
// A wait asked for from another thread than the GUI thread runs the work on that thread.
namespace LongWorkWaiter {

void Install();
// Restores running works on the calling thread and ends the worker thread.
void Uninstall();

}  // namespace LongWorkWaiter
