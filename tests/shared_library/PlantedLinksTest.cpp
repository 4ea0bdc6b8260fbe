// Links the other account plants in the library before the user's command: in place of
// Profiles, Deleted, Backups or the library itself, and at the names the commands will use
// for their set-aside folders and archives.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "LibraryCheck.h"
#include "OtherAccountFixture.h"
#include "PrefsSheet.h"
#include "Trees.h"

namespace sharedlibrarytest {
namespace {

using testsupport::Racer;

class PlantedLinksTest : public OtherAccountTest {
protected:
    // Between cases: the sentinels, the library and the preferences as at the start.
    void Reset() {
        dialogs.Clear();
        sentinels.Restore();
        ClearProfiles({"Alpha"});
        testsupport::RemoveTreeAnyDepth(profiles / "Alpha");
        StoredProfile("Alpha");
        if (!big.empty())
            WriteFile(profiles / "Alpha/Big.fcset", big);
        Empty(deleted);
        Empty(backups);
        Empty(trash);
        ActivePreferences();
        Window().PopulateData();
    }

    // The archives of the profiles in Backups, under their names or (with `anyName`) under
    // whatever name another account moved them to once they had theirs.
    std::vector<std::string> ArchivesInBackups(bool anyName = false) const {
        std::vector<std::string> archives;
        for (const std::string& name : Entries(backups)) {
            struct stat st {};
            if ((anyName || name.rfind("AllUserProfiles", 0) == 0) &&
                ::lstat((backups / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const auto names = testsupport::ZipEntryNames(backups / name);
                if (std::find(names.begin(), names.end(), "Profiles/Alpha/extra.txt") !=
                    names.end())
                    archives.push_back(name);
            }
        }
        return archives;
    }

    std::string big;  // a file of Alpha's besides what StoredProfile makes
};

// Profiles, Deleted or Backups replaced by a link (to the user's HOME, or to /) is never
// followed: each command says that the folder could not be found, with its own support
// report, and changes nothing.
TEST_F(PlantedLinksTest, ALibraryFolderThatIsALinkIsNeverFollowed) {
    Window().PopulateData();
    const auto report = [](const char* message, const char* label) {
        return std::string(message) + " / " + Report(label);
    };
    struct Case {
        const char* what;
        fs::path item;    // replaced by a link
        fs::path target;  // where the link leads
        std::function<void()> command;
        std::vector<std::string> alerts;  // the command shows one of these
    };
    const Case cases[] = {
        {"Profiles to HOME, save as new",
         profiles,
         home,
         [&] { NewProfile(NewKind::Store, "Mine"); },
         {report(kProfilesNotFound, "InputWindow.StoreActive")}},
        {"Profiles to HOME, create",
         profiles,
         home,
         [&] { NewProfile(NewKind::Create, "Mine"); },
         {report(kProfilesNotFound, "InputWindow.CreateNewProfile")}},
        {"Profiles to HOME, back up",
         profiles,
         home,
         [&] { Backup(); },
         {report(kProfilesNotFound, "MainWindow.BackupProfiles")}},
        {"Backups to HOME, back up",
         backups,
         home,
         [&] { Backup(); },
         {report(kBackupsNotFound, "MainWindow.BackupProfiles")}},
        {"Deleted to HOME, load",
         deleted,
         home,
         [&] { Load("Alpha"); },
         {report(kDeletedNotFound, "MainWindow.RecallProfile"),
          report(kNotLoaded, "MainWindow.RecallProfile")}},
        {"Deleted to HOME, trash",
         deleted,
         home,
         [&] { Trash(); },
         {report(kDeletedNotFound, "MainWindow.TrashActive"),
          report(kNotTrashed, "MainWindow.TrashActive")}},
        {"Deleted to HOME, delete",
         deleted,
         home,
         [&] { Delete("Alpha"); },
         {report(kDeletedNotFound, "MainWindow.DeleteProfile"),
          std::string(kNotDeleted) + " / " + kSelectedValidHint}},
        {"Deleted to HOME, save over",
         deleted,
         home,
         [&] { SaveOver("Alpha"); },
         {report(kDeletedNotFound, "MainWindow.StoreActiveSelected"),
          report(kNoSetAsideFolder, "MainWindow.StoreActiveSelected")}},
        // zip over the whole machine would run for ever: held to a few seconds and 64 MB.
        {"Profiles to /, back up",
         profiles,
         "/",
         [&] {
             testsupport::HangGuard guard("zip", 5, 64 << 20);
             Backup();
             if (guard.Fired())
                 ADD_FAILURE() << "the backup was still running after 5 s";
         },
         {report(kProfilesNotFound, "MainWindow.BackupProfiles")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::SavePrefsFile();
        const std::string settings = Settings();
        const auto userDataBefore = TreeOrNone(userData);
        const auto alphaBefore = TreeOrNone(profiles / "Alpha");
        ReplaceByLink(c.item, c.target);
        c.command();
        const std::vector<std::string> alerts = Alerts();
        if (alerts.empty())
            ADD_FAILURE() << "the command said nothing";
        else
            EXPECT_TRUE(IsOneOf(alerts[0], c.alerts));
        EXPECT_FALSE(Said(kBackedUp));
        EXPECT_TRUE(IsLink(c.item));
        EXPECT_EQ(LinkTarget(c.item), c.target) << "the link was replaced";
        UndoReplaceByLink(c.item);
        EXPECT_TRUE(sentinels.Check());
        EXPECT_TRUE(sentinels.NoneBelow(library));
        EXPECT_EQ(TreeOrNone(userData), userDataBefore)
            << "Final Cut Pro's preferences were changed";
        EXPECT_EQ(ReadFile(plist), "active plist");
        EXPECT_TRUE(IsRealFolder(profiles / "Alpha"));
        EXPECT_EQ(TreeOrNone(profiles / "Alpha"), alphaBefore) << "the profile was changed";
        EXPECT_EQ(Settings(), settings) << "the settings were written";
        EXPECT_EQ(Entries(backups), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(fs::symlink_status(profiles / "Mine")));
        Reset();
    }
}

// A link at the name a command is about to use (its set-aside folder in Deleted, its archive
// in Backups, from the time stamp anyone can tell) is left as it is: the command takes the
// next free name (" 2") and succeeds, and nothing is written where the link leads.
TEST_F(PlantedLinksTest, ANameHeldByALinkIsLeftAloneAndTheNextNameUsed) {
    // The user's own archive.
    ASSERT_EQ(std::system(("cd '" + documents.string() + "' && echo kept > kept.txt && zip -q " +
                           "Mine.zip kept.txt")
                              .c_str()),
              0);
    sentinels.Keep(documents);
    Window().PopulateData();
    const auto activeItems = [&](const fs::path& folder) {
        return IsRealFolder(folder) && ReadFile(folder / "Keys.fcmap") == "active keys" &&
               ReadFile(folder / Globals::kPlistFCPName) == "active plist";
    };
    const std::string two = std::string(kStamp) + " 2";

    struct Case {
        const char* what;
        fs::path name;    // held by a link
        fs::path target;  // where the link leads
        std::function<void()> command;
        std::function<bool()> done;  // the command's work, found where it belongs
    };
    const Case cases[] = {
        {"load", deleted / (std::string("OverwrittenFCPPrefs") + kStamp), home,
         [&] { Load("Alpha"); },
         [&] {
             return ReadFile(plist) == "Alpha plist" &&
                    activeItems(deleted / ("OverwrittenFCPPrefs" + two));
         }},
        {"trash", deleted / (std::string("TrashedFCPPrefs") + kStamp), home, [&] { Trash(); },
         [&] { return !fs::exists(plist) && activeItems(deleted / ("TrashedFCPPrefs" + two)); }},
        {"delete", deleted / (std::string("DeletedUserProfile") + kStamp), home,
         [&] { Delete("Alpha"); },
         [&] {
             return !fs::exists(profiles / "Alpha") &&
                    ReadFile(deleted / ("DeletedUserProfile" + two) / "Alpha/extra.txt") ==
                        "Alpha extra";
         }},
        {"save over", deleted / (std::string("OverwrittenUserProfile") + kStamp), home,
         [&] { SaveOver("Alpha"); },
         [&] {
             return activeItems(profiles / "Alpha") &&
                    ReadFile(deleted / ("OverwrittenUserProfile" + two) / "Alpha/extra.txt") ==
                        "Alpha extra";
         }},
        {"back up, a link to a file not there",
         backups / (std::string("AllUserProfiles") + kStamp + ".zip"), sentinels.BashProfile(),
         [&] { Backup(); },
         [&] {
             return Said(kBackedUp) && ArchivesInBackups() == std::vector<std::string>{
                                                                  "AllUserProfiles" + two + ".zip"};
         }},
        {"back up, a link to the user's archive",
         backups / (std::string("AllUserProfiles") + kStamp + ".zip"), documents / "Mine.zip",
         [&] { Backup(); },
         [&] {
             return Said(kBackedUp) && ArchivesInBackups() == std::vector<std::string>{
                                                                  "AllUserProfiles" + two + ".zip"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AsOther([&] { return ::symlink(c.target.c_str(), c.name.c_str()) == 0; },
                "plant a link at " + c.name.string());
        c.command();
        const std::vector<std::string> alerts = Alerts();
        if (c.name.parent_path() == backups)
            EXPECT_EQ(alerts.size(), 1u);
        else
            EXPECT_EQ(alerts, std::vector<std::string>{});
        EXPECT_TRUE(c.done()) << (alerts.empty() ? "" : alerts[0]);
        EXPECT_TRUE(IsLink(c.name));
        EXPECT_EQ(LinkTarget(c.name), c.target) << "the link was replaced";
        EXPECT_TRUE(sentinels.Check());
        EXPECT_TRUE(sentinels.NoneBelow(library));
        Reset();
    }
}

// While a backup runs, the other account swaps whatever appears in Backups (the archive
// being written, a private folder for it) for a link to the user's HOME. The backup either
// publishes a complete archive of its own in Backups, or says that it could not and leaves
// no archive under any final name; nothing is written in HOME. Once the archive has its name
// it is an entry of the shared library like any other, which the other account may move
// aside: it is then still in Backups, whole.
TEST_F(PlantedLinksTest, WhatABackupMakesInBackupsSwappedForALinkLeadsNothingOut) {
    // Enough to archive that the archive is still being written when the other account acts.
    for (unsigned i = 0; big.size() < (64u << 10); ++i) big += std::to_string(i * 2654435761u);
    WriteFile(profiles / "Alpha/Big.fcset", big);
    Window().PopulateData();
    RaceTally tally;
    long swaps = 0;
    for (int run = 0; run < 20; ++run) {
        Racer racer;
        racer.Watch(backups).On(testsupport::AnyEntry(IN_CREATE), testsupport::SwapForLink(home));
        std::string why;
        ASSERT_TRUE(racer.Start(&why)) << why;
        Backup();
        swaps += racer.Stop() > 0;

        std::vector<std::string> problems = sentinels.Changes();
        for (const std::string& leak : sentinels.LeaksBelow(library)) problems.push_back(leak);
        std::vector<std::string> finalNames;
        for (const std::string& name : Entries(backups))
            if (name.rfind("AllUserProfiles", 0) == 0)
                finalNames.push_back(name);
        if (Said(kBackedUp)) {
            if (ArchivesInBackups(true).size() != 1)
                problems.push_back("says it succeeded, but Backups holds no archive of its own");
        } else if (!Said(kBackupFailed)) {
            problems.push_back("said neither success nor failure");
        } else if (!finalNames.empty()) {
            problems.push_back("failed, but left " + finalNames[0]);
        }
        tally.Run(problems);
        Reset();
    }
    EXPECT_TRUE(tally.Clean()) << "the other account swapped an entry in " << swaps
                               << " of 20 runs";
}

// "Harrowby Vantrell Library" in the shared folder that is a link of the other account's
// into the user's Documents is never adopted: at a first start the library goes into the
// user's Documents folder instead; at a later start the library check treats it as missing
// and the preferences sheet asks. Nothing is made inside the folder the link leads to.
TEST_F(PlantedLinksTest, ALibraryThatIsAnotherAccountsLinkIsNeverAdopted) {
    const fs::path projects = documents / "Projects";
    WriteFile(projects / "plan.txt", "plan");
    sentinels.Keep(projects);
    std::vector<std::string> notices;
    Globals::SetPrefsSheetHook([&](const std::string& notice) { notices.push_back(notice); });
    const fs::path ownLibrary = documents / Globals::kLibraryName;
    const fs::path settingsFile = preferences / Prefs::kPrefsFileName;

    struct Case {
        const char* what;
        bool firstStart;
    };
    for (const Case& c : {Case{"a later start", false}, Case{"the first start", true}}) {
        SCOPED_TRACE(c.what);
        Window::DiscardAll();
        if (c.firstStart) {
            fs::remove(settingsFile);
            testsupport::RemoveTreeAnyDepth(library);
            testsupport::RemoveTreeAnyDepth(ownLibrary);
        }
        ReplaceByLink(library, projects);
        notices.clear();
        Prefs::ResetState();
        Prefs::StartupPrefs();
        Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
        Window().PopulateData();

        if (!c.firstStart) {
            EXPECT_EQ(notices, std::vector<std::string>{Globals::LibraryVanishedNotice()});
        }
        const fs::path adopted =
            Prefs::mLocationLibrary.IsNil() ? fs::path() : Prefs::mLocationLibrary.NativePath();
        EXPECT_EQ(adopted, ownLibrary);
        EXPECT_TRUE(IsRealFolder(ownLibrary / Globals::kProfilesName));
        EXPECT_TRUE(IsLink(library));
        EXPECT_TRUE(sentinels.Check());
        Window::DiscardAll();
        ::unlink(library.c_str());
        sentinels.Restore();
    }
}

}  // namespace
}  // namespace sharedlibrarytest
