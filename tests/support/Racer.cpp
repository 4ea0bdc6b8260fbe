/*
 * Runs a forked child as kUnprivilegedUser that watches folders with inotify and applies the
 * test's predicates and actions to each event, or over and over when loop actions exist. Watch,
 * WatchNewFolders, On and Loop only collect settings, and the child gets them as they stand at
 * fork, so all of them must be made before Start. Three pipes connect the processes: the child
 * sends "ready" or a reason on one, Stop writes a byte on the second, and the child answers on the
 * third with its action count.
 */
#include "Racer.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Child.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr const char* kStagingPrefix = ".hv-racer-";

// A fresh staging name (unique within the racer's process and among racers).
std::string StagingName() {
    // The process ID keeps names apart between racers, and the counter keeps them apart within one
    // process.
    static unsigned counter = 0;
    return std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(++counter);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads what the other end writes before it closes, waiting at most `ms` milliseconds.
std::string ReadAll(int fd, int ms) {
    std::string text;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait may last `ms`, so a slow trickle can take longer in total; a timeout, end of
        // file or error returns what has arrived so far.
        if (::poll(&p, 1, ms) <= 0)
            return text;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

// The group list and group ID change before the user ID, since after giving up root the process
// may no longer change them.
bool BecomeOtherAccount() {
    const gid_t gid = kUnprivilegedUser;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) == 0;
}

fs::path EntryPath(const RaceEvent& event, const std::string& entry) {
    if (entry.empty())
        return event.Path();
    return event.folder / entry;  // an absolute entry stands for itself
}

}  // namespace

Racer::~Racer() {
    Kill();
}

Racer& Racer::Watch(const fs::path& folder, std::uint32_t events) {
    watches_.push_back({folder, events});
    return *this;
}

Racer& Racer::WatchNewFolders(RacePredicate which) {
    follow_.push_back(std::move(which));
    return *this;
}

Racer& Racer::On(RacePredicate when, RaceAction act) {
    rules_.push_back({std::move(when), std::move(act)});
    return *this;
}

Racer& Racer::Loop(RaceAction act) {
    loops_.push_back(std::move(act));
    return *this;
}

bool Racer::Start(std::string* why) {
    const auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (pid_ > 0)
        return fail("the racer runs already");
    if (::geteuid() != 0)
        return fail("playing another account needs root (run the tests as root)");
    int ready[2], control[2], result[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        return fail(std::strerror(errno));
    if (pid == 0) {
        ::close(ready[0]);
        ::close(control[1]);
        ::close(result[0]);
        // RunChild never returns, so only the parent continues below; each side closes the ends it
        // does not use, so the parent sees end of file once the child exits.
        RunChild(ready[1], control[0], result[1]);
    }
    pid_ = pid;
    ::close(ready[1]);
    ::close(control[0]);
    ::close(result[1]);
    control_ = control[1];
    result_ = result[0];
    // Waits up to 10 s for "ready" or the child's reason; anything else, including nothing at all,
    // counts as a failed start and the child is killed.
    const std::string answer = ReadAll(ready[0], 10000);
    ::close(ready[0]);
    if (answer != "ready") {
        Kill();
        return fail(answer.empty() ? "the racer did not start" : answer);
    }
    return true;
}

long Racer::Stop() {
    if (pid_ <= 0)
        return -1;
    const char stop = 's';
    WriteAll(control_, &stop, 1);
    // The child leaves its loop on the byte, writes its count as decimal text and exits, and that
    // exit ends this read.
    const std::string count = ReadAll(result_, 10000);
    long acted = -1;
    if (!count.empty())
        acted = std::strtol(count.c_str(), nullptr, 10);
    int status = 0;
    // Waits for 1000 rounds of 5 ms, about 5 s, then kills the child and discards the count.
    for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
        if (waited == 1000) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            acted = -1;
            break;
        }
        ::usleep(5000);
    }
    pid_ = -1;
    ::close(control_);
    ::close(result_);
    control_ = result_ = -1;
    return acted;
}

void Racer::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (control_ >= 0)
        ::close(control_);
    if (result_ >= 0)
        ::close(result_);
    control_ = result_ = -1;
}

void Racer::RunChild(int ready, int control, int result) {
    // Each setup failure sends its reason through the ready pipe, where Start reports it, and the
    // child ends with status 1.
    const auto report = [&](const std::string& text) {
        WriteAll(ready, text.data(), text.size());
        ::_exit(1);
    };
    // Nothing of the test's may run in this process: no exit handlers, no test output.
    if (!BecomeOtherAccount())
        report("the racer could not become the other account");
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        report(std::string("inotify: ") + std::strerror(errno));
    struct Watched {
        fs::path folder;
        std::uint32_t events;
    };
    std::map<int, Watched> watched;
    for (const WatchSpec& w : watches_) {
        // IN_ONLYDIR makes a watch on anything but a folder fail, and any failed watch stops the
        // start with its reason.
        const int wd = ::inotify_add_watch(fd, w.folder.c_str(), w.events | IN_ONLYDIR);
        if (wd < 0)
            report("the other account cannot watch " + w.folder.string() + ": " +
                   std::strerror(errno));
        watched[wd] = {w.folder, w.events};
    }
    WriteAll(ready, "ready", 5);
    ::close(ready);

    long acted = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        pollfd polls[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
        // Without loop actions the child sleeps until an event or a control byte arrives; with
        // them, poll returns at once and the loops spin.
        const int n = ::poll(polls, 2, loops_.empty() ? -1 : 0);
        if (n < 0 && errno != EINTR)
            break;
        // Any activity on the control pipe ends the loop: the stop byte, or a hang-up when the
        // test process closes its end or dies.
        if (polls[1].revents)
            break;
        if (n > 0 && (polls[0].revents & POLLIN)) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                const auto w = watched.find(e->wd);
                if (w == watched.end() || (e->mask & IN_Q_OVERFLOW))
                    continue;
                RaceEvent event{w->second.folder, e->len ? std::string(e->name) : std::string(),
                                e->mask};
                // IN_ATTRIB is included so a new folder that could not be watched yet is tried
                // again when its mode changes; only the first predicate that accepts it adds a
                // watch, using the events of the folder it appeared in.
                if (!event.name.empty() && (e->mask & IN_ISDIR) &&
                    (e->mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB))) {
                    for (const RacePredicate& which : follow_) {
                        if (!which(event))
                            continue;
                        const int wd = ::inotify_add_watch(fd, event.Path().c_str(),
                                                           w->second.events | IN_ONLYDIR);
                        if (wd >= 0)
                            watched[wd] = {event.Path(), w->second.events};
                        break;
                    }
                }
                // Every rule is tried on every event, so one event can make several actions act,
                // and each one adds to the count.
                for (const Rule& rule : rules_)
                    if (rule.when(event) && rule.act(event))
                        ++acted;
            }
        }
        // Loop actions run after each pass, whether or not events came, and receive an empty
        // RaceEvent.
        for (const RaceAction& loop : loops_)
            if (loop(RaceEvent{}))
                ++acted;
    }
    const std::string count = std::to_string(acted);
    WriteAll(result, count.data(), count.size());
    ::_exit(0);
}

// ---- predicates

RacePredicate Named(std::string name, std::uint32_t mask, bool prefix) {
    return [name = std::move(name), mask, prefix](const RaceEvent& e) {
        if (!e.Is(mask) || e.name.empty())
            return false;
        // rfind from position 0 can only match at the start, so this is a prefix test; events on
        // the folder itself never match.
        return prefix ? e.name.rfind(name, 0) == 0 : e.name == name;
    };
}

RacePredicate AnyEntry(std::uint32_t mask) {
    return [mask](const RaceEvent& e) {
        return e.Is(mask) && !e.name.empty() && !IsRacerName(e.name);
    };
}

// ---- actions

RaceAction SwapForLink(fs::path target, std::string entry) {
    return [target = std::move(target), entry = std::move(entry)](const RaceEvent& event) {
        const fs::path item = EntryPath(event, entry);
        struct stat st {};
        // An entry that is already a link is left alone, so a link swapped in earlier is not
        // swapped again on a later event.
        if (::lstat(item.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            return false;  // gone, or a link already (the racer's own, say)
        const fs::path staging = item.parent_path() / StagingName();
        if (::symlink(target.c_str(), staging.c_str()) != 0)
            return false;
        // After the exchange the entry's name holds the link and the staging name holds the
        // original; if the exchange fails, the unused link is removed.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, item.c_str(), RENAME_EXCHANGE) == 0)
            return true;
        ::unlink(staging.c_str());
        return false;
    };
}

RaceAction RenameAway(std::string entry) {
    return [entry = std::move(entry)](const RaceEvent& event) {
        const fs::path item = EntryPath(event, entry);
        const fs::path staging = item.parent_path() / StagingName();
        return ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, staging.c_str(), RENAME_NOREPLACE) ==
               0;
    };
}

RaceAction PlantLink(fs::path at, fs::path target) {
    return [at = std::move(at), target = std::move(target)](const RaceEvent&) {
        return ::symlink(target.c_str(), at.c_str()) == 0;
    };
}

RaceAction PlantFile(fs::path at, std::string contents) {
    return [at = std::move(at), contents = std::move(contents)](const RaceEvent&) {
        // O_EXCL together with O_NOFOLLOW creates the file only when the name is free; a link or
        // file already there makes the open fail.
        const int fd =
            ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = WriteAll(fd, contents.data(), contents.size());
        ::close(fd);
        return written;
    };
}

RaceAction PlantFolder(fs::path at) {
    return [at = std::move(at)](const RaceEvent&) { return ::mkdir(at.c_str(), 0777) == 0; };
}

RaceAction Once(RaceAction act) {
    // The flag is shared through a pointer, so copies of the returned function act only once
    // between them; failed attempts do not use up that one act.
    auto done = std::make_shared<bool>(false);
    return [act = std::move(act), done](const RaceEvent& event) {
        if (*done || !act(event))
            return false;
        *done = true;
        return true;
    };
}

bool IsRacerName(const std::string& name) {
    return name.rfind(kStagingPrefix, 0) == 0;
}

bool AsOtherAccount(const std::function<bool()>& body, int seconds) {
    if (::geteuid() != 0)
        return false;
    // The body's result becomes exit code 0 or 1, and only a child that finished with 0 gives
    // true; without root, nothing runs.
    const ChildResult result = RunInChild([&] { return body() ? 0 : 1; }, seconds, true);
    return result.finished && result.code == 0;
}

}  // namespace testsupport
