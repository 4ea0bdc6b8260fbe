// What a copy carries across the line between shared ground and the user's own folders (links
// judged by what they resolve to, never by their text; no set-ID bits), and the steps of a copy
// that neither a failure nor another account may make it skip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "Child.h"
#include "FileOps.h"
#include "FolderItem.h"
#include "Sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandboxTest;

namespace {

class CopyRulesTest : public SandboxTest {
protected:
    void TearDown() override {
        FileOps::TestSeams() = {};
        SandboxTest::TearDown();
    }

    static mode_t Mode(const fs::path& item) {
        struct stat st {};
        return ::lstat(item.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
    static FileOps::FileId Id(const fs::path& item) {
        struct stat st {};
        return ::lstat(item.c_str(), &st) == 0 ? FileOps::IdOf(st) : FileOps::FileId{0, 0};
    }
    static void Link(const std::string& target, const fs::path& link) {
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
    }
    static FileOps::Fd Open(const fs::path& folder) {
        return FileOps::Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // Every item below `folder` (the folder too), with its path.
    static std::vector<fs::path> Items(const fs::path& folder) {
        std::vector<fs::path> items{folder};
        for (const auto& e : fs::recursive_directory_iterator(folder)) items.push_back(e.path());
        return items;
    }
};

// Out of shared ground into the user's folders a link is judged by where it resolves from the
// folder copied from, never by its text: in place of a link that reaches a file inside it that
// file is carried; a link that leads out (also through a chain of links that each stay
// inside), loops, leads to a folder or to nothing is left out, and the copy says so (ELOOP).
TEST_F(CopyRulesTest, LinksOutOfSharedGroundAreJudgedByWhereTheyResolve) {
    const fs::path profile = root / "a/b/Bait";
    WriteFile(root / "secret", "secret");
    WriteFile(profile / "Edit.fcwnl", "edit");
    WriteFile(profile / "Button Bars/one.fcbtb", "one");
    struct Case {
        const char* link;
        std::string target;
        const char* carried;  // the copy's contents; nullptr: left out
    };
    const Case cases[] = {
        {"inside.fcset", "Edit.fcwnl", "edit"},
        {"Button Bars/same.fcbtb", "one.fcbtb", "one"},
        {"Button Bars/up.fcbtb", "../Edit.fcwnl", "edit"},
        {"Button Bars/L", ".", nullptr},
        {"chain.plist", "Button Bars/L/L/../../../../secret", nullptr},
        {"Button Bars/chain.fcbtb", "L/L/../../../../secret", nullptr},
        {"absolute.fcset", (root / "secret").string(), nullptr},
        {"out.fcset", "../../../secret", nullptr},
        {"self.fcset", "self.fcset", nullptr},
        {"gone.fcset", "nothing", nullptr},
        {"environ.fcset", "/proc/self/environ", nullptr},
        {"folder", "Button Bars", nullptr},
    };
    for (const Case& c : cases) Link(c.target, profile / c.link);
    const fs::path dest = root / "prefs";
    fs::create_directories(dest);

    FolderItem source(profile);
    source.MarkShared();
    std::vector<std::string> expected;
    for (const std::string name :
         {"Button Bars", "Edit.fcwnl", "inside.fcset", "chain.plist", "absolute.fcset", "out.fcset",
          "self.fcset", "gone.fcset", "environ.fcset", "folder"}) {
        FolderItem item = source.Child(name);
        item.CopyFileTo(FolderItem(dest));
        const bool leftOut = name != "Edit.fcwnl" && name != "inside.fcset";
        EXPECT_EQ(item.LastErrorCode(), leftOut ? ELOOP : 0) << name;
    }
    for (const Case& c : cases) {
        if (c.carried)
            expected.push_back(c.link + std::string("=") + c.carried);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest / c.link))) << c.link;
    }
    expected.insert(expected.end(),
                    {"Button Bars", "Button Bars/one.fcbtb=one", "Edit.fcwnl=edit"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(dest), expected);
    // What another account made gets the user's ordinary modes.
    const mode_t mask = FileOps::CreationMask();
    EXPECT_EQ(Mode(dest / "Button Bars"), 0777 & ~mask);
    EXPECT_EQ(Mode(dest / "Button Bars/same.fcbtb"), 0666 & ~mask);
    EXPECT_EQ(Mode(dest / "inside.fcset"), 0666 & ~mask);
}

// From the user's folders into shared ground the user's own links are followed (what they lead
// to is copied), but only where the folder that holds the link is the user's and nobody else
// may write to it; a link back into the copy is left out, and one whose target is gone stays
// the link it is. Whatever is left out is reported (ELOOP).
TEST_F(CopyRulesTest, TheUsersOwnLinksAreFollowedOnlyWhereNobodyElseCanPlantThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (a folder of another account)";
    const fs::path mine = root / "mine", elsewhere = root / "elsewhere";
    WriteFile(elsewhere / "Bars/bar.fcbtb", "bar");
    WriteFile(elsewhere / "file.fcset", "file");
    fs::create_directories(mine);
    ::chmod(mine.c_str(), 0755);
    Link((elsewhere / "Bars").string(), mine / "Button Bars");
    Link((elsewhere / "file.fcset").string(), mine / "Sub/linked.fcset");
    Link(".", mine / "Sub/L");
    Link("nothing", mine / "Sub/gone.fcset");
    Link((elsewhere / "file.fcset").string(), mine / "Open/x.fcset");
    ::chmod((mine / "Open").c_str(), 0777);
    Link((elsewhere / "file.fcset").string(), mine / "Theirs/x.fcset");
    ::lchown((mine / "Theirs").c_str(), testsupport::kUnprivilegedUser,
             testsupport::kUnprivilegedUser);
    const fs::path open = root / "open";
    Link((elsewhere / "file.fcset").string(), open / "top.fcset");
    ::chmod(open.c_str(), 0777);

    const fs::path library = root / "library";
    fs::create_directories(library);
    ::chmod(library.c_str(), 0777);
    FolderItem dest(library);
    dest.MarkShared();
    struct Case {
        fs::path item;
        int code;
    };
    for (const Case& c :
         {Case{mine / "Button Bars", 0}, Case{mine / "Sub", ELOOP}, Case{mine / "Open", ELOOP},
          Case{mine / "Theirs", ELOOP}, Case{open / "top.fcset", ELOOP}}) {
        FolderItem item = FolderItem(c.item.parent_path()).Child(c.item.filename());
        item.CopyFileTo(dest);
        EXPECT_EQ(item.LastErrorCode(), c.code) << c.item;
    }
    EXPECT_EQ(Tree(library), (std::vector<std::string>{"Button Bars", "Button Bars/bar.fcbtb=bar",
                                                       "Open", "Sub", "Sub/gone.fcset -> nothing",
                                                       "Sub/linked.fcset=file", "Theirs"}));
}

// No copy carries a set-user-ID or set-group-ID bit: not a file's, a folder's or a FIFO's, at
// the top or below it, whether modes are kept, given, or the user's ordinary ones.
TEST_F(CopyRulesTest, NoCopyCarriesSetIdBits) {
    const fs::path source = root / "source";
    WriteFile(source / "Tree/run.fcbtb", "#!/bin/sh\n");
    WriteFile(source / "run.fcbtb", "#!/bin/sh\n");
    fs::create_directories(source / "Tree/Folder");
    ASSERT_EQ(::mkfifo((source / "Tree/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((source / "fifo").c_str(), 0644), 0);
    for (const char* item : {"Tree/run.fcbtb", "run.fcbtb", "Tree/fifo", "fifo"})
        ASSERT_EQ(::chmod((source / item).c_str(), 06755), 0);
    for (const char* item : {"Tree", "Tree/Folder"})
        ASSERT_EQ(::chmod((source / item).c_str(), 06775), 0);
    const mode_t mask = FileOps::CreationMask();
    struct Case {
        const char* name;
        FileOps::CopyOptions options;
        mode_t file, folder;  // the modes expected
    };
    FileOps::CopyOptions kept, given, ordinary, moved;
    given.everyMode = 0777;
    ordinary.ordinaryModes = true;
    moved.sync = moved.removable = true;
    const Case cases[] = {
        {"kept", kept, 0755, 0775},
        {"given", given, 0777, 0777},
        {"ordinary", ordinary, 0666 & ~mask, 0777 & ~mask},
        {"moved", moved, 0755, 0775},
    };
    const FileOps::Fd from = Open(source);
    for (const Case& c : cases) {
        const fs::path dest = root / "copies" / c.name;
        fs::create_directories(dest);
        const FileOps::Fd to = Open(dest);
        for (const char* item : {"Tree", "run.fcbtb", "fifo"})
            ASSERT_EQ(FileOps::Copy(from.get(), item, to.get(), item, c.options), 0) << item;
        for (const fs::path& item : Items(dest)) {
            if (item == dest)
                continue;
            const fs::file_type type = fs::symlink_status(item).type();
            // A FIFO is made with its mode less the creation mask.
            const mode_t expected = type == fs::file_type::directory ? c.folder
                                    : type == fs::file_type::fifo    ? c.file & ~mask
                                                                     : c.file;
            EXPECT_EQ(Mode(item), expected) << c.name << ": " << item;
        }
    }
}

// A link the copy leaves out is reported as such and the copy is kept; a failure in the middle
// of a copy, ELOOP too, fails it, and nothing of it is kept, under its name or beside it.
TEST_F(CopyRulesTest, OnlyLinksLeftOutAreReportedAsLeftOutAndAnyFailureFailsTheCopy) {
    const fs::path profile = root / "Bait";
    WriteFile(profile / "Tree/a.fcset", "a");
    WriteFile(profile / "Tree/b.fcset", "b");
    Link("/etc/passwd", profile / "Tree/out.fcset");
    const fs::path dest = root / "dest";
    fs::create_directories(dest);
    FileOps::CopyOptions options;
    options.links = FileOps::CopyLinks::ReachedInside;
    const FileOps::Fd from = Open(profile), to = Open(dest);

    int leftOut = -1;
    EXPECT_EQ(FileOps::Copy(from.get(), "Tree", to.get(), "Kept", options, nullptr, &leftOut), 0);
    EXPECT_EQ(leftOut, 1);
    EXPECT_EQ(Tree(dest / "Kept"), (std::vector<std::string>{"a.fcset=a", "b.fcset=b"}));

    for (const int injected : {ELOOP, EIO}) {
        FileOps::TestSeams().copying = [&](const std::string& name) {
            return name == "b.fcset" ? injected : 0;
        };
        leftOut = -1;
        EXPECT_EQ(FileOps::Copy(from.get(), "Tree", to.get(), "Failed", options, nullptr, &leftOut),
                  injected);
        EXPECT_EQ(leftOut, 0);
        EXPECT_EQ(Entries(dest), std::vector<std::string>{"Kept"}) << injected;
    }
}

// Another account puts a folder of its own in place of the copy's temporary just before the
// rename: what took the name is not the copy, so it goes back, the copy fails (ESTALE) and
// nothing stands under the name.
TEST_F(CopyRulesTest, WhatTakesACopysNameMustBeTheCopy) {
    WriteFile(root / "source/Tree/a.fcset", "a");
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    int swaps = 0;
    FileOps::TestSeams().renaming = [&](int dir, const std::string& from, int,
                                        const std::string& to) {
        if (to != "Tree" || !FileOps::IsTemporaryName(from))
            return;
        swaps += ::renameat(dir, from.c_str(), dir, "stolen") == 0 &&
                 ::mkdirat(dir, from.c_str(), 0777) == 0;
    };
    FolderItem source(root / "source/Tree");
    source.CopyFileTo(FolderItem(shared));
    FileOps::TestSeams() = {};
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(source.LastErrorCode(), ESTALE);
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared / "Tree")));
}

// A copy's temporary is its maker's alone (0700) until it has its name; only then does it get
// its mode.
TEST_F(CopyRulesTest, ATemporaryGetsItsModeOnlyOnceItHasItsName) {
    WriteFile(root / "source/Tree/a.fcset", "a");
    ::chmod((root / "source/Tree").c_str(), 0755);
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    std::vector<mode_t> modes;
    FileOps::TestSeams().renaming = [&](int dir, const std::string& from, int, const std::string&) {
        struct stat st {};
        if (FileOps::IsTemporaryName(from) &&
            ::fstatat(dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            modes.push_back(st.st_mode & 07777);
    };
    for (const int everyMode : {0, 0777}) {
        const fs::path dest = shared / std::to_string(everyMode);
        fs::create_directories(dest);
        FolderItem::CopyRules rules;
        rules.everyMode = everyMode;
        FolderItem source(root / "source/Tree");
        source.CopyFileTo(FolderItem(dest), rules);
        EXPECT_EQ(source.LastErrorCode(), 0);
        EXPECT_EQ(Mode(dest / "Tree"), everyMode ? 0777 : 0755);
    }
    EXPECT_EQ(modes, (std::vector<mode_t>{0700, 0700}));
}

// A copy between volumes (the move's copy, before its source goes) is on the disk before it
// takes its name: each file, then each folder it made, then the copy itself; the folder that
// receives it afterwards. Nothing else is synced (not the whole volume). A copy onto a memory
// file system, which a crash empties anyway, syncs nothing.
TEST_F(CopyRulesTest, ACopyBetweenVolumesIsOnTheDiskBeforeItTakesItsName) {
    const fs::path volume = root / "volume";
    if (!MountTmpfs(volume, "size=8m"))
        GTEST_SKIP() << "needs root (a tmpfs)";
    struct statfs disk {};
    ASSERT_EQ(::statfs(root.c_str(), &disk), 0);
    if (disk.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the test folder lies on a memory file system";
    const auto makeTree = [](const fs::path& source) {
        WriteFile(source / "Tree/a.fcset", "a");
        WriteFile(source / "Tree/Sub/b.fcset", "b");
        WriteFile(source / "Tree/Sub/Deeper/c.fcset", "c");
        Link("a.fcset", source / "Tree/link.fcset");
    };
    std::vector<FileOps::FileId> synced;
    std::set<FileOps::FileId> beforeName;
    FileOps::TestSeams().synced = [&](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            synced.push_back(FileOps::IdOf(st));
    };
    FileOps::TestSeams().renaming = [&](int, const std::string&, int, const std::string& to) {
        if (to == "Tree")
            beforeName.insert(synced.begin(), synced.end());
    };
    // From the memory file system onto the disk.
    makeTree(volume / "source");
    fs::create_directories(root / "dest");
    FolderItem tree(volume / "source/Tree");
    ASSERT_EQ(tree.MoveFileTo(FolderItem(root / "dest")), FolderItem::MoveResult::Copied);

    size_t made = 0;
    for (const fs::path& item : Items(root / "dest/Tree")) {
        if (fs::is_symlink(item))
            continue;  // made durable with its folder
        ++made;
        EXPECT_TRUE(beforeName.count(Id(item))) << item << " was not synced before the name";
    }
    EXPECT_EQ(made, 6u);
    EXPECT_EQ(beforeName.size(), made);
    ASSERT_FALSE(synced.empty());
    EXPECT_EQ(synced.back(), Id(root / "dest"));  // the receiving folder, once the name is taken

    // From the disk onto the memory file system.
    synced.clear();
    makeTree(root / "source");
    FolderItem back(root / "source/Tree");
    ASSERT_EQ(back.MoveFileTo(FolderItem(volume)), FolderItem::MoveResult::Copied);
    FileOps::TestSeams() = {};
    EXPECT_EQ(Items(volume / "Tree").size(), 7u);
    EXPECT_EQ(synced, std::vector<FileOps::FileId>{});
}

}  // namespace
