#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Text.h"

// Reads a text file. Created by FolderItem::OpenAsTextFile.
class TextInputStream {
public:
    explicit TextInputStream(std::string contents) : contents_(std::move(contents)) {}
    std::string ReadAll();
    void Close() {}

private:
    std::string contents_;
    size_t pos_ = 0;
};

// Writes a text file. The text goes to a new file beside the target (under a temporary name
// of the layer's own), which replaces the target only when Close has put it on the disk, so
// a failed write never leaves a truncated file behind. A target that is a link stays a
// link: the file it leads to is replaced. Write and Close raise IOException on failure; a
// stream dropped without Close leaves the target as it was.
class TextOutputStream {
public:
    static std::unique_ptr<TextOutputStream> Create(const std::filesystem::path& target,
                                                    int* errorCode);
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    void Write(const std::string& text);
    void WriteLine(const std::string& text);
    void Close();

    static constexpr const char* kLineEnd = EndOfLine;

private:
    TextOutputStream(std::filesystem::path target, std::filesystem::path temp, std::FILE* file);
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_;
};
