/*
 * Moves items into the Trash through FolderItem::MoveFileTo and checks what it leaves behind. Each
 * refused step must end in an error code, with the item unchanged and no record naming it. Each
 * record holds its header, the item's percent-encoded path on a single line and a deletion date.
 * The record is flushed before the item is renamed, which is checked by tracing system calls in a
 * rerun of the test. An item already in the Trash without a record is kept, and an item on another
 * file system is copied in and then removed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "Child.h"
#include "FolderItem.h"
#include "Sandbox.h"
#include "SpecialFolder.h"

namespace fs = std::filesystem;
using testsupport::RunInChild;
using testsupport::SandboxTest;

class TrashTest : public SandboxTest {
protected:
    // The records folder is a sibling of `trash`, and it is rebuilt on each call because the
    // sandbox is remade for each case.
    fs::path Info() const { return trash.parent_path() / "info"; }

    // The records in the Trash (none when its info folder is missing or no folder).
    std::vector<std::string> Records() const {
        std::error_code ec;
        // The error_code form makes a missing or non-folder path give an empty list instead of
        // throwing.
        return fs::is_directory(Info(), ec) ? Entries(Info()) : std::vector<std::string>{};
    }

    // Moves `item` into the Trash in a child process (as the unprivileged user when asked)
    // and gives its error code; a hang fails the test.
    int TrashInChild(const fs::path& item, bool unprivileged) {
        // The code is capped at 250 so that any errno fits the child's exit status.
        const auto result = RunInChild(
            [&] {
                FolderItem f = FolderItem(item.parent_path()).Child(item.filename());
                f.MoveFileTo(SpecialFolder::Trash());
                return std::min(f.LastErrorCode(), 250);
            },
            20, unprivileged);
        // The code is returned even when the child hung, and this expectation is what fails the
        // test.
        EXPECT_TRUE(result.finished) << "the move into the Trash hung";
        return result.code;
    }

    // The Path= value of a record, decoded.
    static std::string RecordedPath(const std::string& record) {
        // The search includes the preceding line end, so only a Path= key at the start of a line
        // counts. Adding 6 skips "\nPath=": "/a%25b" decodes to "/a%b".
        const size_t start = record.find("\nPath=");
        if (start == std::string::npos)
            return {};
        const std::string encoded =
            record.substr(start + 6, record.find('\n', start + 6) - (start + 6));
        std::string path;
        for (size_t i = 0; i < encoded.size(); ++i) {
            // Two characters must follow the '%'; a '%' near the end is copied as it stands.
            if (encoded[i] == '%' && i + 2 < encoded.size()) {
                path += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += encoded[i];
            }
        }
        return path;
    }
};

TEST_F(TrashTest, EveryRefusedStepIsAnErrorCodeNeverAHangNorAnEmptyRecord) {
    struct Case {
        const char* name;
        bool unprivileged;                 // the Trash refuses a user, not root
        std::function<bool()> breakTrash;  // false: cannot be set up here
    };
    // (The sandbox is made anew for each case: paths are taken when they are used.)
    auto trashFolder = [&] { return trash.parent_path(); };
    auto makeTrash = [&] {
        fs::create_directories(trash);
        fs::create_directories(Info());
    };
    // Fills the file system of `folder` (blocks or, with `inodes`, entries).
    auto fill = [&](bool inodes) {
        if (inodes) {
            // Empty files are created until open fails, at most 100000, which is far more than the
            // 16 inodes the tmpfs gets.
            for (int i = 0; i < 100000; ++i) {
                const int fd = ::open((trashFolder() / ("f" + std::to_string(i))).c_str(),
                                      O_CREAT | O_WRONLY, 0600);
                if (fd < 0)
                    break;
                ::close(fd);
            }
        } else {
            std::ofstream big(trashFolder() / "big", std::ios::binary);
            const std::string block(1 << 16, 'x');
            // 64 KiB blocks are written until the stream fails, which leaves the file system full.
            while (big.write(block.data(), std::streamsize(block.size()))) {
            }
        }
    };
    const Case cases[] = {
        {"info folder not writable", true,
         [&] {
             makeTrash();
             if (!GiveToUnprivilegedUser())
                 return false;
             // Read and search are left but write is removed, so only the unprivileged mover is
             // refused; root would pass.
             fs::permissions(Info(), fs::perms::owner_read | fs::perms::owner_exec);
             return true;
         }},
        {"info folder read-only", false,
         [&] {
             makeTrash();
             return MakeReadOnly(Info());
         }},
        {"info is a file", false,
         [&] {
             fs::create_directories(trash);
             WriteFile(Info(), "not a folder");
             return true;
         }},
        {"no free inode", false,
         [&] {
             if (!MountTmpfs(trashFolder(), "size=1m,nr_inodes=16"))
                 return false;
             makeTrash();
             fill(true);
             return true;
         }},
        {"full disk", false,
         [&] {
             if (!MountTmpfs(trashFolder(), "size=256k"))
                 return false;
             makeTrash();
             fill(false);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh sandbox, so a read-only folder, a mount or a full disk
        // from one case never reaches the next.
        TearDown();
        SetUp();
        const fs::path item = root / "a/item";
        WriteFile(item, "data");
        // False means the breakage could not be set up without root, so the case is reported as
        // skipped rather than failed.
        if (!c.breakTrash()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root\n";
            continue;
        }
        EXPECT_NE(TrashInChild(item, c.unprivileged), 0);
        EXPECT_EQ(ReadFile(item), "data");
        // Any record left behind must not name the item, so a half-written record counts as a
        // failure.
        for (const auto& record : Records()) EXPECT_EQ(record.find("item"), std::string::npos);
    }
}

TEST_F(TrashTest, RecordIsCompleteAndNamesEveryByteOfThePath) {
    // Each name holds a character that must be percent-encoded or that would break the record's
    // line form, including a lone high byte that is not valid UTF-8.
    const std::string names[] = {"a%b", "new\nline", "caf\xe9", "tab\there", "blank name", "x=y"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path item = root / "a" / name;
        WriteFile(item, name);
        FolderItem f = FolderItem(root / "a").Child(name);
        ASSERT_EQ(f.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Moved);
        EXPECT_EQ(f.NativePath(), trash / name);
        EXPECT_EQ(ReadFile(trash / name), name);
        const std::string record = ReadFile(Info() / (name + ".trashinfo"));
        ASSERT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
        EXPECT_EQ(RecordedPath(record), item.string());
        // One line each: the path holds no raw line end, blank or percent sign.
        EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 3);
        const size_t date = record.find("\nDeletionDate=");
        ASSERT_NE(date, std::string::npos);
        // Only the length of the date is checked, against a sample of the same form; the value
        // itself depends on the clock.
        EXPECT_EQ(record.size() - date, std::string("\nDeletionDate=2008-11-23T14:05:09\n").size());
    }
}

TEST_F(TrashTest, RecordIsOnTheDiskBeforeTheItemMoves) {
    // In the traced rerun the test only performs the move; the outer run reads the trace.
    if (testsupport::InTracedRun()) {
        WriteFile(root / "a/traced item", "data");
        FolderItem(root / "a/traced item").MoveFileTo(SpecialFolder::Trash());
        return;
    }
    std::string skip;
    const auto lines =
        testsupport::TraceThisTest("fsync,fdatasync,rename,renameat,renameat2", skip);
    // A non-empty reason means the run could not be traced here.
    if (!skip.empty())
        GTEST_SKIP() << skip;
    auto moved = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("rename") != std::string::npos && l.find("traced item") != std::string::npos;
    });
    ASSERT_NE(moved, lines.end());
    // Some fsync or fdatasync must come before the first rename that names the item.
    EXPECT_TRUE(std::any_of(lines.begin(), moved, [](const std::string& l) {
        return l.find("fsync(") != std::string::npos || l.find("fdatasync(") != std::string::npos;
    }));
}

TEST_F(TrashTest, AnItemWithoutARecordIsNeverReplaced) {
    WriteFile(trash / "item", "left without a record");
    WriteFile(root / "a/item", "new");
    FolderItem f = FolderItem(root / "a").Child("item");
    // The move still succeeds, but the item takes another name beside the one left without a
    // record.
    EXPECT_EQ(f.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Moved);
    EXPECT_EQ(ReadFile(trash / "item"), "left without a record");
    EXPECT_NE(f.NativePath(), trash / "item");
    EXPECT_EQ(ReadFile(f.NativePath()), "new");
    // The only record is named after that new name, so the old item never gains one.
    EXPECT_EQ(Records(),
              std::vector<std::string>{f.NativePath().filename().string() + ".trashinfo"});
}

TEST_F(TrashTest, AnItemOnAnotherFileSystemIsCopiedIntoTheTrashAndRemoved) {
    const fs::path volume = root / "volume";
    if (!MountTmpfs(volume, "size=1m"))
        GTEST_SKIP() << "needs root to mount a tmpfs";
    WriteFile(volume / "Button Bars/one.fcbtb", "one");
    fs::create_symlink("one.fcbtb", volume / "Button Bars/link");
    FolderItem f = FolderItem(volume).Child("Button Bars");
    // A rename cannot cross the mount, so the folder is copied and the source removed, with the
    // link kept as a link.
    EXPECT_EQ(f.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Moved);
    EXPECT_EQ(f.LastErrorCode(), 0);
    EXPECT_FALSE(fs::exists(volume / "Button Bars"));
    EXPECT_EQ(ReadFile(trash / "Button Bars/one.fcbtb"), "one");
    EXPECT_TRUE(fs::is_symlink(trash / "Button Bars/link"));
    EXPECT_EQ(Records(), std::vector<std::string>{"Button Bars.trashinfo"});
}
