#include "FolderItem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "Exceptions.h"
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
};

namespace {

int ErrnoOf(const std::error_code& ec) {
    return ec ? (ec.value() ? ec.value() : EIO) : 0;
}

bool LinkExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::vector<std::string> ListNames(const fs::path& dir, std::error_code& ec) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A name beside `target` under which a copy is built before it takes the target's name.
fs::path PartialPathFor(const fs::path& target) {
    static std::mt19937_64 rng{std::random_device{}()};
    std::ostringstream name;
    name << '.' << target.filename().string() << ".partial-" << std::hex << rng();
    return target.parent_path() / name.str();
}

// Copies `from` (following it when it is a link and `follow` is set) to `to`, which must
// not exist; `to` appears only once the copy is complete.
std::error_code CopyComplete(const fs::path& from, const fs::path& to, bool follow) {
    std::error_code ec;
    const fs::path partial = PartialPathFor(to);
    const fs::file_status st = follow ? fs::status(from, ec) : fs::symlink_status(from, ec);
    if (ec)
        return ec;
    if (fs::is_symlink(st)) {
        fs::copy_symlink(from, partial, ec);
    } else if (fs::is_directory(st)) {
        fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    } else {
        fs::copy_file(from, partial, ec);
    }
    if (!ec && ::rename(partial.c_str(), to.c_str()) != 0)
        ec.assign(errno, std::generic_category());
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
    }
    return ec;
}

// 0 when `item`, with everything inside it, could be removed: the folder that holds it and
// every folder inside it (links are not followed) can be written to; otherwise the reason.
int RemovalBlocker(const fs::path& item) {
    auto writable = [](const fs::path& dir) {
        return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    };
    if (const int err = writable(item.parent_path()))
        return err;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(item, ec)))
        return 0;
    if (const int err = writable(item))
        return err;
    for (fs::recursive_directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            if (const int err = writable(it->path()))
                return err;
    }
    return ErrnoOf(ec);
}

constexpr size_t kLongestTrashableName = NAME_MAX - sizeof("-9999.trashinfo") + 1;

bool IsTrashFolder(const fs::path& p) {
    const fs::path trash = SpecialFolder::Trash().NativePath();
    std::error_code ec;
    if (fs::equivalent(p, trash, ec))
        return true;
    return p.lexically_normal() == trash.lexically_normal();
}

}  // namespace

FolderItem::FolderItem(const fs::path& path, bool resolveLinks)
    : state_(std::make_shared<State>(
          State{fs::absolute(path).lexically_normal(), resolveLinks, 0, nullptr})) {}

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

FolderItem FolderItem::Child(const std::string& name) const {
    auto st = std::make_shared<State>(State{S().path / name, true, 0, state_});
    return FolderItem(st);
}

FolderItem FolderItem::TrueChild(const std::string& name) const {
    auto st = std::make_shared<State>(State{S().path / name, false, 0, state_});
    return FolderItem(st);
}

FolderItem FolderItem::Parent() const {
    const fs::path& p = S().path;
    if (p == p.root_path() || !p.has_parent_path())
        return {};
    return FolderItem(p.parent_path());
}

int FolderItem::Count() const {
    std::error_code ec;
    const auto names = ListNames(S().path, ec);
    if (ec) {
        S().lastError = ErrnoOf(ec);
        return 0;
    }
    return int(names.size());
}

std::optional<fs::path> FolderItem::EntryPath(int index) const {
    std::error_code ec;
    const auto names = ListNames(S().path, ec);
    if (ec)
        S().lastError = ErrnoOf(ec);
    if (index < 1 || index > int(names.size()))
        return std::nullopt;
    return S().path / names[size_t(index - 1)];
}

FolderItem FolderItem::Item(int index) const {
    std::optional<fs::path> p = EntryPath(index);
    if (!p)
        return {};
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(*p, ec))) {
        p = fs::canonical(*p, ec);
        if (ec)
            return {};
    }
    return FolderItem(std::make_shared<State>(State{*p, true, 0, state_}));
}

FolderItem FolderItem::TrueItem(int index) const {
    const std::optional<fs::path> p = EntryPath(index);
    if (!p)
        return {};
    return FolderItem(std::make_shared<State>(State{*p, false, 0, state_}));
}

bool FolderItem::Exists() const {
    std::error_code ec;
    return S().resolveLinks ? fs::exists(fs::status(S().path, ec)) : LinkExists(S().path);
}

bool FolderItem::Directory() const {
    std::error_code ec;
    return fs::is_directory(S().resolveLinks ? fs::status(S().path, ec)
                                             : fs::symlink_status(S().path, ec));
}

bool FolderItem::Visible() const {
    const std::string name = Name();
    return !(name.size() > 0 && name[0] == '.') && !Host::IsHiddenByFlag(S().path);
}

void FolderItem::SetVisible(bool visible) {
    Host::SetHiddenFlag(S().path, !visible);
}

bool FolderItem::IsWriteable() const {
    return ::access(S().path.c_str(), W_OK) == 0;
}

std::string FolderItem::Name() const {
    return S().path.filename().string();
}

void FolderItem::SetName(const std::string& newName) {
    State& s = S();
    if (newName.empty() || newName.find('/') != std::string::npos) {
        Record(EINVAL);
        return;
    }
    const fs::path target = s.path.parent_path() / newName;
    std::error_code ec;
    // Renaming onto another existing item would replace it; only a change of case of the
    // same item is let through.
    if (LinkExists(target) && !fs::equivalent(target, s.path, ec)) {
        Record(EEXIST);
        return;
    }
    if (::rename(s.path.c_str(), target.c_str()) != 0) {
        Record(errno);
        return;
    }
    s.path = target;
    Record(0);
}

int FolderItem::Permissions() const {
    struct stat st {};
    if (::stat(S().path.c_str(), &st) != 0)
        return 0;
    return int(st.st_mode & 07777);
}

void FolderItem::SetPermissions(int mode) {
    // Recorded on this object only: a refused permission change does not make the copy or
    // move that brought the item fail.
    S().lastError = ::chmod(S().path.c_str(), mode_t(mode)) == 0 ? 0 : errno;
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

int FolderItem::LastErrorCode() const {
    return S().lastError;
}

const fs::path& FolderItem::NativePath() const {
    return S().path;
}

std::string FolderItem::POSIXPath() const {
    return S().path.string();
}

void FolderItem::CreateAsFolder() {
    Record(::mkdir(S().path.c_str(), 0777) == 0 ? 0 : errno);
}

fs::path FolderItem::TargetIn(const FolderItem& dest) const {
    if (dest.IsNil())
        throw NilObjectException();
    std::error_code ec;
    if (fs::is_directory(fs::status(dest.NativePath(), ec)))
        return dest.NativePath() / Name();
    return dest.NativePath();
}

void FolderItem::CopyFileTo(const FolderItem& dest) {
    const fs::path target = TargetIn(dest);
    if (!Exists())
        return Record(ENOENT, &dest);
    if (LinkExists(target))
        return Record(EEXIST, &dest);
    Record(ErrnoOf(CopyComplete(S().path, target, S().resolveLinks)), &dest);
}

void FolderItem::MoveFileTo(const FolderItem& dest) {
    if (dest.IsNil())
        throw NilObjectException();
    State& s = S();
    if (!LinkExists(s.path))
        return Record(ENOENT, &dest);

    if (IsTrashFolder(dest.NativePath())) {
        // The freedesktop Trash records each item in a file named after it plus a number
        // and ".trashinfo"; Qt retries without end when that name is too long.
        if (Name().size() > kLongestTrashableName)
            return Record(ENAMETOOLONG, &dest);
        // Qt puts the item into the current folder when the data folder that holds the
        // Trash is missing, so make sure it exists first.
        std::error_code ec;
        fs::create_directories(SpecialFolder::Trash().NativePath().parent_path().parent_path(), ec);
        QString inTrash;
        errno = 0;
        if (!QFile::moveToTrash(QString::fromStdString(s.path.string()), &inTrash))
            return Record(errno ? errno : EIO, &dest);
        s.path = fs::path(inTrash.toStdString());
        return Record(0);
    }

    const fs::path target = TargetIn(dest);
    if (LinkExists(target))
        return Record(EEXIST, &dest);
    if (::rename(s.path.c_str(), target.c_str()) == 0) {
        s.path = target;
        return Record(0);
    }
    if (errno != EXDEV)
        return Record(errno, &dest);
    // Another file system: copy completely; the source stays for the caller to remove. A
    // source that could not be removed afterwards is not copied at all, so that the move
    // either can be completed or leaves the source whole and the destination untouched.
    if (const int blocker = RemovalBlocker(s.path))
        return Record(blocker, &dest);
    const std::error_code ec = CopyComplete(s.path, target, s.resolveLinks);
    if (ec)
        return Record(ErrnoOf(ec), &dest);
    s.path = target;
    Record(0);
}

void FolderItem::Delete() {
    const fs::path& p = S().path;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return Record(errno);
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(p.c_str()) : ::unlink(p.c_str());
    Record(rc == 0 ? 0 : errno);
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
    std::ifstream in(S().path, std::ios::binary);
    if (!in || Directory()) {
        Record(in ? EISDIR : (errno ? errno : EIO));
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Record(0);
    return std::make_unique<TextInputStream>(text.str());
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() {
    int err = 0;
    auto out = TextOutputStream::Create(S().path, &err);
    Record(err);
    return out;
}
