// The file layer's walks through open folders: depth, holes, modes, shared ground, folders
// held open, and the archive it writes.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Child.h"
#include "FileOps.h"
#include "FolderItem.h"
#include "Sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandboxTest;

namespace {

class OpenFoldersTest : public SandboxTest {
protected:
    // A chain of `depth` folders "d" below `top`, built through descriptors (the path is far
    // longer than any path a call may take), with a file "bottom" in the last one.
    static void MakeDeepTree(const fs::path& top, int depth) {
        fs::create_directories(top);
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < depth; ++i) {
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(next, 0);
            fd = next;
        }
        const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(file, "deep", 4), 4);
        ::close(file);
        ::close(fd);
    }

    // How deep the chain of "d" folders below `top` goes, and what its bottom file holds.
    static std::pair<int, std::string> WalkDeepTree(const fs::path& top) {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        int depth = 0;
        for (int next; (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0;) {
            ::close(fd);
            fd = next;
            ++depth;
        }
        char text[16] = {};
        const int file = ::openat(fd, "bottom", O_RDONLY);
        if (file >= 0 && ::read(file, text, sizeof text - 1) < 0)
            text[0] = '\0';
        ::close(file);
        ::close(fd);
        return {depth, text};
    }

    // The archive's entries: name, and a link's target after "->" or a file's data after "=".
    static std::vector<std::string> ArchiveEntries(const fs::path& zip) {
        std::vector<std::string> out;
        archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        if (archive_read_open_filename(a, zip.c_str(), 1 << 16) != ARCHIVE_OK) {
            archive_read_free(a);
            return out;
        }
        archive_entry* e;
        // Read as the bytes they are: a name that is not UTF-8 carries no UTF-8 mark.
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            std::string line = archive_entry_pathname(e);
            if (archive_entry_filetype(e) == AE_IFLNK) {
                line += " -> " + std::string(archive_entry_symlink(e));
            } else if (archive_entry_filetype(e) == AE_IFREG) {
                std::string data(size_t(archive_entry_size(e)), '\0');
                archive_read_data(a, data.data(), data.size());
                line += "=" + data;
            }
            out.push_back(line);
        }
        archive_read_free(a);
        return out;
    }
};

// Any depth the file system allows is copied and removed completely, also with far fewer
// descriptors at hand than folders in the chain.
TEST_F(OpenFoldersTest, AnyDepthIsCopiedAndRemovedCompletely) {
    constexpr int kDepth = 3000;
    MakeDeepTree(root / "source/Deep", kDepth);
    const auto result = testsupport::RunInChild(
        [&] {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max = 256;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            FolderItem source(root / "source/Deep");
            source.CopyFileTo(FolderItem(root / "copy"));
            std::string name, message;
            fs::create_directories(root / "backups");
            const int zipped = source.ZipTo(FolderItem(root / "backups"), "Deep", name, message);
            return source.LastErrorCode() ? 1 : zipped ? 2 : 0;
        },
        60);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(WalkDeepTree(root / "copy"), std::make_pair(kDepth, std::string("deep")));
    std::string bottom = "Deep/";
    for (int i = 0; i < kDepth; ++i) bottom += "d/";
    const auto archived = ArchiveEntries(root / "backups/Deep.zip");
    EXPECT_EQ(archived.size(), size_t(kDepth) + 2);
    EXPECT_EQ(archived.back(), bottom + "bottom=deep");

    for (const char* tree : {"copy", "source"}) {
        FolderItem item(root / tree);
        item.DeleteAll();
        EXPECT_EQ(item.LastErrorCode(), 0);
        EXPECT_FALSE(fs::exists(root / tree));
    }
}

// A file with holes costs the blocks it holds, not its size, and reads back the same.
TEST_F(OpenFoldersTest, CopiesKeepHoles) {
    constexpr off_t kSize = off_t(1) << 30;
    fs::create_directories(root / "src");
    const int fd = ::open((root / "src/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
    ASSERT_EQ(::pwrite(fd, "middle", 6, kSize / 2), 6);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
    FolderItem(root / "src").CopyFileTo(FolderItem(root / "dst"));
    struct stat st {};
    ASSERT_EQ(::stat((root / "dst/sparse").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    EXPECT_LT(off_t(st.st_blocks) * 512, off_t(1) << 20);
    const int in = ::open((root / "dst/sparse").c_str(), O_RDONLY);
    char text[8] = {};
    ASSERT_EQ(::pread(in, text, 6, kSize / 2), 6);
    EXPECT_STREQ(text, "middle");
    ASSERT_EQ(::pread(in, text, 5, 0), 5);
    EXPECT_EQ(std::string(text, 5), "start");
    ::close(in);
}

// A mode is changed on what the program made, through that very item, and on nothing else.
TEST_F(OpenFoldersTest, ModesChangeOnlyOnThisAccountsOwnItemsThroughNoLink) {
    // Found, not made by the program: this account's own folder takes the mode.
    fs::create_directories(root / "found");
    fs::permissions(root / "found", fs::perms(0750));
    FolderItem(root / "found").SetPermissions(0777);
    EXPECT_EQ(ModeOf(root / "found"), 0777);

    // A file under a second name keeps its mode; so does what a link leads to.
    WriteFile(root / "src/file", "x");
    fs::permissions(root / "src/file", fs::perms(0600));
    fs::create_hard_link(root / "src/file", root / "second");
    fs::create_symlink(root / "src/file", root / "link");
    FolderItem second(root / "second");
    second.SetPermissions(0777);
    EXPECT_EQ(second.LastErrorCode(), EPERM);
    FolderItem link(root / "link");
    link.SetPermissions(0777);
    EXPECT_EQ(link.LastErrorCode(), EOPNOTSUPP);
    EXPECT_EQ(ModeOf(root / "src/file"), 0600);

    if (::geteuid() != 0)
        return;
    // Another account's folder keeps its mode, unless it has that mode already.
    ASSERT_EQ(::chown((root / "found").c_str(), 65534, 65534), 0);
    fs::permissions(root / "found", fs::perms(0750));
    FolderItem theirs(root / "found");
    theirs.SetPermissions(0777);
    EXPECT_EQ(theirs.LastErrorCode(), EPERM);
    EXPECT_EQ(ModeOf(root / "found"), 0750);
    theirs.SetPermissions(0750);
    EXPECT_EQ(theirs.LastErrorCode(), 0);
}

// In shared ground no link is followed: a child that is a link is that link, an entry that is
// a link is taken as itself, and a copy of a folder copies links as links.
TEST_F(OpenFoldersTest, SharedGroundFollowsNoLink) {
    WriteFile(root / "outside/secret", "secret");
    fs::create_directories(root / "library/Profiles/P");
    fs::create_directory_symlink(root / "outside", root / "library/Profiles/P/Button Bars");
    fs::create_directory_symlink(root / "outside", root / "library/Profiles/Linked");
    FolderItem library(root / "library");
    library.MarkShared();
    const FolderItem profiles = library.Child("Profiles");
    EXPECT_TRUE(profiles.Directory());
    EXPECT_FALSE(profiles.Child("Linked").Directory());
    EXPECT_TRUE(profiles.Child("Linked").IsAlias());
    const FolderEntries entries = profiles.Entries();
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.Name(1), "Linked");
    EXPECT_FALSE(entries.Directory(1));
    EXPECT_EQ(entries.Item(1).Name(), "Linked");

    fs::create_directories(root / "copies");
    FolderItem copies(root / "copies");
    copies.MarkShared();
    profiles.Child("P").CopyFileTo(copies);
    EXPECT_EQ(Tree(root / "copies"),
              (std::vector<std::string>{"P", "P/Button Bars -> " + (root / "outside").string()}));
}

// A folder held open is reached wherever it is moved meanwhile; a name put in its place is
// not taken for it.
TEST_F(OpenFoldersTest, AHeldFolderIsReachedWhereverItGoes) {
    WriteFile(root / "Profiles/P/a.fcset", "a");
    FolderItem profile = FolderItem(root / "Profiles").Child("P");
    ASSERT_TRUE(profile.HoldOpen());
    fs::rename(root / "Profiles/P", root / "elsewhere");
    fs::create_directory_symlink(root / "decoy", root / "Profiles/P");
    EXPECT_TRUE(profile.Exists());
    const FolderEntries entries = profile.Entries();
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries.TrueName(1), "a.fcset");
    fs::create_directories(root / "copy");
    profile.Child("a.fcset").CopyFileTo(FolderItem(root / "copy"));
    EXPECT_EQ(ReadFile(root / "copy/a.fcset"), "a");
}

// Two items of one folder change names in one step, and each object follows its own item.
TEST_F(OpenFoldersTest, ExchangeSwapsTwoNamesAtOnce) {
    WriteFile(root / "f/old/x", "old");
    WriteFile(root / "f/new/x", "new");
    const FolderItem folder(root / "f");
    FolderItem a = folder.Child("old"), b = folder.Child("new");
    a.ExchangeWith(b);
    ASSERT_EQ(a.LastErrorCode(), 0);
    EXPECT_EQ(ReadFile(root / "f/old/x"), "new");
    EXPECT_EQ(ReadFile(root / "f/new/x"), "old");
    EXPECT_EQ(a.Name(), "new");
    EXPECT_EQ(b.Name(), "old");
}

// The archive holds the folder as its top entry with everything below it: links as links,
// names as their bytes, the layer's temporaries left out, and what no archive holds (a socket)
// left out and named. It is the user's, readable by those who may read its top folder. A
// taken name gets a number; an archive that fails leaves nothing behind.
TEST_F(OpenFoldersTest, ArchivesAreWrittenWholeUnderNamesOfTheirOwn) {
    const std::string latin1 = "caf\xe9";
    WriteFile(root / "Profiles" / latin1 / "a.fcset", "a");
    fs::create_symlink("a.fcset", root / "Profiles" / latin1 / "link");
    fs::create_directories(root / "Profiles/Empty");
    MakeSocket(root / "Profiles/Empty/socket");
    WriteFile(root / "Profiles/.hv-partial-0123456789ab/x", "partial");
    fs::create_directories(root / "Backups");
    FolderItem profiles(root / "Profiles");
    const FolderItem backups(root / "Backups");
    std::string name, message;
    for (const char* expected : {"Backup.zip", "Backup 2.zip"}) {
        FileOps::LeftOut leftOut;
        ASSERT_EQ(profiles.ZipTo(backups, "Backup", name, message, &leftOut), 0) << message;
        EXPECT_EQ(name, expected);
        EXPECT_EQ(leftOut.items, std::vector<std::string>{"Profiles/Empty/socket: a socket"});
    }
    EXPECT_EQ(ArchiveEntries(root / "Backups/Backup 2.zip"),
              (std::vector<std::string>{"Profiles/", "Profiles/Empty/", "Profiles/" + latin1 + "/",
                                        "Profiles/" + latin1 + "/a.fcset=a",
                                        "Profiles/" + latin1 + "/link -> a.fcset"}));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(root / "Backups/Backup.zip"), int(0644 & ~mask));
    fs::permissions(root / "Profiles", fs::perms(0700));
    ASSERT_EQ(profiles.ZipTo(backups, "Private", name, message), 0) << message;
    EXPECT_EQ(ModeOf(root / "Backups/Private.zip"), int(0600 & ~mask));

    // Writes past a file size limit fail (EFBIG), as on a full disk.
    std::string noise(1 << 20, '\0');
    unsigned state = 1;
    for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 16);
    WriteFile(root / "Profiles/Empty/noise", noise);
    std::signal(SIGXFSZ, SIG_IGN);
    {
        const testsupport::HangGuard limit("none", 600, 64 << 10);
        EXPECT_NE(profiles.ZipTo(backups, "Failed", name, message), 0);
    }
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Entries(root / "Backups"),
              (std::vector<std::string>{"Backup 2.zip", "Backup.zip", "Private.zip"}));
}

// A file whose content does not compress is stored, any other deflated; both read back whole.
TEST_F(OpenFoldersTest, WhatDoesNotCompressIsStored) {
    std::string noise(300 << 10, '\0');
    unsigned state = 7;
    for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 16);
    std::string text;
    while (text.size() < noise.size())
        text += "<key>Window Layout " + std::to_string(text.size() % 977) + "</key>\n";
    const std::string smallNoise = noise.substr(0, 4 << 10);
    const struct {
        const char* name;
        std::string data;
        const char* method;
    } cases[] = {
        {"noise.mov", noise, "ZIP 1.0 (uncompressed)"},
        {"text.fcset", text, "ZIP 2.0 (deflation)"},
        {"small noise", smallNoise, "ZIP 2.0 (deflation)"},
        {"text, then noise", text + noise, "ZIP 2.0 (deflation)"},
        {"empty", "", "ZIP 2.0 (deflation)"},
    };
    for (const auto& c : cases) WriteFile(root / "Profiles" / c.name, c.data);
    fs::create_directories(root / "Backups");
    FolderItem profiles(root / "Profiles");
    std::string name, message;
    ASSERT_EQ(profiles.ZipTo(FolderItem(root / "Backups"), "Backup", name, message), 0) << message;

    std::map<std::string, std::pair<std::string, std::string>> read;  // name: method, data
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    ASSERT_EQ(archive_read_open_filename(a, (root / "Backups" / name).c_str(), 1 << 16),
              ARCHIVE_OK);
    archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        std::string data(size_t(archive_entry_size(e)), '\0');
        EXPECT_EQ(archive_read_data(a, data.data(), data.size()), ssize_t(data.size()));
        read[archive_entry_pathname(e)] = {archive_format_name(a), data};
    }
    archive_read_free(a);
    for (const auto& c : cases) {
        const auto& [method, data] = read["Profiles/" + std::string(c.name)];
        EXPECT_TRUE(data == c.data) << c.name;
        EXPECT_EQ(method, c.method) << c.name;
    }
}

}  // namespace
