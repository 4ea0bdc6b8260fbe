#include "FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Exceptions.h"
#include "FileOps.h"
#include "Host.h"
#include "LongWork.h"
#include "SpecialFolder.h"
#include "TextStream.h"

namespace fs = std::filesystem;
using FileOps::Fd;

struct FolderItem::State {
    fs::path path;
    bool resolveLinks = true;
    // Everything obtained through this folder lies in shared ground (see FolderItem.h).
    bool shared = false;
    int lastError = 0;
    // The folder object this item was obtained through; its error code also receives
    // this item's failures.
    std::shared_ptr<State> folder;
    // Reached through `folder`'s descriptor; otherwise by its path.
    bool throughFolder = false;
    // Named by a child name that names nothing (see Child); the path is empty.
    bool invalid = false;
    // This folder, open: kept once an item was reached through it, or held (HoldOpen), or
    // made through this object.
    Fd own;
    // The folder was made through this object (CreateAsFolder, MakeTemporaryFolder): what is
    // inside is the program's own, to be made removable when it goes.
    bool made = false;
    // The last copy through this object was complete but for links it left out.
    bool linksLeftOut = false;
};

// Where an item is: an open folder and the item's name in it.
struct FolderItem::Place {
    int dir = -1;
    Fd owned;  // the folder, when it was opened for this use alone
    std::string name;
    int error = 0;
    bool inside = false;  // a target inside the destination folder (TargetIn)
};

namespace {

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

fs::path Normalised(const fs::path& path) {
    fs::path p = path.is_absolute() ? path : fs::absolute(path);
    p = p.lexically_normal();
    // A trailing separator leaves an empty last element: "/a/b/" names /a/b.
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

}  // namespace

FolderItem::FolderItem(const fs::path& path, bool resolveLinks)
    : state_(std::make_shared<State>()) {
    state_->path = Normalised(path);
    state_->resolveLinks = resolveLinks;
}

FolderItem::FolderItem(std::shared_ptr<State> state) : state_(std::move(state)) {}

FolderItem::State& FolderItem::S() const {
    if (!state_)
        throw NilObjectException();
    return *state_;
}

void FolderItem::Record(int code, const FolderItem* dest) const {
    State& s = S();
    s.lastError = code;
    if (code == 0)
        return;
    if (s.folder)
        s.folder->lastError = code;
    if (dest && dest->state_)
        dest->state_->lastError = code;
}

FolderItem::MoveResult FolderItem::Fail(int code, const FolderItem& dest) const {
    Record(code, &dest);
    return MoveResult::Failed;
}

// The descriptor through which the items inside folder `f` are reached: its own, opened now
// through its folder and kept, for a folder obtained through another; opened now from its path
// (and kept in `owned` for this use alone) for a folder made from a path, unless it is held.
int FolderItem::FolderFd(State& f, Fd& owned, int& error) {
    error = 0;
    if (f.own)
        return f.own.get();
    if (f.invalid) {
        error = EINVAL;
        return -1;
    }
    if (!f.throughFolder || !f.folder) {
        error = FileOps::OpenFolder(AT_FDCWD, f.path.c_str(), f.resolveLinks, owned);
        return owned.get();
    }
    Fd parentOwned;
    const int parent = FolderFd(*f.folder, parentOwned, error);
    if (error)
        return -1;
    error = FileOps::OpenFolder(parent, f.path.filename().c_str(), f.resolveLinks, f.own);
    return f.own.get();
}

FolderItem::Place FolderItem::Locate() const {
    State& s = S();
    Place p;
    if (s.invalid) {
        p.error = EINVAL;
        return p;
    }
    p.name = s.path.filename().string();
    if (s.throughFolder && s.folder) {
        p.dir = FolderFd(*s.folder, p.owned, p.error);
    } else if (p.name.empty() || !s.path.has_parent_path()) {
        p.error = EINVAL;  // the root folder has no folder to be reached through
    } else {
        p.error = FileOps::OpenFolder(AT_FDCWD, s.path.parent_path().c_str(), true, p.owned);
        p.dir = p.owned.get();
    }
    return p;
}

FolderItem FolderItem::Derived(const std::string& name, bool resolveLinks) const {
    State& s = S();
    auto child = std::make_shared<State>();
    child->folder = state_;
    child->throughFolder = true;
    child->shared = s.shared;
    child->resolveLinks = resolveLinks && !s.shared;
    child->invalid = s.invalid || !IsPlainName(name);
    if (!child->invalid)
        child->path = s.path / name;
    return FolderItem(std::move(child));
}

FolderItem FolderItem::Child(const std::string& name) const {
    return Derived(name, true);
}

FolderItem FolderItem::TrueChild(const std::string& name) const {
    return Derived(name, false);
}

FolderItem FolderItem::Parent() const {
    const fs::path& p = S().path;
    if (S().invalid || p == p.root_path() || !p.has_parent_path())
        return {};
    return FolderItem(p.parent_path());
}

FolderEntries FolderItem::Entries(Order order) const {
    FolderEntries result;
    result.folder_ = *this;
    Fd owned;
    int error = 0;
    const int fd = FolderFd(S(), owned, error);
    if (!error)
        result.entries_ = FileOps::ReadFolder(fd, error, order == Order::ByName);
    S().lastError = error;
    return result;
}

int FolderItem::Count() const {
    return Entries().Count();
}

FolderItem FolderItem::Item(int index) const {
    return Entries().Item(index);
}

FolderItem FolderItem::TrueItem(int index) const {
    return Entries().TrueItem(index);
}

void FolderItem::MarkShared() {
    S().shared = true;
}

bool FolderItem::IsShared() const {
    return S().shared;
}

bool FolderItem::HoldOpen() {
    State& s = S();
    if (s.own)
        return true;
    Fd owned;
    int error = 0;
    FolderFd(s, owned, error);
    if (!error && !s.own)
        s.own = std::move(owned);
    // A shared lock says that the folder is in use: nobody takes it for a temporary that its
    // maker left behind while it is away under such a name.
    if (!error)
        ::flock(s.own.get(), LOCK_SH | LOCK_NB);
    Record(error);
    return !error;
}

bool FolderItem::HoldOpenAllowingOwnLink() {
    State& s = S();
    if (s.own)
        return true;
    const Place p = Locate();
    struct stat st {};
    int error = p.error ? p.error : FileOps::StatAt(p.dir, p.name.c_str(), false, st);
    if (!error && !S_ISLNK(st.st_mode))
        return HoldOpen();
    if (!error)
        error = FileOps::OpenThroughOwnLink(p.dir, p.name, s.own);
    Record(error);
    return !error;
}

// The identity of the folder an object holds, {0, 0} for none.
static FileOps::FileId HeldId(const Fd& own) {
    struct stat st {};
    return own && ::fstat(own.get(), &st) == 0 ? FileOps::IdOf(st) : FileOps::FileId{0, 0};
}

// True when the name in `dir` holds the item `id` (any item when `id` is {0, 0}).
static bool Holds(int dir, const std::string& name, const FileOps::FileId& id) {
    struct stat st {};
    return id == FileOps::FileId{0, 0} ||
           (FileOps::StatAt(dir, name.c_str(), false, st) == 0 && FileOps::IdOf(st) == id);
}

// For a folder this object holds: its own state, wherever it is by now (a removed folder
// has no links left).
static bool HeldFolder(const Fd& own, bool& exists) {
    if (!own)
        return false;
    struct stat st {};
    exists = ::fstat(own.get(), &st) == 0 && st.st_nlink > 0;
    return true;
}

bool FolderItem::Exists() const {
    return LookUp() == 0;
}

int FolderItem::LookUp() const {
    if (S().invalid)
        return ENOENT;
    int error = 0;
    if (const Fd& own = S().own) {
        struct stat st {};
        if (::fstat(own.get(), &st) != 0)
            error = errno;
        else if (st.st_nlink == 0)
            error = ENOENT;
    } else {
        const Place p = Locate();
        struct stat st {};
        error = p.error ? p.error : FileOps::StatAt(p.dir, p.name.c_str(), S().resolveLinks, st);
    }
    return error == ENOTDIR ? ENOENT : error;
}

bool FolderItem::Directory() const {
    if (bool exists; HeldFolder(S().own, exists))
        return exists;
    const Place p = Locate();
    struct stat st {};
    return !p.error && FileOps::StatAt(p.dir, p.name.c_str(), S().resolveLinks, st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool FolderItem::IsAlias() const {
    const Place p = Locate();
    struct stat st {};
    return !p.error && FileOps::StatAt(p.dir, p.name.c_str(), false, st) == 0 &&
           S_ISLNK(st.st_mode);
}

bool FolderItem::IsTrusted() const {
    const Place p = Locate();
    struct stat st {};
    return !p.error && FileOps::StatAt(p.dir, p.name.c_str(), false, st) == 0 &&
           (st.st_uid == ::geteuid() || st.st_uid == 0);
}

bool FolderItem::Visible() const {
    const std::string name = Name();
    return !(name.size() > 0 && name[0] == '.') && !Host::IsHiddenByFlag(S().path);
}

void FolderItem::SetVisible(bool visible) {
    if (!S().invalid)
        Host::SetHiddenFlag(S().path, !visible);
}

bool FolderItem::IsWriteable() const {
    const Place p = Locate();
    return !p.error && ::faccessat(p.dir, p.name.c_str(), W_OK,
                                   S().resolveLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

std::string FolderItem::Name() const {
    return S().path.filename().string();
}

void FolderItem::SetName(const std::string& newName) {
    State& s = S();
    if (s.invalid || !IsPlainName(newName))
        return Record(EINVAL);
    const Place p = Locate();
    if (p.error)
        return Record(p.error);
    int err = FileOps::RenameNoReplace(p.dir, p.name, p.dir, newName);
    struct stat old {
    }, now{};
    // A change of case of the same item is let through where the file system ignores case.
    if (err == EEXIST && FileOps::StatAt(p.dir, p.name.c_str(), false, old) == 0 &&
        FileOps::StatAt(p.dir, newName.c_str(), false, now) == 0 &&
        FileOps::IdOf(old) == FileOps::IdOf(now))
        err = ::renameat(p.dir, p.name.c_str(), p.dir, newName.c_str()) == 0 ? 0 : errno;
    // A folder this object holds must be what took the name: another account may have put
    // something else in its place meanwhile, which goes back where it was.
    struct stat held {};
    if (!err && s.own && ::fstat(s.own.get(), &held) == 0 &&
        (FileOps::StatAt(p.dir, newName.c_str(), false, now) != 0 ||
         FileOps::IdOf(now) != FileOps::IdOf(held))) {
        FileOps::RenameNoReplace(p.dir, newName, p.dir, p.name);
        err = ESTALE;
    }
    if (err == 0) {
        s.path = s.path.parent_path() / newName;
        // A folder of the program's own that steps aside under a temporary name is recorded as
        // one, so that it goes when its maker is killed.
        if (s.own && s.made && FileOps::IsTemporaryName(newName))
            FileOps::RecordTemporary(p.dir, newName, s.own.get());
    }
    Record(err);
}

void FolderItem::ExchangeWith(FolderItem& other) {
    State& a = S();
    State& b = other.S();
    Place pa = Locate();
    Place pb = other.Locate();
    int err = pa.error ? pa.error : pb.error;
    // A folder either object holds must be what its name holds, before and after: another
    // account may have put something else in its place meanwhile.
    const FileOps::FileId ida = HeldId(a.own), idb = HeldId(b.own);
    if (!err && (!Holds(pa.dir, pa.name, ida) || !Holds(pb.dir, pb.name, idb)))
        err = ESTALE;
    if (!err)
        err = FileOps::Exchange(pa.dir, pa.name, pb.dir, pb.name);
    if (!err && (!Holds(pb.dir, pb.name, ida) || !Holds(pa.dir, pa.name, idb))) {
        FileOps::Exchange(pa.dir, pa.name, pb.dir, pb.name);
        err = ESTALE;
    }
    if (!err) {
        std::swap(a.path, b.path);
        std::swap(a.folder, b.folder);
        std::swap(a.throughFolder, b.throughFolder);
    }
    Record(err);
    other.Record(err);
}

int FolderItem::Permissions() const {
    const Place p = Locate();
    struct stat st {};
    if (p.error || FileOps::StatAt(p.dir, p.name.c_str(), S().resolveLinks, st) != 0)
        return 0;
    return int(st.st_mode & 07777);
}

void FolderItem::SetPermissions(int mode) {
    // Recorded on this object only: a refused permission change does not make the copy or
    // move that brought the item fail.
    State& s = S();
    if (s.own) {
        s.lastError = FileOps::ChangeModeOf(s.own.get(), mode_t(mode));
        return;
    }
    const Place p = Locate();
    s.lastError = p.error ? p.error : FileOps::ChangeMode(p.dir, p.name, mode_t(mode));
}

std::int64_t FolderItem::MacVRefNum() const {
    fs::path p = S().path;
    struct stat st {};
    while (::stat(p.c_str(), &st) != 0) {
        if (!p.has_parent_path() || p == p.parent_path())
            return 0;
        p = p.parent_path();
    }
    return std::int64_t(st.st_dev);
}

std::pair<std::uint64_t, std::uint64_t> FolderItem::FileId() const {
    const Place p = Locate();
    struct stat st {};
    if (p.error || FileOps::StatAt(p.dir, p.name.c_str(), S().resolveLinks, st) != 0)
        return {0, 0};
    return FileOps::IdOf(st);
}

bool FolderItem::LinksLeftOut() const {
    return S().linksLeftOut;
}

int FolderItem::LastErrorCode() const {
    return S().lastError;
}

void FolderItem::ClearLastErrorCode() {
    S().lastError = 0;
}

const fs::path& FolderItem::NativePath() const {
    return S().path;
}

std::string FolderItem::POSIXPath() const {
    return S().path.string();
}

void FolderItem::CreateAsFolder() {
    State& s = S();
    const Place p = Locate();
    if (p.error)
        return Record(p.error);
    Fd made;
    const int err = FileOps::MakeFolder(p.dir, p.name, s.shared ? S_IRWXU : 0777, made);
    if (!err) {
        // A folder made closed (0700) is in use while this object holds it: nobody takes it
        // for one that a killed command left behind (see FileOps::FinishLeftBehind).
        if (s.shared)
            ::flock(made.get(), LOCK_SH | LOCK_NB);
        s.own = std::move(made);
        s.made = true;
    }
    Record(err);
}

FolderItem FolderItem::MakeTemporaryFolder() const {
    Fd owned;
    int error = 0;
    const int dir = FolderFd(S(), owned, error);
    std::string name;
    Fd made;
    if (!error)
        error = FileOps::MakeTemporaryFolder(dir, name, made);
    Record(error);
    if (error)
        return {};
    FolderItem temporary = TrueChild(name);
    temporary.S().own = std::move(made);
    temporary.S().made = true;
    return temporary;
}

bool FolderItem::FinishLeftBehind(int mode) {
    const Place p = Locate();
    return !p.error && FileOps::FinishLeftBehind(p.dir, p.name, mode_t(mode)) == 0;
}

void FolderItem::OwePermissions(int mode) {
    const State& s = S();
    const Place p = Locate();
    if (p.error)
        return;
    if (s.own)
        return FileOps::RecordOwedMode(p.dir, s.own.get(), mode_t(mode));
    const Fd item(::openat(p.dir, p.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (item)
        FileOps::RecordOwedMode(p.dir, item.get(), mode_t(mode));
}

void FolderItem::GiveOwedPermissions() const {
    Fd owned;
    int error = 0;
    const int dir = FolderFd(S(), owned, error);
    if (!error)
        FileOps::GiveOwedModes(dir);
}

// True when a move into `dest`, which lands at `target`, goes into the user's Trash: the
// folder it lands in is the Trash's own folder, told by its device and inode (the folder held
// open, never a path looked up again, never through a link in shared ground). A Trash that
// does not exist yet is named by the user's own folder item for it.
bool FolderItem::IsTrashFolder(const Place& target, const FolderItem& dest) {
    const FolderItem trash = SpecialFolder::Trash();
    struct stat st {
    }, landing{};
    if (target.inside)
        return !target.error && ::stat(trash.NativePath().c_str(), &st) == 0 &&
               ::fstat(target.dir, &landing) == 0 && FileOps::IdOf(st) == FileOps::IdOf(landing);
    return !dest.S().shared && !dest.S().throughFolder && dest.NativePath() == trash.NativePath() &&
           ::lstat(trash.NativePath().c_str(), &st) != 0;
}

// Where a copy or move into `dest` lands: inside dest when it is an existing folder (under
// this item's name), otherwise at dest's own place.
FolderItem::Place FolderItem::TargetIn(const FolderItem& dest) const {
    if (dest.IsNil())
        throw NilObjectException();
    Place into;
    into.name = Name();
    into.inside = true;
    // A folder the object holds is the one it lands in, whatever its name holds by now.
    if (dest.S().own) {
        into.dir = dest.S().own.get();
        return into;
    }
    Place q = dest.Locate();
    struct stat st {};
    if (q.error || FileOps::StatAt(q.dir, q.name.c_str(), dest.S().resolveLinks, st) != 0 ||
        !S_ISDIR(st.st_mode))
        return q;
    into.dir = FolderFd(dest.S(), into.owned, into.error);
    return into;
}

// How a copy from this item into `dest` treats links and modes: out of shared ground into the
// user's own folders nothing comes through a link that leads out of what is copied, and
// everything gets the user's ordinary modes; from the user's own folders into shared ground
// only the user's own links are followed.
FileOps::CopyOptions FolderItem::LinkRules(const FolderItem& dest) const {
    FileOps::CopyOptions options;
    if (S().shared && !dest.S().shared) {
        options.links = FileOps::CopyLinks::ReachedInside;
        options.ordinaryModes = true;
    } else if (!S().shared && dest.S().shared) {
        options.links = FileOps::CopyLinks::FollowOwn;
    }
    return options;
}

void FolderItem::CopyFileTo(const FolderItem& dest) {
    CopyFileTo(dest, CopyRules{});
}

void FolderItem::CopyFileTo(const FolderItem& dest, const CopyRules& rules) {
    const Place target = TargetIn(dest);
    if (S().invalid || dest.S().invalid)
        return Record(EINVAL, &dest);
    const Place source = Locate();
    if (source.error || target.error)
        return Record(source.error ? source.error : target.error, &dest);
    FileOps::CopyOptions options = LinkRules(dest);
    options.followTop = S().resolveLinks;
    if (!options.ordinaryModes)
        options.everyMode = mode_t(rules.everyMode);
    options.leaveOut = rules.leaveOut;
    // Into a private temporary of this process's own, a folder is built under its name at
    // once: the temporary takes its own name only when everything in it is complete.
    struct stat into {};
    options.intoPrivateTemporary =
        target.inside && dest.S().own && FileOps::IsTemporaryName(dest.Name()) &&
        ::fstat(target.dir, &into) == 0 && into.st_uid == ::geteuid() && (into.st_mode & 077) == 0;
    options.sync = rules.sync;
    FileOps::FileId made{0, 0};
    int err = 0, leftOut = 0;
    LongWork::Run([&] {
        err = FileOps::Copy(source.dir, source.name, target.dir, target.name, options, &made,
                            &leftOut);
    });
    // Links left out make the copy incomplete, which the caller is told as ELOOP.
    S().linksLeftOut = !err && leftOut;
    Record(err ? err : leftOut ? ELOOP : 0, &dest);
}

FolderItem::MoveResult FolderItem::MoveFileTo(const FolderItem& dest) {
    return Move(dest, true);
}

bool FolderItem::MoveWithinVolume(const FolderItem& dest) {
    return Move(dest, false) == MoveResult::Moved;
}

FolderItem::MoveResult FolderItem::Move(const FolderItem& dest, bool mayCopy) {
    if (dest.IsNil())
        throw NilObjectException();
    State& s = S();
    if (s.invalid || dest.S().invalid)
        return Fail(EINVAL, dest);
    const Place source = Locate();
    if (source.error)
        return Fail(source.error, dest);
    struct stat st {};
    if (const int err = FileOps::StatAt(source.dir, source.name.c_str(), false, st))
        return Fail(err, dest);
    // A folder this object holds moves only while its name holds it: another account may
    // have put something else in its place.
    const FileOps::FileId held = HeldId(s.own);
    if (held != FileOps::FileId{0, 0} && held != FileOps::IdOf(st))
        return Fail(ESTALE, dest);

    const Place target = TargetIn(dest);
    if (mayCopy && IsTrashFolder(target, dest)) {
        fs::path inTrash;
        int err = 0;
        LongWork::Run([&] { err = Host::MoveToTrash(source.dir, source.name, s.path, inTrash); });
        if (err)
            return Fail(err, dest);
        s.path = inTrash;
        s.throughFolder = false;
        Record(0);
        return MoveResult::Moved;
    }
    if (target.error)
        return Fail(target.error, dest);
    const bool into = target.inside;
    const fs::path targetPath = into ? dest.NativePath() / target.name : dest.NativePath();
    auto arrived = [&] {
        s.path = targetPath;
        if (into) {
            s.folder = dest.state_;
            s.throughFolder = true;
        } else {
            s.folder = dest.S().folder;
            s.throughFolder = dest.S().throughFolder;
        }
        Record(0);
    };

    int err = FileOps::RenameNoReplace(source.dir, source.name, target.dir, target.name);
    if (err == 0 && !Holds(target.dir, target.name, FileOps::IdOf(st))) {
        // Replaced between the look and the rename: what moved goes back.
        FileOps::RenameNoReplace(target.dir, target.name, source.dir, source.name);
        err = ESTALE;
    }
    if (err == 0) {
        arrived();
        return MoveResult::Moved;
    }
    if (err != EXDEV || !mayCopy)
        return Fail(err, dest);
    // Another file system, or another mount of this one: copy completely; the source stays
    // for the caller to remove. A source that could not be removed afterwards is not copied
    // at all, so that the move either can be completed or leaves the source whole and the
    // destination untouched.
    if (FileOps::StatAt(target.dir, target.name.c_str(), false, st) == 0)
        return Fail(EEXIST, dest);
    // A move carries links as links, except out of shared ground into the user's folders.
    FileOps::CopyOptions options;
    if (S().shared && !dest.S().shared)
        options = LinkRules(dest);
    options.sync = true;
    options.removable = true;
    FileOps::FileId made{0, 0};
    int copyErr = 0, leftOut = 0;
    LongWork::Run([&] {
        copyErr = FileOps::Copy(source.dir, source.name, target.dir, target.name, options, &made,
                                &leftOut);
    });
    if (!copyErr && leftOut) {  // an incomplete copy never completes a move
        LongWork::Run([&] {
            if (FileOps::StatAt(target.dir, target.name.c_str(), false, st) == 0 &&
                FileOps::IdOf(st) == made)
                FileOps::RemoveTree(target.dir, target.name);
        });
        copyErr = ELOOP;
    }
    if (copyErr)
        return Fail(copyErr, dest);
    // The copy counts only where it can be found again: under its name in its folder, on a
    // volume still mounted (one detached meanwhile holds a copy that nobody will see).
    struct stat there {};
    if (!FileOps::StillMounted(target.dir) ||
        FileOps::StatAt(target.dir, target.name.c_str(), false, there) != 0 ||
        FileOps::IdOf(there) != made) {
        LongWork::Run([&] {
            if (FileOps::StatAt(target.dir, target.name.c_str(), false, st) == 0 &&
                FileOps::IdOf(st) == made)
                FileOps::RemoveTree(target.dir, target.name);
        });
        return Fail(ENODEV, dest);
    }
    arrived();
    return MoveResult::Copied;
}

void FolderItem::Delete() {
    const Place p = Locate();
    if (p.error)
        return Record(p.error);
    const char* name = p.name.c_str();
    if (::unlinkat(p.dir, name, 0) == 0)
        return Record(0);
    const int err = errno;
    if (err != EISDIR && err != EPERM)
        return Record(err);
    if (::unlinkat(p.dir, name, AT_REMOVEDIR) == 0)
        return Record(0);
    Record(errno == ENOTDIR ? err : errno);
}

void FolderItem::DeleteAll() {
    State& s = S();
    const Place p = Locate();
    if (p.error)
        return Record(p.error);
    int err = 0;
    LongWork::Run([&] {
        if (!s.own) {
            err = FileOps::RemoveTree(p.dir, p.name);
            return;
        }
        // A folder this object holds is emptied through its own descriptor; its name goes
        // only while it still names that folder.
        struct stat held {
        }, named{};
        if (::fstat(s.own.get(), &held) != 0) {
            err = errno;
            return;
        }
        err = FileOps::RemoveContents(s.own.get(), s.made);
        if (!err && FileOps::StatAt(p.dir, p.name.c_str(), false, named) == 0 &&
            FileOps::IdOf(named) == FileOps::IdOf(held)) {
            if (::unlinkat(p.dir, p.name.c_str(), AT_REMOVEDIR) != 0)
                err = errno;
            else if (s.made && FileOps::IsTemporaryName(p.name))
                FileOps::ForgetTemporary(p.dir, p.name);
        }
    });
    Record(err);
}

int FolderItem::ZipTo(const FolderItem& dest, const std::string& name, std::string& archiveName,
                      std::string& message, FileOps::LeftOut* leftOut) {
    if (dest.IsNil())
        throw NilObjectException();
    const Place source = Locate();
    Place target;
    target.dir = FolderFd(dest.S(), target.owned, target.error);
    int err = source.error ? source.error : target.error;
    if (err) {
        message = std::strerror(err);
        Record(err, &dest);
        return err;
    }
    FileOps::LeftOut ignored;
    LongWork::Run([&] {
        // Written into a file without a name in the destination folder (or, where the file
        // system has none, into a private folder there), so that nobody can open it meanwhile.
        Fd privateFolder;
        std::string privateName;
        Fd out(::openat(target.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!out) {
            if ((err = FileOps::MakeTemporaryFolder(target.dir, privateName, privateFolder)))
                return;
            out =
                Fd(::openat(privateFolder.get(), "archive.zip",
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
            if (!out) {
                err = errno;
                ::unlinkat(target.dir, privateName.c_str(), AT_REMOVEDIR);
                return;
            }
        }
        mode_t readers = 0;
        err = FileOps::WriteZip(source.dir, source.name, out.get(), leftOut ? *leftOut : ignored,
                                readers, message);
        // The archive's own mode: the user's, and for others no more than its top folder
        // lets them read (never written by others).
        mode_t mask = FileOps::CreationMask();
        if (mask == mode_t(~0))
            mask = 077;
        const mode_t mode = (S_IRUSR | S_IWUSR | readers) & ~mask;
        if (!err && (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0))
            err = errno;
        for (int n = 1; !err; ++n) {
            archiveName = name + (n == 1 ? std::string() : " " + std::to_string(n)) + ".zip";
            const int named = privateFolder
                                  ? FileOps::RenameNoReplace(privateFolder.get(), "archive.zip",
                                                             target.dir, archiveName)
                                  : FileOps::LinkUnnamed(out.get(), target.dir, archiveName);
            if (named == 0)
                break;
            if (named != EEXIST || n >= 1000)
                err = named;
        }
        // From here on the archive stands complete under its name (its bytes are on the disk):
        // what follows cannot undo that, so nothing after it fails the backup.
        if (!err)
            FileOps::SyncFolder(target.dir);
        if (privateFolder) {
            ::unlinkat(privateFolder.get(), "archive.zip", 0);
            ::unlinkat(target.dir, privateName.c_str(), AT_REMOVEDIR);
        }
        if (err && message.empty())
            message = std::strerror(err);
    });
    Record(err, &dest);
    return err;
}

std::string FolderItem::GetSaveInfo(const FolderItem&, int) const {
    return S().path.string();
}

FolderItem FolderItem::GetRelative(const std::string& saveInfo) const {
    if (saveInfo.empty() || saveInfo.find('\0') != std::string::npos)
        return {};
    const fs::path p(saveInfo);
    if (!p.is_absolute())
        return {};
    return FolderItem(p);
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() {
    if (S().invalid) {
        Record(EINVAL);
        return nullptr;
    }
    const Place p = Locate();
    if (p.error) {
        Record(p.error);
        return nullptr;
    }
    const Fd fd(::openat(
        p.dir, p.name.c_str(),
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (S().resolveLinks ? 0 : O_NOFOLLOW)));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        Record(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        Record(EISDIR);
        return nullptr;
    }
    std::string text;
    if (S_ISREG(st.st_mode)) {
        text.resize(std::min<size_t>(size_t(st.st_size), kTextFileLimit));
        size_t got = 0;
        for (;;) {
            if (got == text.size()) {
                if (text.size() >= kTextFileLimit)
                    break;
                text.resize(std::min(kTextFileLimit, text.size() + 4096));  // grew meanwhile
            }
            const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                Record(errno);
                return nullptr;
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        text.resize(got);
    }
    Record(0);
    return std::make_unique<TextInputStream>(std::move(text));
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() {
    if (S().invalid) {
        Record(EINVAL);
        return nullptr;
    }
    int err = 0;
    auto out = TextOutputStream::Create(S().path, &err);
    Record(err);
    return out;
}

// FolderEntries

const FileOps::Entry* FolderEntries::At(int index) const {
    return index >= 1 && index <= Count() ? &entries_[size_t(index - 1)] : nullptr;
}

std::string FolderEntries::TrueName(int index) const {
    const FileOps::Entry* e = At(index);
    return e ? e->name : std::string();
}

bool FolderEntries::IsLink(int index) const {
    const FileOps::Entry* e = At(index);
    return e && e->type == DT_LNK;
}

bool FolderEntries::Visible(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e || e->name.starts_with('.'))
        return false;
    return !Host::kHasHiddenFlag || !Host::IsHiddenByFlag(folder_.NativePath() / e->name);
}

std::string FolderEntries::Name(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return {};
    if (e->type != DT_LNK || folder_.IsShared())
        return e->name;
    const FolderItem item = Item(index);
    return item.IsNil() ? e->name : item.Name();
}

bool FolderEntries::Directory(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return false;
    if (e->type != DT_LNK || folder_.IsShared())
        return e->type == DT_DIR;
    struct stat st {};
    return ::stat((folder_.NativePath() / e->name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderItem FolderEntries::Item(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return {};
    if (e->type != DT_LNK || folder_.IsShared())
        return folder_.Derived(e->name, true);
    // A link among the user's own items is taken as what it leads to, by that item's path.
    std::error_code ec;
    const fs::path target = fs::canonical(folder_.NativePath() / e->name, ec);
    if (ec)
        return {};
    FolderItem item(target);
    item.S().folder = folder_.state_;
    return item;
}

FolderItem FolderEntries::TrueItem(int index) const {
    const FileOps::Entry* e = At(index);
    return e ? folder_.Derived(e->name, false) : FolderItem();
}
