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

// Final Cut Pro's user data folder; created, as the user's own folder, when it is missing. Nil
// when it could not be made, or when it could not be looked up (`error`: that is no absence).
FolderItem EnsureUserDataFolder(int& error) {
    FolderItem userData = Globals::LookUpActive(Globals::kFCPUserDataName, error);
    if (!userData.IsNil() || error != 0)
        return userData;
    int made = 0;
    return Globals::CreateUserDataFolder(made);
}

// A set-aside folder of one command: the prefix and the time stamp, or, when a folder of that
// name exists (another set-aside within the same second, by this user or another), the same
// with " 2", " 3" and so on. It is made new by this command, never an existing one taken
// over, and it is the command's alone (0700, and in use while the command holds it) until the
// command is done with it: then it gets the permissions 777, or goes again when nothing was put
// into it. One that a killed command left closed is completed when the Deleted folder is next
// written to, and at the next start; it is never removed.
class SetAsideFolder {
public:
    SetAsideFolder(const FolderItem& deleted, const std::string& prefix) {
        if (!Globals::IsPresent(deleted))
            return;
        Globals::FinishSetAsideFoldersLeftBehind(deleted);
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
    const auto notLoaded = [&] {
        Globals::AlertWarning("The selected Profile could not be loaded.",
                              Globals::SupportReport(label));
    };
    std::optional<BusyState> busy;
    try {
        const Globals::CommandLock lock;
        if (!lock.Held())
            return notLoaded();
        const FolderItem library = Library();
        const FolderItem deleted = Globals::GetFolderDeleted(library);
        int error = 0;
        const FolderItem userData = EnsureUserDataFolder(error);
        if (error != 0)
            return notLoaded();
        if (userData.IsNil()) {
            Globals::AlertWarning(
                "The 'FCP User Data Folder' didn't exist, and could not be created.",
                Globals::SupportReport(label));
            return;
        }
        const FolderItem profiles = Globals::GetFolderProfiles(library);
        if (!Globals::IsPresent(profiles)) {
            Globals::AlertWarning(kProfilesNotFound, Globals::SupportReport(label));
            return;
        }
        // The profile is held open before anything is changed: the load reads that very
        // folder, even when another user renames or moves it meanwhile. Nothing changes for a
        // profile that is gone (deleted since the list was built, or by another user). A
        // profile that is the user's own link is read from the folder it leads to.
        FolderItem profile = profiles.Child(name);
        if (!profile.HoldOpenAllowingOwnLink())
            return notLoaded();

        busy.emplace(*this, "Loading Profile...");
        Globals::mAreActivePrefsTrashed = Globals::AreActivePrefsTrashed();
        if (Globals::TrashedTestError() != 0)
            return notLoaded();
        // The profile's items are copied beside the active ones first; the active ones are set
        // aside and the new ones put in their places only once the copies are complete, and a
        // failure on the way leaves the active preferences as they were.
        Globals::ActiveChange change(userData, SpecialFolder::Preferences());
        if (change.Stage(profile) != 0)
            return notLoaded();
        std::optional<SetAsideFolder> setAside;
        if (!Globals::mAreActivePrefsTrashed) {
            setAside.emplace(deleted, "OverwrittenFCPPrefs");
            if (!setAside->Made() || change.SetAside(setAside->Folder()) != 0)
                return notLoaded();
        }
        if (change.PutIn() != 0)
            return notLoaded();
        // Links that lead out of the profile were left out: the load is not recorded as done.
        if (change.LeftOutLinks()) {
            Globals::AlertWarning("Error: Operation may be incomplete.",
                                  "An error occurred when copying or moving files.");
            return;
        }
        Prefs::mLastFolderCopied = profile.Name();
        Prefs::mLastFolderCopiedWasStored = false;
        Prefs::SavePrefsFile();
    } catch (const std::exception&) {
        notLoaded();
    }
}

void MainWindow::TrashActive() {
    if (RefusedWhileHostAppRuns())
        return;
    constexpr const char* label = "MainWindow.TrashActive";
    const auto notTrashed = [&] {
        Globals::AlertWarning(
            "An error occurred when attempting to trash FCP's active preferences.",
            Globals::SupportReport(label));
    };
    std::optional<BusyState> busy;
    try {
        const Globals::CommandLock lock;
        if (!lock.Held())
            return notTrashed();
        int error = 0, plistError = 0;
        FolderItem userData = Globals::LookUpActive(Globals::kFCPUserDataName, error);
        const bool plist = !Globals::LookUpActive(Globals::kPlistFCPName, plistError).IsNil();
        if (error == 0)
            error = plistError;
        if (error == 0 && userData.IsNil() && plist) {
            // A plist without its user data folder is trashed as with one: the folder is made
            // as a load makes it.
            userData = EnsureUserDataFolder(error);
        }
        if (error != 0)
            return notTrashed();
        if (userData.IsNil()) {
            if (!plist) {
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
        // Cache files are never worth storing, so whether anything is can be told before they
        // go. What is worth storing is set aside completely (or put back, and nothing changes)
        // before the cache files go to the Trash.
        Globals::AreActivePrefsTrashed();
        if (Globals::TrashedTestError() != 0)
            return notTrashed();
        std::optional<SetAsideFolder> setAside;
        Globals::ActiveChange change(userData, SpecialFolder::Preferences());
        if (Globals::mAnythingInFCPWorthStoring) {
            setAside.emplace(deleted, "TrashedFCPPrefs");
            if (!setAside->Made() || change.SetAside(setAside->Folder()) != 0)
                return notTrashed();
        }
        // The preferences count as trashed only when everything went: a cache file that did
        // not has been reported, and what was set aside goes back.
        if (!Globals::MoveCacheFilesFromFCPToTrash()) {
            change.Revert();
            return;
        }
        Globals::mAreActivePrefsTrashed = true;
        Prefs::mLastFolderCopied.clear();
        Prefs::mLastFolderCopiedWasStored = false;
        Prefs::SavePrefsFile();
    } catch (const std::exception&) {
        notTrashed();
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
    int error = 0;
    const FolderItem userData = Globals::LookUpActive(Globals::kFCPUserDataName, error);
    if (error != 0) {
        Globals::AlertWarning("Data could not be saved into a New Profile.",
                              Globals::SupportReport("MainWindow.StoreActiveNew"));
        return;
    }
    if (userData.IsNil()) {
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
    std::optional<BusyState> busy;
    try {
        const Globals::CommandLock lock;
        int error = 0;
        FolderItem userData = Globals::LookUpActive(Globals::kFCPUserDataName, error);
        if (!lock.Held() || error != 0) {
            Globals::AlertWarning(kNotSavedIntoSelected, Globals::SupportReport(label));
            return;
        }
        if (userData.IsNil()) {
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
            // Nothing has changed: the old profile is where it was.
            Globals::AlertWarning(kNotSavedIntoSelected,
                                  "Make sure Profiles folder is valid and writeable.");
            return;
        }
        userData.ClearLastErrorCode();
        bool complete = Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(
            Globals::kFromFCP, Globals::kCopy, fresh.Folder());
        // A plist that could not be looked up is no missing plist: the save stops.
        FolderItem plist = Globals::LookUpActive(Globals::kPlistFCPName, error);
        complete = complete && error == 0;
        if (complete && !plist.IsNil()) {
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
    int error = 0;
    const FolderItem userData = Globals::LookUpActive(Globals::kFCPUserDataName, error);
    if (error != 0) {
        Globals::AlertWarning("New Profile could not be created.",
                              Globals::SupportReport("MainWindow.CreateNewProfile"));
        return;
    }
    if (userData.IsNil()) {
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
            std::string explanation =
                std::string("The backup zip file is available in your Backups folder.") +
                EndOfLine + "[To access folder, select Library > Reveal Library in Finder.]";
            // What the archive left out is named after the notice's own text.
            const FileOps::LeftOut& leftOut = zip.LeftOut();
            if (leftOut.count > 0) {
                explanation += std::string(EndOfLine) + EndOfLine +
                               "Left out of the backup, as they cannot be archived or are not "
                               "readable by every account:";
                for (const std::string& item : leftOut.items)
                    explanation += EndOfLine + ListBox::DisplayText(item);
                if (leftOut.count > leftOut.items.size())
                    explanation += std::string(EndOfLine) + "and " +
                                   std::to_string(leftOut.count - leftOut.items.size()) + " more.";
            }
            Globals::AlertNotice("Backup of your Profiles was Successful.", explanation);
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
    // Only a real folder is handed to the desktop's opener, never a file in the library's place.
    const FolderItem library = Library();
    if (!library.IsNil() && library.Directory())
        Desktop::Launch(library, true);
    return true;
}

bool MainWindow::LibraryCustomize_Action() {
    Globals::ShowPrefsSheet();
    return true;
}
