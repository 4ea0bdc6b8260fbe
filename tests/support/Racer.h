#pragma once

#include <sys/inotify.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Another local account racing the user's commands in the shared library. The library is
// world-writable, so between two system calls of a command any other account may create,
// rename, replace or delete any entry in it. A Racer plays that account: a child process
// running as kUnprivilegedUser that watches folders with inotify and acts the moment the
// command's own item appears, is opened or is changed, for as long as the command runs.
//
//     Racer racer;
//     racer.Watch(profiles)
//         .On(Named(".hv-new-", IN_CREATE, true), SwapForLink(home));
//     ASSERT_TRUE(racer.Start(&why)) << why;
//     ... run the command ...
//     const long acted = racer.Stop();
//
// Predicates and actions run in the racer's process, as the other account: whatever they
// change, that account could change.
namespace testsupport {

// What the racer saw: an event on a watched folder (name empty) or on an entry in it.
struct RaceEvent {
    std::filesystem::path folder;  // the watched folder
    std::string name;              // the entry's name; empty for the folder itself
    std::uint32_t mask = 0;        // the IN_* bits of the event

    std::filesystem::path Path() const { return name.empty() ? folder : folder / name; }
    bool Is(std::uint32_t bits) const { return (mask & bits) != 0; }
};

using RacePredicate = std::function<bool(const RaceEvent&)>;
// True when it changed something (counted by Stop).
using RaceAction = std::function<bool(const RaceEvent&)>;

class Racer {
public:
    // What a watch reports unless told otherwise: entries made, moved in or out, deleted,
    // opened, written and closed, or given another mode.
    static constexpr std::uint32_t kEvents =
        IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_OPEN | IN_CLOSE_WRITE | IN_ATTRIB;

    Racer() = default;
    // Kills the process if it still runs.
    ~Racer();
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

    // Watches a folder that exists when Start is called (the other account must be able to
    // read it).
    Racer& Watch(const std::filesystem::path& folder, std::uint32_t events = kEvents);
    // Also watches each folder that `which` accepts when it appears in a watched folder
    // (made or moved in) or changes its mode there: a folder made during the command (a
    // temporary, a set-aside folder) is watched from then on, with the events of the
    // folder it appeared in. A folder the other account cannot read yet is tried again at
    // its next event.
    Racer& WatchNewFolders(RacePredicate which);
    // Runs `act` at once on every event that `when` accepts, for the whole command.
    Racer& On(RacePredicate when, RaceAction act);
    // Runs `act` over and over while no event waits (a tight loop: flipping an entry back
    // and forth while the command reads it). It gets an event with no folder.
    Racer& Loop(RaceAction act);

    // Starts the process as the other account and returns once its watches are in place.
    // False, with the reason in `why`, when it cannot (not root, a folder it cannot watch).
    bool Start(std::string* why = nullptr);
    // Tells it to stop and waits for it: how many times its actions acted; -1 when it did
    // not report.
    long Stop();
    bool Running() const { return pid_ > 0; }

private:
    struct WatchSpec {
        std::filesystem::path folder;
        std::uint32_t events;
    };
    struct Rule {
        RacePredicate when;
        RaceAction act;
    };
    [[noreturn]] void RunChild(int ready, int control, int result);
    void Kill();

    std::vector<WatchSpec> watches_;
    std::vector<RacePredicate> follow_;
    std::vector<Rule> rules_;
    std::vector<RaceAction> loops_;
    pid_t pid_ = -1;
    int control_ = -1;
    int result_ = -1;
};

// ---- predicates

// An event on the entry `name` (or, with `prefix`, on any entry whose name starts with it)
// that has one of the bits of `mask`.
RacePredicate Named(std::string name, std::uint32_t mask, bool prefix = false);
// An event with one of the bits of `mask` on any entry of a watched folder except the
// racer's own (its staging names).
RacePredicate AnyEntry(std::uint32_t mask);

// ---- actions (run as the other account)

// Swaps `entry` (relative to the event's folder; the event's own entry when empty) for a
// link to `target` with one renameat2(RENAME_EXCHANGE): the link is made under a staging
// name beside it first, so that the entry's name never stands empty, and afterwards that
// staging name holds what the entry was.
RaceAction SwapForLink(std::filesystem::path target, std::string entry = {});
// Renames the event's entry (or `entry`, relative to the event's folder) away, to a staging
// name beside it.
RaceAction RenameAway(std::string entry = {});
// Makes a link at `at` to `target`; a file at `at` holding `contents`; a folder at `at`.
// Each acts when the name is free.
RaceAction PlantLink(std::filesystem::path at, std::filesystem::path target);
RaceAction PlantFile(std::filesystem::path at, std::string contents);
RaceAction PlantFolder(std::filesystem::path at);
// Acts once only: the first time `act` acts.
RaceAction Once(RaceAction act);

// True for the racer's own staging names.
bool IsRacerName(const std::string& name);

// Runs `body` as the other account in a child process (at most `seconds`): true when it
// returned true. The caller is root.
bool AsOtherAccount(const std::function<bool()>& body, int seconds = 30);

}  // namespace testsupport
