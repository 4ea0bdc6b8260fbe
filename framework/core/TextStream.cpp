/*
 * TextInputStream hands back text already held in memory. TextOutputStream writes to a locked,
 * recorded temporary file in the target's folder, and Close flushes it, syncs it to disk and
 * renames it over the target. Create follows links first, so the rename replaces the final target
 * and the link itself stays. Discard closes and deletes the temporary and drops its record; the
 * destructor and every write failure reach it.
 */
#include "TextStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "Exceptions.h"
#include "FileOps.h"

namespace fs = std::filesystem;

std::string TextInputStream::ReadAll() {
    // Returns everything after the last read and moves to the end, so a second call returns empty
    // text.
    std::string rest = contents_.substr(pos_);
    pos_ = contents_.size();
    return rest;
}

namespace {

// The item a text file named `path` is written to: a link is followed to its last target
// (which need not exist yet), so that the link itself stays.
fs::path FinalTarget(fs::path path, int& error) {
    // Stops after 40 hops with ELOOP, so a cycle of links cannot loop forever.
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX + 1];
        const ssize_t n = ::readlink(path.c_str(), target, PATH_MAX);
        if (n < 0) {
            // EINVAL (the item is not a link) and ENOENT (nothing exists there yet) end the walk
            // normally, and path is the item to write.
            error = errno == EINVAL || errno == ENOENT ? 0 : errno;
            return path;
        }
        target[n] = '\0';
        const fs::path next(target);
        // A relative link target is taken from the link's own folder.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = ELOOP;
    return path;
}

FileOps::Fd OpenFolderOf(const fs::path& item) {
    return FileOps::Fd(::open(item.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The temporary took the file's name or is gone: its record goes.
void Forget(const fs::path& temp) {
    if (const FileOps::Fd folder = OpenFolderOf(temp))
        FileOps::ForgetTemporary(folder.get(), temp.filename().string());
}

}  // namespace

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const fs::path& file, int* errorCode) {
    int err = 0;
    const fs::path target = FinalTarget(file, err);
    const fs::path temp = target.parent_path() / FileOps::NewTemporaryName();
    // A failed link walk skips the open entirely; O_EXCL makes sure the temporary is a new file.
    const int fd = err ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errorCode)
            *errorCode = err ? err : errno;
        return nullptr;
    }
    // Held while the file is written, so that nobody takes the temporary for a leftover, and
    // recorded, so that it goes when its writer is killed (see FileOps::RecordTemporary).
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (const FileOps::Fd folder = OpenFolderOf(temp))
        FileOps::RecordTemporary(folder.get(), temp.filename().string(), fd);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        if (errorCode)
            *errorCode = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        Forget(temp);
        return nullptr;
    }
    if (errorCode)
        *errorCode = 0;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(target, temp, stream));
}

TextOutputStream::TextOutputStream(fs::path target, fs::path temp, std::FILE* file)
    : target_(std::move(target)), temp_(std::move(temp)), file_(file) {}

TextOutputStream::~TextOutputStream() {
    Discard();
}

void TextOutputStream::Discard() {
    // A null file_ marks a finished stream, so a second Discard, or the destructor after Close,
    // does nothing.
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(temp_.c_str());
    Forget(temp_);
}

void TextOutputStream::Write(const std::string& text) {
    if (!file_)
        throw IOException("The file is closed.");
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        const int err = errno;
        Discard();
        throw IOException(std::string("The file could not be written: ") + std::strerror(err));
    }
}

void TextOutputStream::WriteLine(const std::string& text) {
    Write(text + kLineEnd);
}

void TextOutputStream::Close() {
    if (!file_)
        return;
    const bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    // errno is captured right away, before Discard's calls can change it.
    const int err = errno;
    if (!ok) {
        Discard();
        throw IOException(std::string("The file could not be written: ") + std::strerror(err));
    }
    std::fclose(file_);
    file_ = nullptr;
    const int renameErr = ::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    // The record goes whether or not the rename worked: on success the temporary name no longer
    // exists, and on failure the temporary is unlinked next.
    Forget(temp_);
    if (renameErr != 0) {
        ::unlink(temp_.c_str());
        throw IOException(std::string("The file could not be replaced: ") +
                          std::strerror(renameErr));
    }
}
