// The main window's profile commands (load, trash, save, rename, duplicate, delete, create,
// back up), the buttons that start them and the menu commands.

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "BevelButton.h"
#include "Controls.h"
#include "Desktop.h"
#include "Globals.h"
#include "InputWindow.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "NewProfileFolder.h"
#include "Prefs.h"
#include "PrefsSheet.h"
#include "SpecialFolder.h"
#include "Text.h"
#include "ZipShell.h"

namespace {

constexpr const char* kProfilesNotFound = "The Profiles folder could not be found.";
constexpr const char* kUserDataNotFound = "The Final Cut Pro User Data folder could not be found.";
constexpr const char* kNotSavedIntoSelected =
    "FCP's current configuration could not be Saved into the Selected Profile.";
constexpr const char* kSelectedValidHint =
    "Make sure the Selected Profile folder is valid and writeable.";
constexpr const char* kNotDeleted = "The Selected Profile could not be deleted.";

FolderItem Library() {
    return Globals::GetFolderLibrary(Prefs::mLocationLibraryParent);
}

// Final Cut Pro's user data folder; created (permissions 777) when it is missing. Nil when
// it could not be made.
FolderItem EnsureUserDataFolder() {
    if (FolderItem userData = Globals::GetLocationFCPUserData(); Globals::IsPresent(userData))
        return userData;
    FolderItem created = SpecialFolder::Preferences().Child(Globals::kFCPUserDataName);
    created.CreateAsFolder();
    if (!created.Exists())
        return {};
    Globals::SetPermissions(created);
    return created;
}

// A set-aside folder of one command: the prefix and the time stamp, or, when a folder of that
// name exists (another set-aside within the same second, by this user or another), the same
// with " 2", " 3" and so on. It is made new by this command, never an existing one taken
// over, and it is the command's alone (0700) until the command is done with it: then it gets
// the permissions 777, or goes again when nothing was put into it.
class SetAsideFolder {
public:
    SetAsideFolder(const FolderItem& deleted, const std::string& prefix) {
        if (!Globals::IsPresent(deleted))
            return;
        RemoveLeftoversOfKilledCommands(deleted);
        const std::string name = prefix + Globals::GetTimeStamp();
        for (int n = 1; n <= kMostTries; ++n) {
            FolderItem folder = deleted.Child(n == 1 ? name : name + " " + Str(n));
            folder.CreateAsFolder();
            if (folder.LastErrorCode() == 0) {
                folder_ = folder;
                return;
            }
            if (folder.LastErrorCode() != EEXIST)
                return;
        }
    }
    ~SetAsideFolder() {
        if (folder_.IsNil())
            return;
        if (folder_.Count() == 0)
            folder_.Delete();
        else
            Globals::SetPermissions(folder_);
    }
    SetAsideFolder(const SetAsideFolder&) = delete;
    SetAsideFolder& operator=(const SetAsideFolder&) = delete;

    bool Made() const { return !folder_.IsNil(); }
    const FolderItem& Folder() const { return folder_; }

private:
    static constexpr int kMostTries = 1000;

    // A command that was killed left its set-aside folder closed (0700) and maybe a copy it
    // had not finished in it: this account's such folders are listed when the Deleted folder
    // is next written, which removes those leftovers.
    static void RemoveLeftoversOfKilledCommands(const FolderItem& deleted) {
        const FolderEntries entries = deleted.Entries();
        for (int i = 1; i <= entries.Count(); ++i) {
            if (!entries.Directory(i))
                continue;
            const FolderItem folder = entries.TrueItem(i);
            if (folder.Permissions() == 0700 && folder.IsTrusted())
                folder.Entries();
        }
    }

    FolderItem folder_;
};

// True when the entry `name` in the Profiles folder is a profile: a folder, or a link of the
// user's own to a folder of the user's. A save over or a delete acts on the entry itself: such
// a link is set aside as the link, and the folder it leads to stays as it is.
bool IsProfile(const FolderItem& profiles, const std::string& name) {
    return profiles.Child(name).HoldOpenAllowingOwnLink();
}

// Moves the profile folder `name` whole into a set-aside folder. Between file systems the move
// makes a complete copy and the original is removed afterwards, so that old and new never mix.
// False when the profile folder is still in its place.
bool SetAsideWhole(const FolderItem& profiles, const std::string& name,
                   const FolderItem& setAside) {
    FolderItem original = profiles.TrueChild(name);
    switch (profiles.TrueChild(name).MoveFileTo(setAside)) {
        case FolderItem::MoveResult::Failed:
            return false;
        case FolderItem::MoveResult::Moved:
            return true;
        case FolderItem::MoveResult::Copied:
            original.DeleteAll();
            return !original.Exists();
    }
    return false;
}

// Sets Final Cut Pro's active preferences aside: the desired items, then the plist. False,
// after the transfer's alert, when not everything went.
bool SetActivePreferencesAside(const FolderItem& setAside) {
    if (!Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(Globals::kFromFCP, Globals::kMove,
                                                          setAside))
        return false;
    return Globals::GetPlistFCP().IsNil() ||
           Globals::CopyOrMovePlistFileToOrFromFCP(Globals::kFromFCP, Globals::kMove, setAside);
}

}  // namespace

// ---- selection

bool MainWindow::IsOneRowSelected() const {
    return Control<ListBox>("ProfilesListbox").SelCount() == 1;
}

MainWindow::Selection MainWindow::SelectedRow() const {
    const auto& list = Control<ListBox>("ProfilesListbox");
    return {list.ListIndex(), list.Text()};
}

bool MainWindow::Reselect(const Selection& selection) {
    auto& list = Control<ListBox>("ProfilesListbox");
    if (list.ListIndex() >= 0)
        list.SetSelected(list.ListIndex(), false);
    int row = -1;
    if (list.List(selection.index) == selection.name)
        row = selection.index;
    for (int r = 0; row < 0 && r < list.ListCount(); ++r)
        if (list.List(r) == selection.name)
            row = r;
    if (row < 0)
        return false;
    list.SetSelected(row, true);
    return true;
}

// ---- load and trash

void MainWindow::RecallProfile(const std::string& name) {
    if (RefusedWhileHostAppRuns())
        return;
    constexpr const char* label = "MainWindow.RecallProfile";
    std::optional<BusyState> busy;
    try {
        const FolderItem library = Library();
        const FolderItem deleted = Globals::GetFolderDeleted(library);
        if (EnsureUserDataFolder().IsNil()) {
            Globals::AlertWarning(
                "The 'FCP User Data Folder' didn't exist, and could not be created.",
                Globals::SupportReport(label));
            return;
        }
        // The profile is held open before anything is set aside: the load reads that very
        // folder, even when another user renames or moves it meanwhile. Nothing is set aside
        // for a profile that is gone (deleted since the list was built, or by another user).
        // A profile that is the user's own link is read from the folder it leads to.
        const FolderItem profiles = Globals::GetFolderProfiles(library);
        FolderItem profile;
        if (Globals::IsPresent(profiles))
            profile = profiles.Child(name);
        if (profile.IsNil() || !profile.HoldOpenAllowingOwnLink()) {
            Globals::AlertWarning("The selected Profile could not be loaded.",
                                  Globals::SupportReport(label));
            return;
        }

        busy.emplace(*this, "Loading Profile...");
        Globals::mAreActivePrefsTrashed = Globals::AreActivePrefsTrashed();
        if (!Globals::mAreActivePrefsTrashed) {
            const SetAsideFolder setAside(deleted, "OverwrittenFCPPrefs");
            if (!setAside.Made()) {
                Globals::AlertWarning("The selected Profile could not be loaded.",
                                      Globals::SupportReport(label));
                return;
            }
            // A set-aside that did not complete has said so; nothing is loaded over it.
            if (!SetActivePreferencesAside(setAside.Folder()))
                return;
        }

        // The transfers tell whether they carried everything. One that did not has said so
        // with its own alert (which is what the two results would otherwise be reported as),
        // and the load is not recorded as done.
        const bool plist =
            Globals::CopyOrMovePlistFileToOrFromFCP(Globals::kToFCP, Globals::kCopy, profile);
        const bool desired = Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(
            Globals::kToFCP, Globals::kCopy, profile);
        if (!plist || !desired)
            return;
        Prefs::mLastFolderCopied = profile.Name();
        Prefs::mLastFolderCopiedWasStored = false;
        Prefs::SavePrefsFile();
    } catch (const std::exception&) {
        Globals::AlertWarning("The selected Profile could not be loaded.",
                              Globals::SupportReport(label));
    }
}

void MainWindow::TrashActive() {
    if (RefusedWhileHostAppRuns())
        return;
    constexpr const char* label = "MainWindow.TrashActive";
    std::optional<BusyState> busy;
    try {
        // A plist without its user data folder is trashed as with one: the folder is made as
        // a load makes it.
        if (!Globals::IsPresent(Globals::GetLocationFCPUserData()) &&
            !Globals::GetPlistFCP().IsNil())
            EnsureUserDataFolder();
        if (!Globals::IsPresent(Globals::GetLocationFCPUserData())) {
            if (Globals::GetPlistFCP().IsNil()) {
                Globals::mAreActivePrefsTrashed = true;
                Prefs::mLastFolderCopied.clear();
                Prefs::mLastFolderCopiedWasStored = false;
                Prefs::SavePrefsFile();
            }
            EnableAfterAction();
            return;
        }

        const FolderItem deleted = Globals::GetFolderDeleted(Library());
        if (!Globals::IsPresent(deleted)) {
            Globals::AlertWarning("The Deleted folder could not be found.",
                                  Globals::SupportReport(label));
            return;
        }
        busy.emplace(*this, "Deleting Files...");
        // The set-aside folder is made before anything is touched: without one the command
        // stops here. Cache files are never worth storing, so whether anything is can be told
        // before they go.
        Globals::AreActivePrefsTrashed();
        std::optional<SetAsideFolder> setAside;
        if (Globals::mAnythingInFCPWorthStoring) {
            setAside.emplace(deleted, "TrashedFCPPrefs");
            if (!setAside->Made()) {
                Globals::AlertWarning(
                    "An error occurred when attempting to trash FCP's active preferences.",
                    Globals::SupportReport(label));
                return;
            }
        }
        bool complete = Globals::MoveCacheFilesFromFCPToTrash();
        Globals::AreActivePrefsTrashed();
        if (setAside && Globals::mAnythingInFCPWorthStoring)
            complete = SetActivePreferencesAside(setAside->Folder()) && complete;
        // The preferences count as trashed only when everything went; what did not has been
        // reported.
        if (!complete)
            return;
        Globals::mAreActivePrefsTrashed = true;
        Prefs::mLastFolderCopied.clear();
        Prefs::mLastFolderCopiedWasStored = false;
        Prefs::SavePrefsFile();
    } catch (const std::exception&) {
        Globals::AlertWarning(
            "An error occurred when attempting to trash FCP's active preferences.",
            Globals::SupportReport(label));
    }
}

// ---- save

void MainWindow::StoreProcess() {
    if (RefusedWhileHostAppRuns())
        return;
    if (!IsOneRowSelected())
        return StoreActiveNew();
    const Selection selected = SelectedRow();
    const int answer = Globals::AlertChoice(
        "Do you wish to save FCP's current configuration to the Selected Profile or to a New "
        "Profile?",
        "Choosing \"Selected Profile\" will overwrite that profile's contents.", 3);
    Reselect(selected);
    // The answer acts on the profile chosen, which says so itself when it is gone meanwhile.
    if (answer == 1)
        StoreActiveSelected(selected.name);
    else if (answer == 3)
        StoreActiveNew();
}

void MainWindow::StoreActiveNew() {
    if (!Globals::IsPresent(Globals::GetLocationFCPUserData())) {
        Globals::AlertWarning(
            "The Final Cut Pro User Data folder could not be found.  Please run Final Cut Pro, "
            "and once you're done, Quit FCP and return here to Save your new preferences.",
            std::string("If after you've done that, this occurs again, please report this to "
                        "Harrowby Support (along with the precise circumstances) as:  ") +
                "MainWindow.StoreActiveNew Error.");
        return;
    }
    InputWindow& dialog = TakeInputWindow();
    dialog.PopulateStored();
    dialog.Show();
}

void MainWindow::StoreActiveSelected(const std::string& name) {
    constexpr const char* label = "MainWindow.StoreActiveSelected";
    constexpr const char* notRecreated =
        "The Selected Profile folder could not be recreated, and may now be incomplete.";
    std::optional<BusyState> busy;
    try {
        FolderItem userData = Globals::GetLocationFCPUserData();
        if (!Globals::IsPresent(userData)) {
            Globals::AlertWarning(kUserDataNotFound, Globals::SupportReport(label));
            return;
        }
        const FolderItem library = Library();
        const FolderItem profiles = Globals::GetFolderProfiles(library);
        if (!Globals::IsPresent(profiles)) {
            Globals::AlertWarning(kProfilesNotFound, Globals::SupportReport(label));
            return;
        }
        FolderItem old = profiles.Child(name);
        if (!IsProfile(profiles, name)) {
            Globals::AlertWarning(kNotSavedIntoSelected, kSelectedValidHint);
            return;
        }
        Globals::SetPermissions(old);

        busy.emplace(*this, "Storing Files...");
        SetAsideFolder setAside(Globals::GetFolderDeleted(library), "OverwrittenUserProfile");
        if (!setAside.Made()) {
            Globals::AlertWarning(
                "Error: Unable to create folder for setting aside old Profile.  Please ensure "
                "that the 'Deleted' folder is not locked or Read-only on the Finder level (by "
                "selecting it, and using File > Get Info.",
                Globals::SupportReport(label));
            return;
        }

        // The new profile is built whole under a temporary name first; the old one is set
        // aside only when it is complete, and the two change places in one step.
        NewProfileFolder fresh(profiles);
        if (!fresh.Created()) {
            Globals::AlertWarning(kNotSavedIntoSelected, notRecreated);
            return;
        }
        userData.ClearLastErrorCode();
        bool complete = Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(
            Globals::kFromFCP, Globals::kCopy, fresh.Folder());
        if (FolderItem plist = Globals::GetPlistFCP(); complete && !plist.IsNil()) {
            plist.CopyFileTo(fresh.Folder());
            Globals::SetPermissions(fresh.Folder().Child(plist.Name()));
            complete = plist.LastErrorCode() == 0;
        }
        if (!complete || userData.LastErrorCode() != 0) {
            Globals::AlertWarning(kNotSavedIntoSelected,
                                  "An error occurred when storing the Final Cut Pro User Data "
                                  "in the Selected Profile.");
            return;
        }
        if (!IsProfile(profiles, name)) {  // gone while the new one was built
            Globals::AlertWarning(kNotSavedIntoSelected, kSelectedValidHint);
            return;
        }
        if (fresh.Replace(old, setAside.Folder()) != NewProfileFolder::Result::Done) {
            Globals::AlertWarning(
                "Error: Unable to set aside old Profile.  Please ensure that the old Profile is "
                "not locked or Read-only on the Finder level (by selecting folder, and using "
                "File > Get Info.",
                Globals::SupportReport(label));
            return;
        }
        Prefs::mLastFolderCopied = fresh.Folder().Name();
        Prefs::mLastFolderCopiedWasStored = true;
        Prefs::SavePrefsFile();
    } catch (const std::exception&) {
        Globals::AlertWarning(kNotSavedIntoSelected, Globals::SupportReport(label));
    }
}

// ---- rename, duplicate, create, delete

void MainWindow::RenameProfile() {
    if (!IsOneRowSelected())
        return;
    const FolderItem profiles = Globals::GetFolderProfiles(Library());
    if (!Globals::IsPresent(profiles)) {
        Globals::AlertWarning(kProfilesNotFound,
                              Globals::SupportReport("MainWindow.RenameProfile"));
        return;
    }
    const FolderItem profile = profiles.Child(SelectedRow().name);
    if (!profile.Exists()) {
        Globals::AlertWarning("The Selected Profile folder could not be found.",
                              kSelectedValidHint);
        return;
    }
    InputWindow& dialog = TakeInputWindow();
    dialog.PopulateRename(profile);
    dialog.Show();
}

void MainWindow::DuplicateProfile() {
    if (!IsOneRowSelected())
        return;
    const FolderItem profiles = Globals::GetFolderProfiles(Library());
    if (!Globals::IsPresent(profiles)) {
        Globals::AlertWarning(kProfilesNotFound,
                              Globals::SupportReport("MainWindow.DuplicateProfile"));
        return;
    }
    // Held open for the dialog: the copy reads that very folder (for the user's own link, the
    // folder it leads to).
    FolderItem profile = profiles.Child(SelectedRow().name);
    if (!profile.HoldOpenAllowingOwnLink()) {
        Globals::AlertWarning("The Selected Profile folder could not be found.",
                              kSelectedValidHint);
        return;
    }
    InputWindow& dialog = TakeInputWindow();
    dialog.PopulateDuplicate(profile);
    dialog.Show();
}

void MainWindow::CreateNewProfile() {
    if (!Globals::IsPresent(Globals::GetLocationFCPUserData())) {
        Globals::AlertWarning(kUserDataNotFound,
                              Globals::SupportReport("MainWindow.CreateNewProfile"));
        return;
    }
    InputWindow& dialog = TakeInputWindow();
    dialog.PopulateCreate();
    dialog.Show();
}

void MainWindow::DeleteProfile() {
    constexpr const char* label = "MainWindow.DeleteProfile";
    if (!IsOneRowSelected())
        return;
    const Selection selected = SelectedRow();
    const int answer = Globals::AlertChoice(
        "Are you sure you want to Delete the Selected Profile?",
        "Deleting the Selected Profile will remove it from your Profiles List.", 1);
    Reselect(selected);
    if (answer != 1)
        return;

    // The answer acts on the profile chosen, which says so itself when it is gone meanwhile.
    std::optional<BusyState> busy;
    try {
        const FolderItem library = Library();
        const FolderItem profiles = Globals::GetFolderProfiles(library);
        if (!Globals::IsPresent(profiles)) {
            Globals::AlertWarning(kProfilesNotFound, Globals::SupportReport(label));
            return;
        }
        FolderItem profile = profiles.Child(selected.name);
        if (!IsProfile(profiles, selected.name)) {
            Globals::AlertWarning(kNotDeleted, kSelectedValidHint);
            return;
        }
        Globals::SetPermissions(profile);

        busy.emplace(*this, "Deleting Files...");
        const FolderItem deleted = Globals::GetFolderDeleted(library);
        if (!Globals::IsPresent(deleted)) {
            Globals::AlertWarning("The Deleted folder could not be found.",
                                  Globals::SupportReport(label));
            return;
        }
        // A profile that could not be set aside is reported: it stays in the list.
        const SetAsideFolder setAside(deleted, "DeletedUserProfile");
        if (!setAside.Made() || !SetAsideWhole(profiles, selected.name, setAside.Folder()))
            Globals::AlertWarning(kNotDeleted, kSelectedValidHint);
    } catch (const std::exception&) {
        Globals::AlertWarning(kNotDeleted, Globals::SupportReport(label));
    }
}

// ---- back up

void MainWindow::BackupProfiles() {
    constexpr const char* label = "MainWindow.BackupProfiles";
    std::optional<BusyState> busy;
    try {
        const FolderItem library = Library();
        const FolderItem profiles = Globals::GetFolderProfiles(library);
        if (!Globals::IsPresent(profiles)) {
            Globals::AlertWarning(kProfilesNotFound, Globals::SupportReport(label));
            return;
        }
        if (Control<ListBox>("ProfilesListbox").ListCount() == 0) {
            Globals::AlertWarning("Your Profiles list is empty, so there is nothing to back up.",
                                  "Please Save at least one profile before using the Backup "
                                  "feature.");
            return;
        }
        busy.emplace(*this, "Saving Profiles Backup...");
        const FolderItem backups = Globals::GetFolderArchive(library);
        if (!Globals::IsPresent(backups)) {
            Globals::AlertWarning("The Backups folder could not be found.",
                                  Globals::SupportReport(label));
            return;
        }
        ZipShell zip;
        if (zip.Zip(profiles, backups)) {
            Globals::AlertNotice("Backup of your Profiles was Successful.",
                                 std::string("The backup zip file is available in your Backups "
                                             "folder.") +
                                     EndOfLine +
                                     "[To access folder, select Library > Reveal Library in "
                                     "Finder.]");
        } else {
            Globals::AlertWarning(
                "Your Backup could not be completed.",
                "Error Code: " + Str(zip.ErrorCode()) + ", Result: " + zip.Result());
        }
    } catch (const std::exception&) {
        Globals::AlertWarning("Backup of Profiles could not be completed.",
                              Globals::SupportReport(label));
    }
}

// ---- buttons

void MainWindow::ShowLoadSelectionAlert() {
    Globals::AlertWarning(
        "You must select the Profile that you wish to load into FCP.",
        std::string("If your Profiles list is empty, then click the Save button to create a new "
                    "profile.") +
            EndOfLine + EndOfLine +
            "If the Save button is grayed out, then Launch FCP to create new preferences.");
}

void MainWindow::ButtonRecall_Action() {
    if (IsOneRowSelected())
        RecallProfile(SelectedRow().name);
    else
        ShowLoadSelectionAlert();
}

void MainWindow::ButtonRename_Action() {
    if (IsOneRowSelected())
        RenameProfile();
}

void MainWindow::ButtonDelete_Action() {
    if (IsOneRowSelected())
        DeleteProfile();
}

void MainWindow::ButtonDuplicate_Action() {
    if (IsOneRowSelected())
        DuplicateProfile();
}

void MainWindow::ButtonStore_MouseEnter() {
    auto& store = Control<BevelButton>("ButtonStore");
    store.SetHelpTag(store.Enabled()
                         ? std::string("Saves FCP's current configuration to Vantrell")
                         : std::string("The Save button is disabled, since there are no (longer "
                                       "any) Preferences in FCP to save! ") +
                               EndOfLine + EndOfLine +
                               "Please Load a profile first, or Launch FCP to create new "
                               "preferences.");
}

void MainWindow::ButtonTrash_MouseEnter() {
    auto& trash = Control<BevelButton>("ButtonTrash");
    trash.SetHelpTag(trash.Enabled()
                         ? std::string("Resets FCP to its factory default configuration")
                         : std::string("FCP has already been reset to its factory defaults.  ") +
                               EndOfLine + EndOfLine +
                               "Please Load a profile next, or Launch FCP to create a new "
                               "configuration.");
}

void MainWindow::ButtonOptions_Open() {
    auto& options = Control<BevelButton>("ButtonOptions");
    options.SetHasMenu(1);
    options.AddRow("Rename Profile");
    options.AddRow("Duplicate Profile");
    options.AddSeparator();
    options.AddRow("Delete Profile");
    options.AddSeparator();
    options.AddRow("Refresh List");
}

void MainWindow::ButtonOptions_Action() {
    auto& options = Control<BevelButton>("ButtonOptions");
    switch (options.MenuValue()) {
        case 0:
            if (IsOneRowSelected())
                RenameProfile();
            break;
        case 1:
            if (IsOneRowSelected())
                DuplicateProfile();
            break;
        case 3:
            if (IsOneRowSelected())
                DeleteProfile();
            break;
        case 5:
            PopulateData();
            break;
        default:
            break;
    }
    options.SetMenuValue(4);
}

// ---- menu commands

void MainWindow::AddMenuHandlers() {
    const std::pair<const char*, bool (MainWindow::*)()> bindings[] = {
        {"FileRecall", &MainWindow::FileRecall_Action},
        {"FileStore", &MainWindow::FileStore_Action},
        {"FileTrash", &MainWindow::FileTrash_Action},
        {"LibraryCreate", &MainWindow::LibraryCreate_Action},
        {"LibraryRename", &MainWindow::LibraryRename_Action},
        {"LibraryDuplicate", &MainWindow::LibraryDuplicate_Action},
        {"LibraryDelete", &MainWindow::LibraryDelete_Action},
        {"LibraryBackup", &MainWindow::LibraryBackup_Action},
        {"LibraryRefresh", &MainWindow::LibraryRefresh_Action},
        {"LibraryReveal", &MainWindow::LibraryReveal_Action},
        {"LibraryCustomize", &MainWindow::LibraryCustomize_Action},
    };
    for (const auto& [name, handler] : bindings)
        AddMenuHandler(name, [this, handler = handler] { return (this->*handler)(); });
}

bool MainWindow::FileRecall_Action() {
    ButtonRecall_Action();
    return true;
}

bool MainWindow::FileStore_Action() {
    StoreProcess();
    return true;
}

bool MainWindow::FileTrash_Action() {
    TrashActive();
    return true;
}

bool MainWindow::LibraryCreate_Action() {
    CreateNewProfile();
    return true;
}

bool MainWindow::LibraryRename_Action() {
    ButtonRename_Action();
    return true;
}

bool MainWindow::LibraryDuplicate_Action() {
    ButtonDuplicate_Action();
    return true;
}

bool MainWindow::LibraryDelete_Action() {
    ButtonDelete_Action();
    return true;
}

bool MainWindow::LibraryBackup_Action() {
    BackupProfiles();
    return true;
}

bool MainWindow::LibraryRefresh_Action() {
    PopulateData();
    return true;
}

bool MainWindow::LibraryReveal_Action() {
    const FolderItem library = Library();
    if (Globals::IsPresent(library))
        Desktop::Launch(library, true);
    return true;
}

bool MainWindow::LibraryCustomize_Action() {
    Globals::ShowPrefsSheet();
    return true;
}
