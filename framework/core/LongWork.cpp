#include "LongWork.h"

namespace LongWork {

namespace {
Waiter& InstalledWaiter() {
    static Waiter waiter;
    return waiter;
}
thread_local bool waiting = false;
}  // namespace

void Run(const std::function<void()>& work) {
    const Waiter& waiter = InstalledWaiter();
    if (!waiter || waiting) {
        work();
        return;
    }
    waiting = true;
    struct Reset {
        ~Reset() { waiting = false; }
    } reset;
    waiter(work);
}

void SetWaiter(Waiter waiter) {
    InstalledWaiter() = std::move(waiter);
}

bool Waiting() {
    return waiting;
}

}  // namespace LongWork
