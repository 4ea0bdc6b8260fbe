#include "LongWork.h"

#include <mutex>

namespace LongWork {

namespace {

std::mutex waiterMutex;
Waiter& InstalledWaiter() {
    static Waiter waiter;
    return waiter;
}

thread_local bool waiting = false;
thread_local bool inWork = false;

// Sets a flag of this thread for as long as it lives.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace

void Run(const std::function<void()>& work) {
    // A work inside a work, or one asked for while this thread waits (from an event handled
    // meanwhile), runs where it is: the worker is taken.
    if (waiting || inWork) {
        work();
        return;
    }
    Waiter waiter;
    {
        const std::lock_guard lock(waiterMutex);
        waiter = InstalledWaiter();
    }
    if (!waiter) {
        work();
        return;
    }
    const FlagScope scope(waiting);
    waiter([&work] {
        const FlagScope marked(inWork);
        work();
    });
}

void SetWaiter(Waiter waiter) {
    const std::lock_guard lock(waiterMutex);
    InstalledWaiter() = std::move(waiter);
}

bool Waiting() {
    return waiting;
}

bool InWork() {
    return inWork;
}

}  // namespace LongWork
