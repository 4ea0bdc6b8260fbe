/*
 * Makes chosen file-system calls of this process fail on demand. The extern "C" functions take the
 * place of the C library's open, stat, rename, mkdir, unlink, write, copy_file_range, fsync and
 * fchmod entry points. Each wrapper asks Due whether the armed Fault applies and otherwise calls
 * the next definition that dlsym(RTLD_NEXT) finds. Arm installs one fault and resets the count,
 * Disarm stops it and reports whether it fired, and Counted gives the number of matching calls so
 * far. All of this state is shared under one mutex, with an atomic flag for the unarmed case.
 */
#include "FaultInjection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace testsupport::faults {

namespace {

std::mutex lock;
Fault armed;
// Read without the lock, so unarmed calls pay for one atomic load only.
std::atomic<bool> active{false};
int counted = 0;
bool fired = false;

// The path a call names: `name` itself when absolute, otherwise under the folder `dir`.
std::string PathOf(int dir, const char* name) {
    // An absolute name is returned as it is, and dir is ignored.
    if (name && name[0] == '/')
        return name;
    char buffer[PATH_MAX] = {};
    if (dir == AT_FDCWD) {
        if (!::getcwd(buffer, sizeof buffer))
            return {};
    } else {
        char proc[64];
        // Any other descriptor is resolved through its /proc link: descriptor 3 open on /tmp/lib
        // with name "Alpha" gives "/tmp/lib/Alpha".
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", dir);
        const ssize_t n = ::readlink(proc, buffer, sizeof buffer - 1);
        // An unresolvable folder gives an empty path.
        if (n < 0)
            return {};
        buffer[n] = '\0';
    }
    std::string path = buffer;
    // A null or empty name, as in descriptor calls, gives the descriptor's own path.
    if (name && name[0] != '\0')
        path += std::string("/") + name;
    return path;
}

// True when this call of the kind is to fail (and then errno is set).
bool Due(Call call, int dir, const char* name) {
    if (!active.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> guard(lock);
    // Checked again under the lock, since Disarm may have run in between.
    if (!active || armed.call != call)
        return false;
    const std::string path = PathOf(dir, name);
    // A prefix test, so an empty `under` matches every path, even an empty one.
    if (path.compare(0, armed.under.size(), armed.under) != 0)
        return false;
    if (!armed.contains.empty() && path.find(armed.contains) == std::string::npos)
        return false;
    ++counted;
    // Only matching calls are counted. With nth 2, the first passes, the second fails, and the
    // third fails only when onward is set.
    if (counted < armed.nth || (counted > armed.nth && !armed.onward))
        return false;
    fired = true;
    // errno is set for the caller, and the wrapper returns -1 without making the call.
    errno = armed.error;
    return true;
}

// Descriptor calls are matched on the path the descriptor is open on.
bool DueFd(Call call, int fd) {
    return Due(call, fd, nullptr);
}

template <class F>
F Next(const char* name) {
    // RTLD_NEXT finds the definition that comes after this one in search order, so a wrapper
    // reaches the C library rather than calling itself.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

const char* NameOf(Call call) {
    switch (call) {
        case Call::Open:
            return "open";
        case Call::Stat:
            return "stat";
        case Call::Rename:
            return "rename";
        case Call::Mkdir:
            return "mkdir";
        case Call::Unlink:
            return "unlink";
        case Call::Write:
            return "write";
        case Call::Fsync:
            return "fsync";
        case Call::Chmod:
            // Labelled by the one entry point that counts as Chmod.
            return "fchmod";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void Arm(const Fault& fault) {
    const std::lock_guard<std::mutex> guard(lock);
    // A new fault replaces any earlier one; the count and the fired flag start again.
    armed = fault;
    counted = 0;
    fired = false;
    active = true;
}

bool Disarm() {
    const std::lock_guard<std::mutex> guard(lock);
    active = false;
    // Whether any call failed since Arm.
    return fired;
}

int Counted() {
    const std::lock_guard<std::mutex> guard(lock);
    return counted;
}

}  // namespace testsupport::faults

using testsupport::faults::Call;
using testsupport::faults::Due;
using testsupport::faults::DueFd;
using testsupport::faults::Next;

// The C library's entry points, as the code under test calls them.
extern "C" {

int openat(int dir, const char* name, int flags, ...) {
    mode_t mode = 0;
    // The mode is read only when the caller must have passed one; otherwise 0 is passed on, and
    // the call ignores it.
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, unsigned));
        va_end(args);
    }
    // Looked up once, on this wrapper's first call.
    static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    return Due(Call::Open, dir, name) ? -1 : next(dir, name, flags, mode);
}

int open(const char* name, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, unsigned));
        va_end(args);
    }
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    return Due(Call::Open, AT_FDCWD, name) ? -1 : next(name, flags, mode);
}

int fstatat(int dir, const char* name, struct stat* st, int flags) {
    static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return Due(Call::Stat, dir, name) ? -1 : next(dir, name, st, flags);
}

int stat(const char* name, struct stat* st) {
    static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
    return Due(Call::Stat, AT_FDCWD, name) ? -1 : next(name, st);
}

// stat, lstat, fstatat and statx all count as Call::Stat.
int lstat(const char* name, struct stat* st) {
    static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    return Due(Call::Stat, AT_FDCWD, name) ? -1 : next(name, st);
}

int statx(int dir, const char* name, int flags, unsigned mask, struct statx* st) {
    static const auto next = Next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    return Due(Call::Stat, dir, name) ? -1 : next(dir, name, flags, mask, st);
}

int renameat2(int from, const char* a, int to, const char* b, unsigned flags) {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    // Renames are matched on the destination path, not the source.
    return Due(Call::Rename, to, b) ? -1 : next(from, a, to, b, flags);
}

int renameat(int from, const char* a, int to, const char* b) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return Due(Call::Rename, to, b) ? -1 : next(from, a, to, b);
}

int rename(const char* a, const char* b) {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return Due(Call::Rename, AT_FDCWD, b) ? -1 : next(a, b);
}

int mkdirat(int dir, const char* name, mode_t mode) {
    static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
    return Due(Call::Mkdir, dir, name) ? -1 : next(dir, name, mode);
}

int mkdir(const char* name, mode_t mode) {
    static const auto next = Next<int (*)(const char*, mode_t)>("mkdir");
    return Due(Call::Mkdir, AT_FDCWD, name) ? -1 : next(name, mode);
}

int unlinkat(int dir, const char* name, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    return Due(Call::Unlink, dir, name) ? -1 : next(dir, name, flags);
}

int unlink(const char* name) {
    static const auto next = Next<int (*)(const char*)>("unlink");
    return Due(Call::Unlink, AT_FDCWD, name) ? -1 : next(name);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return DueFd(Call::Write, fd) ? -1 : next(fd, data, size);
}

ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t size, unsigned flags) {
    static const auto next =
        Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    // copy_file_range counts as Call::Write, matched on the descriptor it writes to.
    return DueFd(Call::Write, out) ? -1 : next(in, inAt, out, outAt, size, flags);
}

int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    return DueFd(Call::Fsync, fd) ? -1 : next(fd);
}

int fchmod(int fd, mode_t mode) {
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    // Only fchmod is wrapped for Chmod, so mode changes made by path are never failed.
    return DueFd(Call::Chmod, fd) ? -1 : next(fd, mode);
}

}  // extern "C"
