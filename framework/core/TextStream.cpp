#include "TextStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Exceptions.h"

namespace fs = std::filesystem;

std::string TextInputStream::ReadAll() {
    std::string rest = contents_.substr(pos_);
    pos_ = contents_.size();
    return rest;
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const fs::path& target, int* errorCode) {
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        if (errorCode)
            *errorCode = errno;
        return nullptr;
    }
    // Keep the permissions a newly created file would get (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        if (errorCode)
            *errorCode = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return nullptr;
    }
    if (errorCode)
        *errorCode = 0;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(target, pattern, file));
}

TextOutputStream::TextOutputStream(fs::path target, fs::path temp, std::FILE* file)
    : target_(std::move(target)), temp_(std::move(temp)), file_(file) {}

TextOutputStream::~TextOutputStream() {
    Discard();
}

void TextOutputStream::Discard() {
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(temp_.c_str());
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
    const int err = errno;
    if (!ok) {
        Discard();
        throw IOException(std::string("The file could not be written: ") + std::strerror(err));
    }
    std::fclose(file_);
    file_ = nullptr;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int renameErr = errno;
        ::unlink(temp_.c_str());
        throw IOException(std::string("The file could not be replaced: ") +
                          std::strerror(renameErr));
    }
}
