#include "InputWindow.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "Controls.h"
#include "Exceptions.h"
#include "Globals.h"
#include "Keyboard.h"
#include "ListBox.h"
#include "NewProfileFolder.h"
#include "Prefs.h"
#include "Text.h"

// What store, create and duplicate differ in.
struct NewProfileOperation {
    const char* label;  // for the support-report explanation
    // Shown when the new folder cannot be made and after an unexpected failure.
    const char* failure;
    // Shown, after the failure message, when the copy did not complete.
    const char* errorExplanation;
    // Store and create: the source is Final Cut Pro's user data folder, and the new
    // profile also receives the FCP plist and becomes the last-action record.
    bool fromFCP;
    // Fills the new profile folder from the source; false when that failed.
    bool (*copy)(const FolderItem& source, const FolderItem& profile);
};

namespace {

constexpr int kNameLimit = 40;
constexpr int kCopyNameKept = 35;  // leaves room for " Copy" within the limit

constexpr const char* kRenameLabel = "InputWindow.RenameProfile";
constexpr const char* kNotRenamed = "The Selected Profile could not be renamed.";
constexpr const char* kProfileNotFound = "The Selected Profile folder could not be found.";
constexpr const char* kUserDataNotFound = "The Final Cut Pro User Data folder could not be found.";

// The first n characters of a name; a character is never split, and a byte that is not part
// of valid UTF-8 counts as one.
std::string LeftCharacters(const std::string& name, int n) {
    size_t end = 0;
    for (int count = 0; end < name.size() && count < n; ++count)
        end += std::max<size_t>(Text::Utf8SequenceAt(name, end), 1);
    return name.substr(0, end);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return ListBox::SortKey(a) == ListBox::SortKey(b);
}

// The library's Profiles folder (created when missing), or Nil after the alert.
FolderItem FindProfilesFolder(const std::string& label) {
    FolderItem profiles =
        Globals::GetFolderProfiles(Globals::GetFolderLibrary(Prefs::mLocationLibraryParent));
    if (Globals::IsPresent(profiles))
        return profiles;
    Globals::AlertWarning("The Profiles folder could not be found.", Globals::SupportReport(label));
    return {};
}

void AlertNameTaken() {
    Globals::AlertWarning("A Profile with the same name already exists.",
                          "Please enter a different profile name.");
}

// False, after the alert, when the Profiles folder holds an item of that name (a link
// counts as itself), or one whose name differs from it in letter case only. `own`, for a
// rename, is the profile's own name: the same name in another letter case is no other
// profile's.
bool IsNameFree(const FolderItem& profiles, const std::string& name,
                const std::string* own = nullptr) {
    const bool ownInOtherCase = own && *own != name && SameIgnoringCase(*own, name);
    bool taken = !ownInOtherCase && profiles.TrueChild(name).Exists();
    // One listing of the folder: taking its entries by index would list it once per entry.
    const FolderEntries entries = profiles.Entries();
    const std::string key = ListBox::SortKey(name);
    for (int i = 1; !taken && i <= entries.Count(); ++i) {
        const std::string entry = entries.TrueName(i);
        taken = ListBox::SortKey(entry) == key && !(ownInOtherCase && entry == *own);
    }
    if (taken)
        AlertNameTaken();
    return !taken;
}

// Copies every entry of `source` into `profile`: a folder with its whole tree, a file with
// the permissions 777; with exclusions, excluded files are left out at every depth. False when
// a copy failed (recorded on `source`).
bool CopyEntries(const FolderItem& source, const FolderItem& profile, bool useExclusions) {
    // The folder is listed once; a failure to copy an entry stays recorded on it.
    const FolderEntries entries = source.Entries();
    for (int i = 1; i <= entries.Count() && source.LastErrorCode() == 0; ++i) {
        // A link whose target is gone is copied as the link it is.
        FolderItem entry = entries.Item(i);
        if (entry.IsNil())
            entry = entries.TrueItem(i);
        if (entries.Directory(i) && useExclusions && Globals::IsExcludeFolderMatch(entry.Name()))
            continue;
        if (entries.IsLink(i) && !entry.IsAlias()) {
            // Followed from the folder that holds it, where the copy judges whose the link is;
            // the copy takes the name of what it leads to.
            if (useExclusions && !entries.Directory(i) && Globals::IsExcludeFileMatch(entry.Name()))
                continue;
            Globals::CopyFileFolder(source.Child(entries.TrueName(i)), profile.Child(entry.Name()),
                                    useExclusions);
            continue;
        }
        Globals::CopyFileFolder(entry, profile, useExclusions);
    }
    return source.LastErrorCode() == 0;
}

const NewProfileOperation kStoreOperation = {
    "InputWindow.StoreActive",
    "Data could not be saved into a New Profile.",
    "An error occurred when storing the Final Cut Pro User Data in the New Profile.",
    true,
    [](const FolderItem&, const FolderItem& profile) {
        return Globals::CopyOrMoveDesiredFolderItemsToOrFromFCP(Globals::kFromFCP, Globals::kCopy,
                                                                profile);
    },
};

const NewProfileOperation kCreateOperation = {
    "InputWindow.CreateNewProfile",
    "New Profile could not be created.",
    "An error occurred when copying the Final Cut Pro User Data into the New Profile.",
    true,
    [](const FolderItem& source, const FolderItem& profile) {
        return CopyEntries(source, profile, true);
    },
};

const NewProfileOperation kDuplicateOperation = {
    "InputWindow.DuplicateProfile",
    "Data could not be duplicated into a New Profile.",
    "An error occurred when duplicating the Selected Profile into the New Profile.",
    false,
    [](const FolderItem& source, const FolderItem& profile) {
        return CopyEntries(source, profile, false);
    },
};

}  // namespace

// ---- window and controls

void InputWindow::Layout() {
    SetTitle("");
    SetFrame(Frame::MovableModal);
    SetCloseBox(true);
    SetMinimizeBox(true);
    SetZoomBox(false);
    SetWidth(440);
    SetHeight(114);
    SetMinWidth(440);
    SetMaxWidth(440);
    SetMinHeight(114);
    SetMaxHeight(114);
    SetResizable(false);
    SetPlacement(Placement::CentredOnParentScreen);
}

void InputWindow::CreateControls() {
    CreateControls0();
}

void InputWindow::CreateControls0() {
    auto& prompt = Add<StaticText>("LabelInput", {20, 14, 260, 20});
    prompt.SetBold(true);
    prompt.SetTextColor(Color::RGB(0, 0, 0));
    prompt.SetTextAlign(StaticText::kAlignLeft);

    Add<EditField>("FieldInput", {20, 40, 400, 22}).SetLimitText(kNameLimit);

    auto& cancel = Add<PushButton>("ButtonCancel", {230, 74, 90, 20});
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.Action = [this] { ButtonCancel_Action(); };

    auto& ok = Add<PushButton>("ButtonOK", {330, 74, 90, 20});
    ok.SetCaption("OK");
    ok.SetDefault(true);
    ok.Action = [this] { ButtonOK_Action(); };

    auto& limit = Add<StaticText>("LabelLimit", {290, 14, 130, 20});
    limit.SetText("40 Character Limit");
    limit.SetTextSize(11);
    limit.SetTextColor(Color::RGB(51, 51, 51));
    limit.SetTextAlign(StaticText::kAlignRight);

    Add<ProgressWheel>("ProgressInput", {20, 76, 16, 16}).SetVisible(false);

    auto& status = Add<StaticText>("StatusInput", {42, 74, 178, 20});
    status.SetBold(true);
    status.SetTextColor(Color::Hex(0x003399));
    status.SetTextAlign(StaticText::kAlignLeft);
    status.SetVisible(false);
}

// ---- modes

void InputWindow::SetMode(const char* title, const char* prompt, const char* caption, int kind) {
    SetTitle(title);
    Control<StaticText>("LabelInput").SetText(prompt);
    Control<PushButton>("ButtonOK").SetCaption(caption);
    mFunctionKind = kind;
}

void InputWindow::ProposeName(const std::string& name) {
    mProposedName = name;
    mProposedShown = ListBox::DisplayText(name);
    auto& field = Control<EditField>("FieldInput");
    field.SetText(mProposedShown);
    field.SelectAll();
    field.SetFocus();
}

std::string InputWindow::FieldName() const {
    const std::string typed = Control<EditField>("FieldInput").Text();
    if (!mProposedShown.empty() && typed == mProposedShown)
        return mProposedName;
    if (mProposedShown != mProposedName)
        return Text::Unmarked(typed);
    return typed;
}

void InputWindow::PopulateStored() {
    mProposedName.clear();
    mProposedShown.clear();
    SetMode("Save FCP's current configuration to a Vantrell Profile", "Name Your New Profile",
            "Save", kStore);
    mFunctionStatus = "Storing Files...";
}

void InputWindow::PopulateCreate() {
    mProposedName.clear();
    mProposedShown.clear();
    SetMode("Create/Save New Profile", "Name Your New Profile", "Create", kCreate);
    mFunctionStatus = "Creating Files...";
}

void InputWindow::PopulateDuplicate(const FolderItem& profileFolder) {
    SetMode("Duplicate Profile", "Name Your Duplicated Profile", "Create", kDuplicate);
    mFunctionStatus = "Duplicating Files...";
    mSourceFolder = profileFolder;
    ProposeName(LeftCharacters(profileFolder.Name(), kCopyNameKept) + " Copy");
}

void InputWindow::PopulateRename(const FolderItem& profileFolder) {
    SetMode("Rename Profile", "Rename Profile", "Rename", kRename);
    mSourceFolder = profileFolder;
    ProposeName(profileFolder.Name());
}

// ---- events

void InputWindow::Event_Open() {
    mCloseAllowed = true;
    mFunctionStatus.clear();
}

bool InputWindow::Event_CancelClose(bool /*appQuitting*/) {
    return !mCloseAllowed;
}

bool InputWindow::Event_KeyDown(const std::string& key) {
    if (Text::EqualsNoCase(key, "w") && Keyboard::CommandKey())
        Close();
    return false;
}

void InputWindow::ButtonCancel_Action() {
    Close();
}

void InputWindow::ButtonOK_Action() {
    ProcessRequest();
}

// ---- operations

void InputWindow::ProcessRequest() {
    mNewProfileName = Globals::ConvertProfileName(FieldName());
    if (mNewProfileName.empty() || mNewProfileName == " ") {
        Globals::AlertWarning("You must assign a name to your profile.",
                              "Please enter a profile name in the text field.");
        return;
    }
    switch (mFunctionKind) {
        case kCreate:
            CreateNewProfile();
            break;
        case kDuplicate:
            DuplicateProfile();
            break;
        case kRename:
            RenameProfile();
            break;
        case kStore:
            StoreActive();
            break;
        default:
            break;
    }
}

void InputWindow::StoreActive() {
    BuildNewProfile(kStoreOperation);
}

void InputWindow::CreateNewProfile() {
    BuildNewProfile(kCreateOperation);
}

void InputWindow::DuplicateProfile() {
    BuildNewProfile(kDuplicateOperation);
}

void InputWindow::BuildNewProfile(const NewProfileOperation& op) {
    try {
        // What is read of Final Cut Pro's folders is read while no other command changes them;
        // a folder or plist that could not be looked up is never taken for a missing one.
        std::optional<Globals::CommandLock> lock;
        int error = 0;
        if (op.fromFCP) {
            lock.emplace();
            mSourceFolder = Globals::LookUpActive(Globals::kFCPUserDataName, error);
            if (!lock->Held() || error != 0) {
                Globals::AlertWarning(op.failure, Globals::SupportReport(op.label));
                return;
            }
        }
        if (!Globals::IsPresent(mSourceFolder)) {
            Globals::AlertWarning(op.fromFCP ? kUserDataNotFound : kProfileNotFound,
                                  Globals::SupportReport(op.label));
            return;
        }
        const FolderItem profiles = FindProfilesFolder(op.label);
        if (profiles.IsNil() || !IsNameFree(profiles, mNewProfileName))
            return;

        // Built under a hidden temporary name; it takes its name once complete, and goes
        // away with this object otherwise.
        NewProfileFolder profile(profiles);
        if (!profile.Created()) {
            Globals::AlertWarning(op.failure, "Make sure Profiles folder is valid and writeable.");
            return;
        }
        DisableBefore();
        // The new profile takes its name only when everything went: the plist and every
        // entry at every depth. Otherwise it goes again, and nothing takes the name.
        mSourceFolder.ClearLastErrorCode();
        bool complete = op.copy(mSourceFolder, profile.Folder());
        if (complete && op.fromFCP) {
            mSourcePlist = Globals::LookUpActive(Globals::kPlistFCPName, error);
            complete = error == 0;
            if (!mSourcePlist.IsNil()) {
                mSourcePlist.CopyFileTo(profile.Folder());
                Globals::SetPermissions(profile.Folder().Child(mSourcePlist.Name()));
                complete = mSourcePlist.LastErrorCode() == 0;
            }
        }
        if (!complete || mSourceFolder.LastErrorCode() != 0) {
            Globals::AlertWarning(op.failure, op.errorExplanation);
            EnableAfter();
            return;
        }

        switch (profile.Commit(mNewProfileName)) {
            case NewProfileFolder::Result::Done:
                break;
            case NewProfileFolder::Result::Taken:  // an item of that name appeared meanwhile
                AlertNameTaken();
                EnableAfter();
                return;
            case NewProfileFolder::Result::Failed:
                throw IOException("The new profile folder could not take its name.");
        }
        if (op.fromFCP) {
            Prefs::mLastFolderCopied = profile.Folder().Name();
            Prefs::mLastFolderCopiedWasStored = true;
            Prefs::SavePrefsFile();
        }
        EnableAfter();
        Close();
    } catch (const std::exception&) {
        Globals::AlertWarning(op.failure, Globals::SupportReport(op.label));
        if (!mCloseAllowed)
            EnableAfter();
    }
}

void InputWindow::RenameProfile() {
    try {
        if (!Globals::IsPresent(mSourceFolder)) {
            Globals::AlertWarning(kProfileNotFound, Globals::SupportReport(kRenameLabel));
            return;
        }
        const FolderItem profiles = FindProfilesFolder(kRenameLabel);
        const std::string own = mSourceFolder.Name();
        if (profiles.IsNil() || !IsNameFree(profiles, mNewProfileName, &own))
            return;
        mSourceFolder.SetName(mNewProfileName);
        if (mSourceFolder.LastErrorCode() != 0) {
            Globals::AlertWarning(kNotRenamed, Globals::SupportReport(kRenameLabel));
            return;
        }
        Close();
    } catch (const std::exception&) {
        Globals::AlertWarning(kNotRenamed, Globals::SupportReport(kRenameLabel));
    }
}

// ---- busy state

void InputWindow::DisableBefore() {
    auto& progress = Control<ProgressWheel>("ProgressInput");
    auto& status = Control<StaticText>("StatusInput");
    status.SetText(mFunctionStatus);
    progress.SetVisible(true);
    status.SetVisible(true);
    progress.Refresh(true);
    status.Refresh(true);
    mCloseAllowed = false;
    Control<PushButton>("ButtonCancel").SetEnabled(false);
    Control<PushButton>("ButtonOK").SetEnabled(false);
    // The whole dialog as it now is, on the screen before the work starts.
    Refresh(true);
}

void InputWindow::EnableAfter() {
    auto& status = Control<StaticText>("StatusInput");
    status.SetText("");
    Control<ProgressWheel>("ProgressInput").SetVisible(false);
    status.SetVisible(false);
    mCloseAllowed = true;
    Control<PushButton>("ButtonCancel").SetEnabled(true);
    Control<PushButton>("ButtonOK").SetEnabled(true);
}

// ---- opener

InputWindow& TakeInputWindow() {
    InputWindow* found = nullptr;
    for (Window* w : Window::OpenWindows())
        if (auto* input = dynamic_cast<InputWindow*>(w))
            found = input;
    if (found)
        return *found;
    auto* dialog = new InputWindow();  // deleted by the framework when it closes
    dialog->Create();
    return *dialog;
}
