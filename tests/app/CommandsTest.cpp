/*
 * Tests the main window's profile commands (load, trash, save, rename, duplicate, create, delete,
 * back up, reveal and customize) against real files under the fixture's temporary folders. Each
 * test writes active preferences into userData and plist, and stored profiles under profiles. The
 * clock is pinned so every set-aside folder and trashed file carries kStamp. The test then runs
 * the command by button, menu item or direct call. It checks the resulting trees, file modes,
 * saved settings, status text and the dialogs recorded by a ScriptedDialogHost, whose queued
 * presses answer each question in turn. Tests that need a read-only folder or a second file system
 * skip when the environment cannot provide one.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <functional>

#include "Date.h"
#include "Desktop.h"
#include "Images.h"
#include "InputWindow.h"
#include "LongWork.h"
#include "MainWindowFixture.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "PrefsSheet.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;

// The suffix every dated name gets from the clock pinned in SetUp: a space, then the date and the
// time with dashes.
constexpr const char* kStamp = " 2008-11-23 14-05-09";

// Builds the standard explanation for a failed command; label names the failing method.
std::string Report(const std::string& label) {
    return "If this occurs again, and you think it shouldn't, please report this to Harrowby "
           "Support (along with the precise circumstances) as:  " +
           label + " Error.";
}

class CommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Every dialog in these tests goes to host, so Alerts and queued answers see all of them.
        SetDialogHost(&host);
        // With the clock pinned, the stamp in set-aside names is predictable; see kStamp.
        Date::SetNowForTesting(testsupport::LocalTime(2008, 11, 23, 14, 5, 9));
        deleted = library / "Deleted";
        plist = preferences / "com.apple.FinalCutPro.plist";
        // userData exists from the start; tests that want it gone remove it themselves.
        fs::create_directories(userData);
    }
    void TearDown() override {
        // Clears any prefs-sheet hook a test installed, so it cannot fire in a later test.
        Globals::SetPrefsSheetHook({});
        MainWindowFixture::TearDown();
    }

    // Final Cut Pro's active preferences: two desired items, a cache file, another file, the
    // plist.
    void ActivePreferences(const std::string& tag = "active") {
        // The layout and keys files are desired items, Render.fcpch is a cache that Trash sends to
        // the Trash, and Notes.txt is unrelated and stays; tag marks the contents so copies can be
        // told apart.
        WriteFile(userData / "Window Layouts/Standard.fcwnl", tag + " layout");
        WriteFile(userData / "Keys.fcmap", tag + " keys");
        WriteFile(userData / "Render.fcpch", "cache");
        WriteFile(userData / "Notes.txt", "notes");
        WriteFile(plist, tag + " plist");
    }
    // A profile as a save makes it, with one more file of its own.
    void StoredProfile(const std::string& name) {
        // Contents start with the profile name, so a test can tell where an item came from;
        // extra.txt is not a desired item, which shows that a load copies only the desired items.
        WriteFile(profiles / name / "Window Layouts/Standard.fcwnl", name + " layout");
        WriteFile(profiles / name / "Keys.fcmap", name + " keys");
        WriteFile(profiles / name / "com.apple.FinalCutPro.plist", name + " plist");
        WriteFile(profiles / name / "extra.txt", name + " extra");
    }
    // Flattens each dialog to "message / explanation", in the order shown, for one-line
    // comparisons.
    std::vector<std::string> Alerts() const {
        std::vector<std::string> all;
        for (const auto& shown : host.Dialogs())
            all.push_back(shown.dialog.message + " / " + shown.dialog.explanation);
        return all;
    }
    std::string Settings() const { return ReadFile(preferences / Prefs::kPrefsFileName); }
    // Returns the first open name-entry dialog, or nullptr when none is open.
    InputWindow* OpenDialog() {
        for (::Window* w : ::Window::OpenWindows())
            if (auto* dialog = dynamic_cast<InputWindow*>(w))
                return dialog;
        return nullptr;
    }
    // Runs a menu command as the menu bar does, with the main window in front.
    void Menu(const char* name) { EXPECT_TRUE(Window().HandleMenuCommand(name)) << name; }

    testsupport::ScriptedDialogHost host;
    fs::path deleted;
    fs::path plist;
};

// The process's creation mask: what the user's own new files and folders leave out.
mode_t UsersMask() {
    // umask has no read-only form, so the code sets any value to learn the current mask and puts
    // it straight back; with a mask of 022, for example, new items get modes within 0755.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// ---- load

TEST_F(CommandsTest, LoadSetsTheActivePreferencesAsideAndCopiesTheProfileIn) {
    ActivePreferences();
    StoredProfile("Alpha");
    Select("Alpha");
    Get<BevelButton>("ButtonRecall").Push();

    // Load sets the active set aside under OverwrittenFCPPrefs plus the stamp in Deleted, taking
    // only the desired items and the plist; the cache and notes are not there.
    const fs::path setAside = deleted / (std::string("OverwrittenFCPPrefs") + kStamp);
    EXPECT_EQ(Tree(setAside),
              (std::vector<std::string>{"Keys.fcmap=active keys", "Window Layouts",
                                        "Window Layouts/Standard.fcwnl=active layout",
                                        "com.apple.FinalCutPro.plist=active plist"}));
    // Cache files and other entries stay; the profile's items come in with the user's own
    // modes (never 777 in the user's folders).
    EXPECT_EQ(Tree(userData), (std::vector<std::string>{
                                  "Keys.fcmap=Alpha keys", "Notes.txt=notes", "Render.fcpch=cache",
                                  "Window Layouts", "Window Layouts/Standard.fcwnl=Alpha layout"}));
    EXPECT_EQ(ReadFile(plist), "Alpha plist");
    // These are the modes the user's mask allows; with mask 022 that is 0755, so a loaded item at
    // 0777 would leave 022 after masking and fail.
    const int usersModes = 0777 & ~int(UsersMask());
    for (const fs::path& loaded : {userData / "Keys.fcmap", userData / "Window Layouts", plist})
        EXPECT_EQ(ModeOf(loaded) & ~usersModes, 0) << loaded;
    // The set-aside folder itself is expected at 0777, unlike the loaded items.
    EXPECT_EQ(ModeOf(setAside), 0777);
    // The profile itself is untouched.
    EXPECT_TRUE(fs::exists(profiles / "Alpha/extra.txt"));

    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
    // Loading, unlike saving, records that the last profile was not stored.
    EXPECT_FALSE(Prefs::mLastFolderCopiedWasStored);
    EXPECT_NE(Settings().find("<lastcopied name=\"Alpha\"/>"), std::string::npos);
    EXPECT_NE(Settings().find("<stored value=\"F\"/>"), std::string::npos);
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "Last Loaded: Alpha");
    // Row 0 is the loaded profile, shown with the picture iconuserlast returns.
    EXPECT_EQ(List().RowPicture(0), iconuserlast());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_TRUE(Window().CloseAllowed());
}

TEST_F(CommandsTest, LoadWhileTrashedSetsNothingAside) {
    StoredProfile("Alpha");
    Select("Alpha");
    Menu("FileRecall");
    // There are no active preferences to set aside, so no OverwrittenFCPPrefs folder appears, yet
    // the profile is still copied in.
    EXPECT_FALSE(fs::exists(deleted / (std::string("OverwrittenFCPPrefs") + kStamp)));
    EXPECT_EQ(ReadFile(plist), "Alpha plist");
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
}

// A profile deleted since the list was built (another user of a shared library) is not loaded,
// and nothing of Final Cut Pro's is set aside for it.
TEST_F(CommandsTest, LoadOfAVanishedProfileChangesNothing) {
    ActivePreferences();
    StoredProfile("Alpha");
    Select("Alpha");
    // A different last-copied name saved beforehand shows that a failed load leaves the settings
    // file unchanged byte for byte.
    Prefs::mLastFolderCopied = "Beta";
    Prefs::SavePrefsFile();
    const std::string settings = Settings();
    const auto before = Tree(userData);
    // The profile disappears after it was selected, as if another user had deleted it.
    fs::remove_all(profiles / "Alpha");

    Get<BevelButton>("ButtonRecall").Push();
    EXPECT_EQ(Alerts(), std::vector<std::string>{"The selected Profile could not be loaded. / " +
                                                 Report("MainWindow.RecallProfile")});
    EXPECT_EQ(Tree(userData), before);
    EXPECT_EQ(ReadFile(plist), "active plist");
    EXPECT_FALSE(fs::exists(deleted / (std::string("OverwrittenFCPPrefs") + kStamp)));
    EXPECT_EQ(Prefs::mLastFolderCopied, "Beta");
    EXPECT_EQ(Settings(), settings);
}

TEST_F(CommandsTest, LoadWithoutASelectionExplains) {
    StoredProfile("Alpha");
    for (const auto& load : std::vector<std::function<void()>>{
             [this] { Get<BevelButton>("ButtonRecall").Push(); }, [this] { Menu("FileRecall"); },
             [this] { Get<BevelButton>("ButtonRecall0").Push(); }}) {
        // Each of the three load triggers gets a clean host, so the alert and the single beep are
        // counted per trigger.
        host.Clear();
        Select("");
        load();
        EXPECT_EQ(Alerts(), std::vector<std::string>{
                                "You must select the Profile that you wish to load into FCP. / If "
                                "your Profiles list is empty, then click the Save button to "
                                "create a new profile.\n\nIf the Save button is grayed out, then "
                                "Launch FCP to create new preferences."});
        EXPECT_EQ(host.Beeps(), 1);
    }
    EXPECT_EQ(Prefs::mLastFolderCopied, "");
}

// ---- trash

TEST_F(CommandsTest, TrashSendsCachesToTheTrashAndSetsTheRestAside) {
    ActivePreferences();
    StoredProfile("Alpha");
    // Trash clears this last-copied name, as the settings check below shows.
    Prefs::mLastFolderCopied = "Alpha";
    Window();
    Get<BevelButton>("ButtonTrash").Push();

    EXPECT_EQ(Tree(deleted / (std::string("TrashedFCPPrefs") + kStamp)),
              (std::vector<std::string>{"Keys.fcmap=active keys", "Window Layouts",
                                        "Window Layouts/Standard.fcwnl=active layout",
                                        "com.apple.FinalCutPro.plist=active plist"}));
    // Cache files go to the Trash renamed, with the stamp placed before their own name.
    const std::string trashed = std::string(kStamp) + " Render.fcpch";
    EXPECT_EQ(Entries(trash), std::vector<std::string>{trashed});
    EXPECT_EQ(ReadFile(trash / trashed), "cache");
    // The Trash's record names where the file came from, so the desktop can put it back.
    const std::string record = ReadFile(trash.parent_path() / "info" / (trashed + ".trashinfo"));
    // The path in the record is percent-encoded, so spaces appear as %20.
    EXPECT_NE(record.find("/Library/Preferences/Final%20Cut%20Pro%20User%20Data/"
                          "%202008-11-23%2014-05-09%20Render.fcpch\n"),
              std::string::npos)
        << record;
    EXPECT_EQ(Entries(userData), std::vector<std::string>{"Notes.txt"});
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_TRUE(Globals::mAreActivePrefsTrashed);
    EXPECT_EQ(Prefs::mLastFolderCopied, "");
    EXPECT_NE(Settings().find("<lastcopied name=\"\"/>"), std::string::npos);
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "[FCP preferences have been Trashed]");
    // With nothing active left, Save, Trash and Create are disabled.
    for (const char* name : {"ButtonStore", "ButtonTrash", "ButtonCreate"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(CommandsTest, TrashWithOnlyCacheFilesSetsNothingAside) {
    WriteFile(userData / "Render.fcpch", "cache");
    Prefs::mLastFolderCopied = "Alpha";
    Menu("FileTrash");
    // Only the cache file existed, so the Trash gets it and no set-aside folder is made, yet the
    // last-copied name is still cleared.
    EXPECT_EQ(Entries(trash).size(), 1u);
    EXPECT_FALSE(fs::exists(deleted / (std::string("TrashedFCPPrefs") + kStamp)));
    EXPECT_NE(Settings().find("<lastcopied name=\"\"/>"), std::string::npos);
}

// A plist without its user data folder is trashed as with one.
TEST_F(CommandsTest, TrashOfAPlistWithoutItsUserDataFolder) {
    fs::remove_all(userData);
    WriteFile(plist, "active plist");
    Window();
    fs::remove_all(userData);  // opening the window made it
    // Pushing ButtonTrash0 must trash just as ButtonTrash does.
    Get<BevelButton>("ButtonTrash0").Push();
    EXPECT_EQ(Tree(deleted / (std::string("TrashedFCPPrefs") + kStamp)),
              std::vector<std::string>{"com.apple.FinalCutPro.plist=active plist"});
    // Trash leaves an empty userData behind, created with the user's own modes.
    EXPECT_TRUE(fs::is_directory(userData));
    EXPECT_EQ(ModeOf(userData), int(0777 & ~UsersMask()));
    EXPECT_TRUE(Globals::mAreActivePrefsTrashed);
}

TEST_F(CommandsTest, TrashWithoutADeletedFolderChangesNothing) {
    ActivePreferences();
    Window();
    // With Deleted removed and library read-only, the command cannot recreate Deleted, so it must
    // fail before touching anything.
    fs::remove_all(deleted);
    if (!MakeReadOnly(library))
        GTEST_SKIP() << "cannot make a folder read-only here";
    const auto before = Tree(userData);
    Menu("FileTrash");
    EXPECT_EQ(Alerts(), std::vector<std::string>{"The Deleted folder could not be found. / " +
                                                 Report("MainWindow.TrashActive")});
    EXPECT_EQ(Tree(userData), before);
    EXPECT_TRUE(Entries(trash).empty());
}

// ---- save

TEST_F(CommandsTest, SaveWithoutASelectionOpensTheDialog) {
    ActivePreferences();
    StoredProfile("Alpha");
    Get<BevelButton>("ButtonStore").Push();
    InputWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Title(), "Save FCP's current configuration to a Vantrell Profile");
    EXPECT_TRUE(Alerts().empty());
    // An open dialog is used again.
    Menu("FileStore");
    // Counts the dialogs to show that FileStore did not open a second one.
    int dialogs = 0;
    for (::Window* w : ::Window::OpenWindows()) dialogs += dynamic_cast<InputWindow*>(w) != nullptr;
    EXPECT_EQ(dialogs, 1);
}

TEST_F(CommandsTest, SaveOverTheSelectedProfile) {
    ActivePreferences();
    StoredProfile("Alpha");
    StoredProfile("Beta");
    Select("Beta");
    // The queued press answers the save-destination question that appears next.
    host.QueueAnswer(MessageDialog::Pressed::Action);  // "Selected Profile"
    Get<BevelButton>("ButtonStore").Push();

    ASSERT_EQ(host.Dialogs().size(), 1u);
    const MessageDialog& question = host.Dialogs()[0].dialog;
    EXPECT_EQ(question.message,
              "Do you wish to save FCP's current configuration to the Selected Profile or to a "
              "New Profile?");
    EXPECT_EQ(question.explanation,
              "Choosing \"Selected Profile\" will overwrite that profile's contents.");
    // The old profile is set aside whole; the new one holds the desired items and the plist.
    EXPECT_EQ(Tree(deleted / (std::string("OverwrittenUserProfile") + kStamp)),
              (std::vector<std::string>{"Beta", "Beta/Keys.fcmap=Beta keys", "Beta/Window Layouts",
                                        "Beta/Window Layouts/Standard.fcwnl=Beta layout",
                                        "Beta/com.apple.FinalCutPro.plist=Beta plist",
                                        "Beta/extra.txt=Beta extra"}));
    EXPECT_EQ(Tree(profiles / "Beta"),
              (std::vector<std::string>{"Keys.fcmap=active keys", "Window Layouts",
                                        "Window Layouts/Standard.fcwnl=active layout",
                                        "com.apple.FinalCutPro.plist=active plist"}));
    // Saved profiles and their items are expected at 0777, unlike items loaded into the user's
    // folders.
    EXPECT_EQ(ModeOf(profiles / "Beta"), 0777);
    EXPECT_EQ(ModeOf(profiles / "Beta/com.apple.FinalCutPro.plist"), 0777);
    // Final Cut Pro's own items stay.
    EXPECT_EQ(ReadFile(plist), "active plist");
    EXPECT_EQ(Prefs::mLastFolderCopied, "Beta");
    // Saving sets the was-stored flag, written to the settings as T.
    EXPECT_TRUE(Prefs::mLastFolderCopiedWasStored);
    EXPECT_NE(Settings().find("<stored value=\"T\"/>"), std::string::npos);
    EXPECT_EQ(Get<StaticText>("StatusLastAction").Text(), "Last Saved: Beta");
    EXPECT_EQ(host.Dialogs().size(), 1u);
    // The list is rebuilt and still holds both profiles.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(CommandsTest, SaveQuestionAnsweredOtherwise) {
    ActivePreferences();
    StoredProfile("Alpha");
    const auto before = Tree(profiles);

    Select("Alpha");
    // Cancel leaves the profiles and the selection alone and opens no dialog.
    host.QueueAnswer(MessageDialog::Pressed::Cancel);
    Menu("FileStore");
    EXPECT_EQ(Tree(profiles), before);
    EXPECT_EQ(List().Text(), "Alpha");  // selected again
    EXPECT_EQ(OpenDialog(), nullptr);

    host.QueueAnswer(MessageDialog::Pressed::Alternate);  // "Create New Profile"
    Menu("FileStore");
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_EQ(OpenDialog()->Title(), "Save FCP's current configuration to a Vantrell Profile");
    EXPECT_EQ(Tree(profiles), before);
}

// The list changed while the question was up: the command acts on the profile the user chose,
// found by its name, and does nothing when it is gone.
TEST_F(CommandsTest, SaveActsOnTheChosenProfileWhenTheListChanged) {
    ActivePreferences();
    StoredProfile("Beta");
    StoredProfile("Gamma");
    Select("Gamma");
    // onShow runs while the question is up, so the list changes between the choice and the save.
    host.onShow = [this](const MessageDialog&) {
        StoredProfile("Alpha");  // another user adds a profile before it
        Window().PopulateData();
    };
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("FileStore");
    // Gamma is overwritten, not the row at Gamma's old index 1, which after Alpha's arrival is
    // Beta.
    EXPECT_EQ(ReadFile(profiles / "Gamma/Keys.fcmap"), "active keys");
    EXPECT_EQ(ReadFile(profiles / "Beta/Keys.fcmap"), "Beta keys");

    Select("Beta");
    host.onShow = [this](const MessageDialog&) {
        // This time the chosen profile itself is removed while the question is up.
        fs::remove_all(profiles / "Beta");
        Window().PopulateData();
    };
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("FileStore");
    // Beta is not recreated, Alpha is untouched, and nothing of Beta is set aside.
    EXPECT_FALSE(fs::exists(profiles / "Beta"));
    EXPECT_EQ(ReadFile(profiles / "Alpha/Keys.fcmap"), "Alpha keys");
    EXPECT_FALSE(fs::exists(deleted / (std::string("OverwrittenUserProfile") + kStamp) / "Beta"));
}

// With only cache files in Final Cut Pro's folder the save over still does what it says: the
// old profile goes aside whole, and the profile holds what Final Cut Pro has worth keeping
// (nothing).
TEST_F(CommandsTest, SaveOverWithNothingWorthSavingSetsTheOldProfileAside) {
    // Only a cache file is active, yet the Save menu item is expected to be enabled while a
    // profile is selected.
    WriteFile(userData / "Render.fcpch");
    StoredProfile("Alpha");
    const auto before = Tree(profiles / "Alpha");
    Select("Alpha");
    // Refreshes the menu items' enabled state before it is checked.
    Window().Event_EnableMenuItems();
    EXPECT_TRUE(Window().MenuBarItem("FileStore")->Enabled());
    host.QueueAnswer(MessageDialog::Pressed::Action);
    // Calls the save routine directly rather than through a button or menu.
    Window().StoreProcess();
    ASSERT_EQ(Alerts().size(), 1u);  // the question
    // The profile ends up empty: the cache file is not a desired item and there is no plist.
    EXPECT_TRUE(Entries(profiles / "Alpha").empty());
    EXPECT_EQ(Tree(deleted / (std::string("OverwrittenUserProfile") + kStamp) / "Alpha"), before);
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
    EXPECT_TRUE(Prefs::mLastFolderCopiedWasStored);
}

// The Deleted folder is on another file system: the old profile is moved there whole and no
// trace of it stays among the profiles.
TEST_F(CommandsTest, SaveOverSetsTheOldProfileAsideAcrossFileSystems) {
    ActivePreferences();
    StoredProfile("Alpha");
    fs::remove_all(deleted);
    // MountTmpfs puts a small tmpfs at deleted, so moves into it cross file systems; it fails
    // without root.
    if (!MountTmpfs(deleted, "size=4m"))
        GTEST_SKIP() << "a second file system needs root";
    Select("Alpha");
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("FileStore");
    // The whole old profile, extra.txt included, must arrive in Deleted with nothing left under
    // profiles; a rename cannot cross file systems, so the move must copy and then remove.
    EXPECT_EQ(
        ReadFile(deleted / (std::string("OverwrittenUserProfile") + kStamp) / "Alpha/extra.txt"),
        "Alpha extra");
    EXPECT_FALSE(fs::exists(profiles / "Alpha/extra.txt"));
    EXPECT_EQ(ReadFile(profiles / "Alpha/Keys.fcmap"), "active keys");
    EXPECT_EQ(Alerts().size(), 1u);
}

// ---- rename, duplicate, create, delete

TEST_F(CommandsTest, RenameAndDuplicateOpenTheDialogForTheSelectedProfile) {
    StoredProfile("Alpha");
    struct Case {
        const char* command;
        const char* title;
        const char* field;
    };
    // Rename offers the current name; Duplicate offers it with " Copy" appended.
    const Case cases[] = {{"LibraryRename", "Rename Profile", "Alpha"},
                          {"LibraryDuplicate", "Duplicate Profile", "Alpha Copy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Select("Alpha");
        Menu(c.command);
        ASSERT_NE(OpenDialog(), nullptr);
        EXPECT_EQ(OpenDialog()->Title(), c.title);
        EXPECT_EQ(OpenDialog()->Control<EditField>("FieldInput").Text(), c.field);
    }
    // Nothing selected: nothing happens.
    OpenDialog()->Close();
    Select("");
    // Delete is included too: with nothing selected it asks nothing and opens nothing.
    for (const char* command : {"LibraryRename", "LibraryDuplicate", "LibraryDelete"}) {
        Menu(command);
        EXPECT_EQ(OpenDialog(), nullptr);
    }
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(CommandsTest, RenameOfAVanishedProfileIsReported) {
    StoredProfile("Alpha");
    Select("Alpha");
    // The folder vanishes after selection, so Rename must report the problem rather than open the
    // dialog.
    fs::remove_all(profiles / "Alpha");
    Get<BevelButton>("ButtonRename").Push();
    EXPECT_EQ(Alerts(), std::vector<std::string>{"The Selected Profile folder could not be found. "
                                                 "/ Make sure the Selected Profile folder is "
                                                 "valid and writeable."});
    EXPECT_EQ(OpenDialog(), nullptr);
}

TEST_F(CommandsTest, CreateOpensTheDialogInItsMode) {
    Get<BevelButton>("ButtonCreate").Push();
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_EQ(OpenDialog()->Title(), "Create/Save New Profile");
}

TEST_F(CommandsTest, DeleteSetsTheProfileAsideWhole) {
    ActivePreferences();
    StoredProfile("Alpha");
    StoredProfile("Beta");
    Prefs::mLastFolderCopied = "Alpha";
    Select("Alpha");
    host.QueueAnswer(MessageDialog::Pressed::Action);  // "Delete"
    Get<BevelButton>("ButtonDelete").Push();

    ASSERT_EQ(host.Dialogs().size(), 1u);
    const MessageDialog& question = host.Dialogs()[0].dialog;
    EXPECT_EQ(question.message, "Are you sure you want to Delete the Selected Profile?");
    EXPECT_EQ(question.explanation,
              "Deleting the Selected Profile will remove it from your Profiles List.");
    EXPECT_EQ(question.actionButton.caption, "Delete");
    const fs::path setAside = deleted / (std::string("DeletedUserProfile") + kStamp);
    EXPECT_EQ(Entries(setAside), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(ReadFile(setAside / "Alpha/extra.txt"), "Alpha extra");
    EXPECT_EQ(Rows(), std::vector<std::string>{"Beta"});
    // Deleting leaves the last-copied name as it was, even when it names the deleted profile.
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");

    // A second one within the same second goes into a set-aside folder of its own.
    Select("Beta");
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("LibraryDelete");
    EXPECT_EQ(Entries(setAside), std::vector<std::string>{"Alpha"});
    // The second set-aside folder gets " 2" after the stamp, since the first name is taken.
    EXPECT_EQ(Entries(deleted / (std::string("DeletedUserProfile") + kStamp + " 2")),
              std::vector<std::string>{"Beta"});
}

TEST_F(CommandsTest, DeleteCancelledChangesNothing) {
    StoredProfile("Alpha");
    Select("Alpha");
    host.QueueAnswer(MessageDialog::Pressed::Cancel);
    Menu("LibraryDelete");
    EXPECT_TRUE(fs::exists(profiles / "Alpha"));
    EXPECT_EQ(List().Text(), "Alpha");
    EXPECT_FALSE(fs::exists(deleted / (std::string("DeletedUserProfile") + kStamp)));
}

TEST_F(CommandsTest, DeleteThatCannotSetAsideIsReported) {
    StoredProfile("Alpha");
    Select("Alpha");
    // A read-only Deleted makes the move fail after the user confirms; the first alert is the
    // question, the second the error.
    if (!MakeReadOnly(deleted))
        GTEST_SKIP() << "cannot make a folder read-only here";
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("LibraryDelete");
    ASSERT_EQ(Alerts().size(), 2u);
    EXPECT_EQ(Alerts()[1],
              "The Selected Profile could not be deleted. / Make sure the Selected "
              "Profile folder is valid and writeable.");
    EXPECT_EQ(Rows(), std::vector<std::string>{"Alpha"});
}

TEST_F(CommandsTest, DeleteAcrossFileSystems) {
    StoredProfile("Alpha");
    fs::remove_all(deleted);
    if (!MountTmpfs(deleted, "size=4m"))
        GTEST_SKIP() << "a second file system needs root";
    Select("Alpha");
    host.QueueAnswer(MessageDialog::Pressed::Action);
    Menu("LibraryDelete");
    // Five entries: the four files StoredProfile writes plus the Window Layouts folder.
    EXPECT_EQ(Tree(deleted / (std::string("DeletedUserProfile") + kStamp) / "Alpha").size(), 5u);
    EXPECT_FALSE(fs::exists(profiles / "Alpha"));
    // Only the delete question is shown; no error follows it.
    EXPECT_EQ(Alerts().size(), 1u);
}

// ---- back up

TEST_F(CommandsTest, BackupWritesOneArchiveOfTheProfiles) {
    StoredProfile("Alpha");
    // A name with a space checks that the archive keeps names intact.
    StoredProfile("Beta Two");
    Window();
    Get<BevelButton>("ButtonBackup").Push();
    const fs::path archive =
        library / "Backups" / (std::string("AllUserProfiles") + kStamp + ".zip");
    // If the archive is missing, the first alert is printed to explain why.
    ASSERT_TRUE(fs::exists(archive)) << (Alerts().empty() ? "" : Alerts()[0]);
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "Backup of your Profiles was Successful. / The backup zip file is "
                            "available in your Backups folder.\n[To access folder, select "
                            "Library > Reveal Library in Finder.]"});
    EXPECT_EQ(host.Dialogs()[0].dialog.icon, MessageDialog::kIconNote);
    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    // Unpacks with the system unzip inside root/unpacked; the archive must hold a top-level
    // Profiles folder matching the profiles tree.
    const std::string unzip =
        "cd '" + unpacked.string() + "' && unzip -q '" + archive.string() + "'";
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    EXPECT_EQ(Tree(unpacked / "Profiles"), Tree(profiles));
}

TEST_F(CommandsTest, BackupOfAnEmptyList) {
    // A hidden folder does not count as a profile, so the list is empty and no archive is written.
    fs::create_directories(profiles / ".hidden");
    Menu("LibraryBackup");
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "Your Profiles list is empty, so there is nothing to back up. / "
                            "Please Save at least one profile before using the Backup feature."});
    EXPECT_TRUE(Entries(library / "Backups").empty());
}

TEST_F(CommandsTest, BackupThatTheArchiverRefuses) {
    StoredProfile("Alpha");
    Window();
    // A read-only Backups folder makes the archiver fail.
    if (!MakeReadOnly(library / "Backups"))
        GTEST_SKIP() << "cannot make a folder read-only here";
    Menu("LibraryBackup");
    ASSERT_EQ(host.Dialogs().size(), 1u);
    const MessageDialog& d = host.Dialogs()[0].dialog;
    EXPECT_EQ(d.message, "Your Backup could not be completed.");
    // The explanation must start with "Error Code: ", contain ", Result: ", and carry a code other
    // than 0.
    EXPECT_EQ(d.explanation.rfind("Error Code: ", 0), 0u) << d.explanation;
    EXPECT_NE(d.explanation.find(", Result: "), std::string::npos);
    EXPECT_EQ(d.explanation.find("Error Code: 0,"), std::string::npos);
    // After the failure the window may close again, so the busy state has ended.
    EXPECT_TRUE(Window().CloseAllowed());
}

// The busy state is on the screen before the file work starts: once the commands and the list
// are disabled and the wheel is shown, the whole window has been painted so, with nothing left
// for a later paint.
TEST_F(CommandsTest, BusyStateIsOnTheScreenBeforeTheWorkStarts) {
    ActivePreferences();
    StoredProfile("Alpha");
    Window().Show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* window = Window().Widget();
    // Grabs the window's pixels as the screen shows them, not a fresh render.
    const auto onScreen = [window] {
        return window->screen()->grabWindow(window->winId()).toImage();
    };
    // Cuts one control's rectangle out of a whole-window capture, using the control's offset
    // within the window.
    const auto part = [window](const QImage& image, const char* control) {
        const QWidget* w = MainWindow().Control<RectControl>(control).Widget();
        return image.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    };
    const QImage idle = onScreen();
    ASSERT_FALSE(idle.isNull());
    QImage atWork, painted;
    // On the first piece of long work the waiter captures the screen, forces a repaint and
    // captures again; equal images mean nothing was left unpainted when the work began.
    LongWork::SetWaiter([&](const std::function<void()>& work) {
        if (atWork.isNull()) {
            atWork = onScreen();
            window->repaint();
            painted = onScreen();
        }
        work();
    });
    Get<BevelButton>("ButtonBackup").Push();
    // Restores the default waiter so later tests run their work normally.
    LongWork::SetWaiter({});
    ASSERT_FALSE(atWork.isNull()) << "no long work";
    EXPECT_TRUE(atWork == painted) << "the window was not painted in its busy state";
    for (const char* control :
         {"ButtonRecall", "ButtonStore", "ButtonBackup", "ProfilesListbox", "StatusProgress"})
        EXPECT_FALSE(part(atWork, control) == part(idle, control)) << control;
    EXPECT_TRUE(Window().CloseAllowed());
}

// ---- buttons, the Options menu and the remaining menu commands

// The second press of a double click on Load comes after the load, which rebuilt the list and
// so cleared the selection: it is not taken for a click of its own.
TEST_F(CommandsTest, DoubleClickOnLoadLoadsOnceWithoutAnAlert) {
    ActivePreferences();
    StoredProfile("Alpha");
    Window().Show();
    Select("Alpha");
    QWidget* load = Get<BevelButton>("ButtonRecall").Widget();
    // A point inside the Load button, in the button's own coordinates.
    const QPoint at(60, 30);
    // As the window system hands a double click to a control.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, load->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(load, &e);
    }
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
    EXPECT_EQ(ReadFile(plist), "Alpha plist");
    // The streamed Alerts()[0] is evaluated only when the check fails, so it is never read from an
    // empty list.
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    // The load rebuilt the list, so nothing is selected afterwards.
    EXPECT_EQ(List().SelCount(), 0);
}

TEST_F(CommandsTest, HelpTagsFollowTheButtonsState) {
    ActivePreferences();
    Window();
    // There is no help tag until the mouse has entered the button.
    EXPECT_EQ(Get<BevelButton>("ButtonStore").HelpTag(), "");
    Window().ButtonStore_MouseEnter();
    Window().ButtonTrash_MouseEnter();
    EXPECT_EQ(Get<BevelButton>("ButtonStore").HelpTag(),
              "Saves FCP's current configuration to Vantrell");
    EXPECT_EQ(Get<BevelButton>("ButtonTrash").HelpTag(),
              "Resets FCP to its factory default configuration");
    // Disabled buttons get tags that explain why they are disabled.
    Get<BevelButton>("ButtonStore").SetEnabled(false);
    Get<BevelButton>("ButtonTrash").SetEnabled(false);
    Window().ButtonStore_MouseEnter();
    Window().ButtonTrash_MouseEnter();
    EXPECT_EQ(Get<BevelButton>("ButtonStore").HelpTag(),
              "The Save button is disabled, since there are no (longer any) Preferences in FCP "
              "to save! \n\nPlease Load a profile first, or Launch FCP to create new "
              "preferences.");
    EXPECT_EQ(Get<BevelButton>("ButtonTrash").HelpTag(),
              "FCP has already been reset to its factory defaults.  \n\nPlease Load a profile "
              "next, or Launch FCP to create a new configuration.");
    // A press on the disabled Save button is not handled.
    EXPECT_FALSE(Window().ButtonStore_MouseDown(1, 1));
}

TEST_F(CommandsTest, OptionsMenuRunsItsCommands) {
    StoredProfile("Alpha");
    auto& options = Get<BevelButton>("ButtonOptions");
    std::vector<std::string> rows;
    // Reads the menu rows, where "-" is a separator.
    for (int i = 0; i < options.MenuRowCount(); ++i) rows.push_back(options.MenuRow(i));
    EXPECT_EQ(rows, (std::vector<std::string>{"Rename Profile", "Duplicate Profile", "-",
                                              "Delete Profile", "-", "Refresh List"}));
    Select("Alpha");
    // Row 1 is Duplicate Profile.
    options.ChooseMenuRow(1);
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_EQ(OpenDialog()->Title(), "Duplicate Profile");
    EXPECT_EQ(options.MenuValue(), 4);
    StoredProfile("Beta");
    // Row 5 is Refresh List, which picks up Beta, written after the list was built.
    options.ChooseMenuRow(5);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(CommandsTest, RevealShowsTheLibraryAndMakesItAgainWhenGone) {
    std::vector<std::string> opened;
    // Records each URL and reports success, so Reveal does not treat the open as failed.
    Desktop::SetOpenerForTesting([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Window();
    // With the library removed, Reveal rebuilds it with its three subfolders before opening it.
    fs::remove_all(library);
    Menu("LibraryReveal");
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + library.string()});
    EXPECT_EQ(Entries(library), (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
}

TEST_F(CommandsTest, CustomizeOpensThePreferencesSheet) {
    int shown = 0;
    // The hook stands in for the sheet: it counts calls and checks that it receives an empty
    // notice.
    Globals::SetPrefsSheetHook([&](const std::string& notice) {
        EXPECT_EQ(notice, "");
        ++shown;
    });
    Menu("LibraryCustomize");
    EXPECT_EQ(shown, 1);
}

}  // namespace
