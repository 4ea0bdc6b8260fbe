#pragma once

#include <functional>

// Long file work (copies, removals, archives) that must not freeze the windows. The code that
// does such work runs it through Run; what happens meanwhile is the business of the layer that
// owns the event loop, which installs a waiter (framework/gui's LongWorkWaiter in a program
// with windows).
namespace LongWork {

// Runs `work` and returns once it has ended; an exception thrown by `work` reaches the caller.
// Where the GUI layer has installed a waiter, the work runs on a worker thread while the calling
// thread keeps painting (the busy state is seen, the progress wheel turns) and ignores the
// user's input; otherwise (no windows: engine tests, tools) it runs on the calling thread.
// `work` must not touch windows, controls or objects the calling thread uses meanwhile.
void Run(const std::function<void()>& work);

using Waiter = std::function<void(const std::function<void()>& work)>;
void SetWaiter(Waiter waiter);  // empty: run on the calling thread
bool Waiting();                 // true while the calling thread waits for a work; a Run
                                // called meanwhile on that thread runs its work directly

// True on a thread while it runs a work that a waiter handed to it; a Run called there runs
// its work directly.
bool InWork();

}  // namespace LongWork
