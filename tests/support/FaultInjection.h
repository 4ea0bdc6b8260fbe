#pragma once

#include <cerrno>
#include <string>

// Fails this process's system calls on demand: the N-th call of a kind (or that call and every
// later one), with an error of the test's choosing, counted only for calls that reach items
// under a folder of the test's own, and optionally only those whose path holds a given text.
//
// FaultInjection.cpp defines the C library's entry points for these calls in the executable
// that links it (and only there: link it into a test executable of its own, never into the
// shared test library). Each call goes on to the C library unless a fault is armed and due.
//
//     testsupport::faults::Arm({Call::Rename, 3, ENOSPC, root});
//     ... run the command ...
//     bool hit = testsupport::faults::Disarm();  // true when the fault was due and fired
namespace testsupport::faults {

enum class Call {
    Open,    // open, openat
    Stat,    // stat, lstat, fstatat, statx
    Rename,  // rename, renameat, renameat2
    Mkdir,   // mkdir, mkdirat
    Unlink,  // unlink, unlinkat
    Write,   // write, copy_file_range (to a file under the folder)
    Fsync,   // fsync
    Chmod,   // fchmod
};
const char* NameOf(Call call);

struct Fault {
    Call call = Call::Stat;
    int nth = 1;           // the first call that fails, counted from 1 since Arm
    int error = EIO;       // what it fails with
    std::string under;     // only calls on items under this folder count
    std::string contains;  // when not empty: only paths that hold this text count
    bool onward = false;   // every counted call from the nth on fails, not the nth alone
};

// Starts counting (and failing) calls as `fault` says.
void Arm(const Fault& fault);
// Stops; true when at least one call failed.
bool Disarm();
// The calls counted since Arm (of the armed kind, under the folder, holding the text).
int Counted();

}  // namespace testsupport::faults
