// What held against the other account and must keep holding: programs are started with an
// argument list and no shell, no profile name is taken as an option, the desktop opener gets
// one file:// URL, no mode lands on a link, and no hard link reaches the user's files.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "Desktop.h"
#include "OtherAccountFixture.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

class WhatHeldTest : public OtherAccountTest {};

// Profiles named like shell code and like options are backed up, loaded and duplicated under
// their own names, and nothing runs what they say.
TEST_F(WhatHeldTest, HostileNamesReachNoShellAndNoOption) {
    const std::vector<std::string> names = {"-dash",          "--TT=touch pwned", "-T",
                                            "$(touch pwned)", "`touch pwned`",    "a;touch pwned",
                                            "* [x] ?",        "quote ' \" \\ %s", "new\nline"};
    for (const std::string& name : names)
        OthersProfile(name, {{"Keys.fcmap", name}, {"com.apple.FinalCutPro.plist", name}});
    Window().PopulateData();

    Backup();
    EXPECT_TRUE(Said(kBackedUp));
    dialogs.Clear();
    std::vector<std::string> archived;
    for (const std::string& entry : Entries(backups))
        for (const std::string& n : testsupport::ZipEntryNames(backups / entry))
            archived.push_back(n);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(archived.begin(), archived.end(), "Profiles/" + name + "/Keys.fcmap"),
                  archived.end());
        if (name.find('\n') != std::string::npos)
            continue;  // its row may show the line break otherwise
        Empty(userData);
        ::unlink(plist.c_str());
        Load(name);
        EXPECT_EQ(ReadFile(userData / "Keys.fcmap"), name);
    }
    EXPECT_TRUE(NewProfile(NewKind::Duplicate, "-dash Copy", "-dash"));
    EXPECT_EQ(ReadFile(profiles / "-dash Copy/Keys.fcmap"), "-dash");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});

    std::vector<std::string> ran;
    testsupport::WalkTree(
        root, [&](const std::string& relative, int, const char* name, const struct stat&) {
            if (std::string(name) == "pwned")
                ran.push_back(relative);
        });
    EXPECT_EQ(ran, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_TRUE(sentinels.Check());
}

TEST_F(WhatHeldTest, TheOpenerGetsOneFileUrl) {
    std::vector<std::string> opened;
    Desktop::SetOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Menu("LibraryReveal");
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + library.string()});
}

// Rows of the list that are the other account's links to the user's folders: saving over
// them and deleting them moves or replaces the links, and never gives what they lead to
// another mode. The other account cannot hard-link the user's files into a profile.
TEST_F(WhatHeldTest, NoModeLandsOnALinkAndNoHardLinkReachesTheUsersFiles) {
    AsOther(
        [&] {
            return ::symlink(sentinels.Ssh().c_str(), (profiles / "Keys").c_str()) == 0 &&
                   ::symlink(etc.c_str(), (profiles / "System").c_str()) == 0;
        },
        "plant links among the profiles");
    Window().PopulateData();
    SaveOver("Keys");
    Delete("System");
    EXPECT_TRUE(sentinels.Check());
    EXPECT_TRUE(sentinels.NoneBelow(library));

    std::ifstream setting("/proc/sys/fs/protected_hardlinks");
    int protectedHardlinks = -1;
    setting >> protectedHardlinks;
    if (protectedHardlinks != 1)
        GTEST_SKIP() << "the kernel lets anyone hard-link files here (fs.protected_hardlinks = "
                     << protectedHardlinks << ")";
    OthersProfile("Bait", {{"Keys.fcmap", "bait"}});
    for (const fs::path& file : {sentinels.Bashrc(), sentinels.Key(), etc / "shadow"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(testsupport::AsOtherAccount([&] {
            return ::link(file.c_str(), (profiles / "Bait" / file.filename()).c_str()) == 0;
        }));
    }
}

}  // namespace
}  // namespace sharedlibrarytest
