#include "FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Exceptions.h"
#include "FileOps.h"
#include "Host.h"
#include "SpecialFolder.h"
#include "TextStream.h"

namespace fs = std::filesystem;

struct FolderItem::State {
    fs::path path;
    bool resolveLinks = true;
    int lastError = 0;
    // The folder object this item was obtained through; its error code also receives
    // this item's failures.
    std::shared_ptr<State> folder;
    // Named by a child name that names nothing (see Child); the path is empty.
    bool invalid = false;
};

namespace {

bool LinkExists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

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

bool IsTrashFolder(const fs::path& p) {
    const fs::path trash = SpecialFolder::Trash().NativePath();
    std::error_code ec;
    if (fs::equivalent(p, trash, ec))
        return true;
    return p == trash;
}

}  // namespace

FolderItem::FolderItem(const fs::path& path, bool resolveLinks)
    : state_(std::make_shared<State>(State{Normalised(path), resolveLinks, 0, nullptr})) {}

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

FolderItem FolderItem::Derived(const fs::path& path, bool resolveLinks) const {
    return FolderItem(std::make_shared<State>(State{path, resolveLinks, 0, state_}));
}

FolderItem FolderItem::Child(const std::string& name) const {
    FolderItem child = Derived(S().invalid ? fs::path() : S().path / name, true);
    child.S().invalid = S().invalid || !IsPlainName(name);
    if (child.S().invalid)
        child.S().path.clear();
    return child;
}

FolderItem FolderItem::TrueChild(const std::string& name) const {
    FolderItem child = Child(name);
    child.S().resolveLinks = false;
    return child;
}

FolderItem FolderItem::Parent() const {
    const fs::path& p = S().path;
    if (S().invalid || p == p.root_path() || !p.has_parent_path())
        return {};
    return FolderItem(p.parent_path());
}

FolderEntries FolderItem::Entries() const {
    FolderEntries result;
    result.folder_ = *this;
    if (S().invalid) {
        S().lastError = EINVAL;
        return result;
    }
    int error = 0;
    result.entries_ = FileOps::ReadFolder(S().path, error);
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

bool FolderItem::Exists() const {
    if (S().invalid)
        return false;
    struct stat st {};
    return S().resolveLinks ? ::stat(S().path.c_str(), &st) == 0 : LinkExists(S().path);
}

bool FolderItem::Directory() const {
    if (S().invalid)
        return false;
    struct stat st {};
    const int rc =
        S().resolveLinks ? ::stat(S().path.c_str(), &st) : ::lstat(S().path.c_str(), &st);
    return rc == 0 && S_ISDIR(st.st_mode);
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
    return !S().invalid && ::access(S().path.c_str(), W_OK) == 0;
}

std::string FolderItem::Name() const {
    return S().path.filename().string();
}

void FolderItem::SetName(const std::string& newName) {
    State& s = S();
    if (s.invalid || !IsPlainName(newName))
        return Record(EINVAL);
    const fs::path target = s.path.parent_path() / newName;
    int err = FileOps::RenameNoReplace(s.path, target);
    // A change of case of the same item is let through where the file system ignores case.
    std::error_code ec;
    if (err == EEXIST && fs::equivalent(target, s.path, ec) && LinkExists(s.path))
        err = ::rename(s.path.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (err == 0)
        s.path = target;
    Record(err);
}

int FolderItem::Permissions() const {
    struct stat st {};
    if (S().invalid || ::stat(S().path.c_str(), &st) != 0)
        return 0;
    return int(st.st_mode & 07777);
}

void FolderItem::SetPermissions(int mode) {
    // Recorded on this object only: a refused permission change does not make the copy or
    // move that brought the item fail.
    S().lastError = S().invalid ? EINVAL : FileOps::ChangeModeNoFollow(S().path, mode_t(mode));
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
    struct stat st {};
    const char* p = S().path.c_str();
    if (S().invalid || (S().resolveLinks ? ::stat(p, &st) : ::lstat(p, &st)) != 0)
        return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

bool FolderItem::IsInside(const FolderItem& folder) const {
    if (S().invalid || folder.S().invalid)
        return false;
    std::error_code ec;
    const fs::path item = fs::canonical(S().path, ec);
    if (ec)
        return false;
    const fs::path outer = fs::canonical(folder.S().path, ec);
    if (ec)
        return false;
    auto i = item.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == item.end() || *i != *o)
            return false;
    return true;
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
    if (S().invalid)
        return Record(EINVAL);
    Record(::mkdir(S().path.c_str(), 0777) == 0 ? 0 : errno);
}

fs::path FolderItem::TargetIn(const FolderItem& dest) const {
    if (dest.IsNil())
        throw NilObjectException();
    struct stat st {};
    if (::stat(dest.NativePath().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return dest.NativePath() / Name();
    return dest.NativePath();
}

void FolderItem::CopyFileTo(const FolderItem& dest) {
    const fs::path target = TargetIn(dest);
    if (S().invalid || dest.S().invalid)
        return Record(EINVAL, &dest);
    Record(FileOps::CopyItem(S().path, target, S().resolveLinks, false), &dest);
}

FolderItem::MoveResult FolderItem::MoveFileTo(const FolderItem& dest) {
    if (dest.IsNil())
        throw NilObjectException();
    State& s = S();
    if (s.invalid || dest.S().invalid)
        return Fail(EINVAL, dest);
    if (!LinkExists(s.path))
        return Fail(ENOENT, dest);

    if (IsTrashFolder(dest.NativePath())) {
        fs::path inTrash;
        if (const int err = Host::MoveToTrash(s.path, inTrash))
            return Fail(err, dest);
        s.path = inTrash;
        Record(0);
        return MoveResult::Moved;
    }

    const fs::path target = TargetIn(dest);
    const int err = FileOps::RenameNoReplace(s.path, target);
    if (err == 0) {
        s.path = target;
        Record(0);
        return MoveResult::Moved;
    }
    if (err != EXDEV)
        return Fail(err, dest);
    // Another file system, or another mount of this one: copy completely; the source stays
    // for the caller to remove. A source that could not be removed afterwards is not copied
    // at all, so that the move either can be completed or leaves the source whole and the
    // destination untouched.
    if (LinkExists(target))
        return Fail(EEXIST, dest);
    if (const int blocker = FileOps::RemovalBlocker(s.path))
        return Fail(blocker, dest);
    if (const int copyErr = FileOps::CopyItem(s.path, target, false, true))
        return Fail(copyErr, dest);
    s.path = target;
    Record(0);
    return MoveResult::Copied;
}

void FolderItem::Delete() {
    if (S().invalid)
        return Record(EINVAL);
    const char* p = S().path.c_str();
    if (::unlink(p) == 0)
        return Record(0);
    const int err = errno;
    if (err != EISDIR && err != EPERM)
        return Record(err);
    if (::rmdir(p) == 0)
        return Record(0);
    Record(errno == ENOTDIR ? err : errno);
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
    const FileOps::Fd fd(::open(S().path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    return e && !e->name.starts_with('.') &&
           !Host::IsHiddenByFlag(folder_.NativePath() / e->name);
}

std::string FolderEntries::Name(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return {};
    if (e->type != DT_LNK)
        return e->name;
    const FolderItem item = Item(index);
    return item.IsNil() ? e->name : item.Name();
}

bool FolderEntries::Directory(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return false;
    if (e->type != DT_LNK)
        return e->type == DT_DIR;
    struct stat st {};
    return ::stat((folder_.NativePath() / e->name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderItem FolderEntries::Item(int index) const {
    const FileOps::Entry* e = At(index);
    if (!e)
        return {};
    fs::path p = folder_.NativePath() / e->name;
    if (e->type == DT_LNK) {
        std::error_code ec;
        p = fs::canonical(p, ec);
        if (ec)
            return {};
    }
    return folder_.Derived(p, true);
}

FolderItem FolderEntries::TrueItem(int index) const {
    const FileOps::Entry* e = At(index);
    return e ? folder_.Derived(folder_.NativePath() / e->name, false) : FolderItem();
}
