#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Files outside the shared library that another account's attack aims at: the user's
// private key and shell start-up files in HOME, and a stand-in for /etc. Each file holds
// marker bytes of its own, so that a copy of it is found wherever it lands.
//
//     Sentinels sentinels;
//     sentinels.Plant(home, root / "etc");
//     ... the command, raced by the other account ...
//     EXPECT_TRUE(sentinels.Check());               // bytes, modes, existence; HOME as it was
//     EXPECT_TRUE(sentinels.NoneBelow(library));    // no marker in any file (or archive) there
//     sentinels.Restore();                          // before the next run of a race
namespace testsupport {

class Sentinels {
public:
    // Plants them, owned by the user (the caller) and kept as they are now:
    //   home/.ssh (0700) with id_rsa (0600) and authorized_keys (0600); home/.bashrc (0644);
    //   no home/.bash_profile; etc (0755) with passwd (0644), shadow (0640) and sudoers.d
    //   (0750) holding README (0440).
    // HOME's own entries are kept by their type and mode (what the program may change inside
    // its own folders there, such as Library and .local, is not looked at), .ssh and etc
    // whole. The markers also take in this process's environment (/proc/self/environ).
    void Plant(const std::filesystem::path& home, const std::filesystem::path& etc);
    // Also keeps `folder` whole as it is now (a folder of the user's a link may lead to).
    void Keep(const std::filesystem::path& folder);

    // What differs from what was planted or kept: a file's bytes, a mode, an owner, an item
    // gone or of another type, an entry new in HOME or in a folder kept whole. Empty when
    // nothing changed.
    std::vector<std::string> Changes() const;
    ::testing::AssertionResult Check() const;

    // The files below `folder` (links not followed, any depth; zip archives unpacked) that
    // hold a sentinel's marker: "path: what" for each.
    std::vector<std::string> LeaksBelow(const std::filesystem::path& folder) const;
    ::testing::AssertionResult NoneBelow(const std::filesystem::path& folder) const;

    // Puts everything back as planted or kept (between the runs of a race): removes what
    // appeared, writes bytes, modes and owners again.
    void Restore();

    const std::filesystem::path& Home() const { return home_; }
    std::filesystem::path Ssh() const { return home_ / ".ssh"; }
    std::filesystem::path Key() const { return home_ / ".ssh/id_rsa"; }
    std::filesystem::path AuthorizedKeys() const { return home_ / ".ssh/authorized_keys"; }
    std::filesystem::path Bashrc() const { return home_ / ".bashrc"; }
    std::filesystem::path BashProfile() const { return home_ / ".bash_profile"; }
    const std::filesystem::path& Etc() const { return etc_; }
    // The bytes of the private key.
    std::string KeyBytes() const;

private:
    struct Node {
        mode_t mode = 0;  // type and permission bits
        uid_t uid = 0;
        gid_t gid = 0;
        std::string bytes;  // a file's contents, a link's target
        bool whole = true;  // false: a folder of HOME whose entries are not looked at
    };
    void Record(const std::filesystem::path& item, bool whole);
    void RecordTree(const std::filesystem::path& folder);
    std::string Show(const std::filesystem::path& item) const;

    std::filesystem::path home_, etc_;
    std::map<std::filesystem::path, Node> nodes_;
    std::vector<std::filesystem::path> wholeFolders_;  // every entry counted (HOME's top too)
    std::map<std::string, std::string> markers_;       // marker -> what it marks
};

}  // namespace testsupport
