#include "FolderChanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "FileOps.h"

struct FolderChanges::Watch {
    int folder = -1;  // the watched folder, held so that its identity stays known
    int events = -1;  // the inotify instance
    std::pair<std::uint64_t, std::uint64_t> id;
    bool changed = false;

    ~Watch() {
        if (events >= 0)
            ::close(events);
        if (folder >= 0)
            ::close(folder);
    }
};

FolderChanges::FolderChanges(const FolderItem& folder) {
#ifdef __linux__
    auto watch = std::make_shared<Watch>();
    watch->folder =
        ::open(folder.NativePath().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (watch->folder < 0 || ::fstat(watch->folder, &st) != 0)
        return;
    watch->id = FileOps::IdOf(st);
    // The path may name another folder by now than the item does: then nothing is watched.
    if (watch->id != folder.FileId())
        return;
    watch->events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->events < 0)
        return;
    // The very folder held, not a path looked up again.
    const std::string held = "/proc/self/fd/" + std::to_string(watch->folder);
    constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(watch->events, held.c_str(), kMask) < 0)
        return;
    watch_ = std::move(watch);
#else
    (void)folder;
#endif
}

bool FolderChanges::Unchanged(const FolderItem& folder) const {
    if (!watch_ || watch_->changed)
        return false;
#ifdef __linux__
    // Any event at all (an overflow of the queue included) is a change.
    alignas(std::uint32_t) char buffer[4096];
    const ssize_t n = ::read(watch_->events, buffer, sizeof buffer);
    if (n != -1 || errno != EAGAIN)
        watch_->changed = true;
#endif
    if (!watch_->changed && folder.FileId() != watch_->id)
        watch_->changed = true;
    return !watch_->changed;
}
