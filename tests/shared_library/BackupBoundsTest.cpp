// What the other account can put into a profile to stop or swamp every user's backup: special
// entries, entries nobody else may read, names past the zip format's limit, a sparse file of a
// terabyte. The backup leaves each out, says which, and archives everything else.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "OtherAccountFixture.h"
#include "Trees.h"
#include "ZipWriter.h"

namespace sharedlibrarytest {
namespace {

class BackupBoundsTest : public OtherAccountTest {
protected:
    // The other account's profile "Other": one ordinary file, and what `plant` makes in it.
    void OthersProfileWith(const std::function<bool(const fs::path& profile)>& plant,
                           const std::string& what) {
        OthersProfile("Other", {{"keep.fcset", "kept"}});
        AsOther([&] { return plant(profiles / "Other"); }, what);
        Window().PopulateData();
    }

    // Backs up, and checks that it succeeded with one archive that holds the user's profile
    // and the other profile's ordinary file; the archive's entry names.
    std::vector<std::string> BackedUp() {
        dialogs.Clear();
        Backup();
        EXPECT_TRUE(Said(kBackedUp)) << ::testing::PrintToString(Alerts());
        const std::vector<std::string> archives = Entries(backups);
        if (archives.size() != 1u) {
            ADD_FAILURE() << "archives: " << ::testing::PrintToString(archives);
            return {};
        }
        const auto names = testsupport::ZipEntryNames(backups / archives[0]);
        for (const char* kept :
             {"Profiles/Alpha/Keys.fcmap", "Profiles/Alpha/extra.txt",
              "Profiles/Alpha/Window Layouts/Standard.fcwnl", "Profiles/Other/keep.fcset"})
            EXPECT_TRUE(Holds(names, kept)) << kept << " is not in the archive";
        return names;
    }

    // The notice's explanation names `item` as left out for `why`.
    bool ToldLeftOut(const std::string& item, const std::string& why) const {
        const std::vector<std::string> alerts = Alerts();
        return alerts.size() == 1u &&
               alerts[0].find("Left out of the backup") != std::string::npos &&
               alerts[0].find(item + ": " + why) != std::string::npos;
    }

    static bool Holds(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    static bool HoldsBelow(const std::vector<std::string>& names, const std::string& prefix) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    }
};

bool MakeSocketIn(const fs::path& folder, const char* name) {
    // A socket's path is short (sun_path): it is bound from inside its folder.
    if (::chdir(folder.c_str()) != 0)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const bool bound = fd >= 0 && ::bind(fd, (sockaddr*)&address, sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Each entry no archive holds, or that not every account may read, planted by the other
// account: the backup succeeds, leaves it out and names it, and archives everything else.
TEST_F(BackupBoundsTest, SpecialAndUnreadableEntriesAreLeftOutAndNamed) {
    struct Case {
        const char* name;
        const char* why;
        std::function<bool(const fs::path&)> plant;
    };
    const std::vector<Case> cases{
        {"fifo", "a FIFO",
         [](const fs::path& p) { return ::mkfifo((p / "fifo").c_str(), 0666) == 0; }},
        {"socket", "a socket", [](const fs::path& p) { return MakeSocketIn(p, "socket"); }},
        {"device", "a device",
         [](const fs::path& p) {
             return ::mknod((p / "device").c_str(), S_IFCHR | 0666, makedev(0, 0)) == 0;
         }},
        {"private.fcset", "not readable by every account",
         [](const fs::path& p) {
             WriteFile(p / "private.fcset", "private");
             return ::chmod((p / "private.fcset").c_str(), 0600) == 0;
         }},
        {"closed.fcset", "not readable by every account",
         [](const fs::path& p) {
             WriteFile(p / "closed.fcset", "closed");
             return ::chmod((p / "closed.fcset").c_str(), 0) == 0;
         }},
        {"Private Folder", "not readable by every account",
         [](const fs::path& p) {
             WriteFile(p / "Private Folder/inner.fcset", "inner");
             return ::chmod((p / "Private Folder").c_str(), 0700) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearProfiles({"Alpha"});
        Empty(backups);
        OthersProfileWith(c.plant, std::string("plant ") + c.name);
        const auto names = BackedUp();
        EXPECT_FALSE(HoldsBelow(names, std::string("Profiles/Other/") + c.name));
        EXPECT_TRUE(ToldLeftOut(std::string("Profiles/Other/") + c.name, c.why))
            << ::testing::PrintToString(Alerts());
    }
    EXPECT_TRUE(sentinels.Check());
}

// 257 nested folders with 255-byte names make names past the zip format's 16-bit limit: the
// folders whose names would pass the bound are left out (with all they hold), the backup
// completes with everything else, and the user is told.
TEST_F(BackupBoundsTest, NamesPastTheZipLimitAreLeftOut) {
    const std::string longName(255, 'n');
    OthersProfileWith(
        [&](const fs::path& p) {
            return testsupport::MakeFolderChain(p, 257, longName, "bottom.fcset", "bottom");
        },
        "make 257 folders of long names");
    const auto names = BackedUp();
    size_t longest = 0;
    for (const std::string& n : names) longest = std::max(longest, n.size());
    EXPECT_LE(longest, FileOps::kMaxZipName);
    EXPECT_TRUE(HoldsBelow(names, "Profiles/Other/" + longName + "/"));
    EXPECT_FALSE(std::any_of(names.begin(), names.end(), [](const std::string& n) {
        return n.size() >= 12 && n.compare(n.size() - 12, 12, "bottom.fcset") == 0;
    }));
    EXPECT_TRUE(
        ToldLeftOut("Profiles/Other/.../" + longName, "the name is too long for a zip archive"))
        << ::testing::PrintToString(Alerts());
    testsupport::RemoveTreeAnyDepth(profiles / "Other");
    EXPECT_TRUE(sentinels.Check());
}

// A file of a terabyte that holds no block: the backup does not read its holes (it would take
// hours and store a gigabyte of zeros), it leaves it out and says so.
TEST_F(BackupBoundsTest, ASparseFileIsLeftOutAndNamed) {
    OthersProfileWith(
        [](const fs::path& p) {
            const int fd = ::open((p / "huge.fcset").c_str(), O_CREAT | O_WRONLY, 0644);
            const bool made = fd >= 0 && ::ftruncate(fd, off_t(1) << 40) == 0;
            if (fd >= 0)
                ::close(fd);
            return made;
        },
        "make a sparse file of a terabyte");
    const auto names = BackedUp();
    EXPECT_FALSE(Holds(names, "Profiles/Other/huge.fcset"));
    EXPECT_TRUE(ToldLeftOut("Profiles/Other/huge.fcset", "a sparse file"))
        << ::testing::PrintToString(Alerts());
    EXPECT_TRUE(sentinels.Check());
}

}  // namespace
}  // namespace sharedlibrarytest
