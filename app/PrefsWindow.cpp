/*
 * Runs the preferences sheet that shows and changes where the program's library lives. The buttons
 * lead to CreateNewPointer, which either adopts an existing library found from the chosen folder
 * or has MakeNewLibrary create one. Both end by saving the new location in Prefs and refreshing
 * the path shown. While a new library is being built, mCloseAllowed is false and the buttons are
 * disabled, so the sheet cannot be closed midway. ShowPrefsWindowWithNotice can replace the
 * heading with a red notice, which Event_Open puts back on the next opening.
 */
#include "PrefsWindow.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "Controls.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "Globals.h"
#include "Host.h"
#include "Keyboard.h"
#include "MainWindow.h"
#include "Prefs.h"
#include "SpecialFolder.h"
#include "Text.h"

namespace {

constexpr const char* kWriteableHint =
    "Make sure to select a location that is valid and writeable.";

// True when `folder` is a library: a folder that is the same file as its parent's child of the
// library's name. Where the file system ignores case, a name differing only in case is the
// same file; where it does not, such a folder is no library.
// A folder of the library's name that the program may use: never another account's link.
bool IsLibraryFolder(const FolderItem& folder) {
    // A folder the program may not use is rejected before any comparison.
    if (!Globals::IsAdoptable(folder))
        return false;
    const FolderItem parent = folder.Parent();
    if (parent.IsNil())
        return false;
    std::error_code ec;
    // Compares by file identity rather than by name; any error, such as the child not existing,
    // lands in ec and gives false.
    return std::filesystem::equivalent(folder.NativePath(),
                                       parent.Child(Globals::kLibraryName).NativePath(), ec);
}

}  // namespace

void PrefsWindow::Layout() {
    SetTitle("Preferences");
    SetFrame(Frame::Sheet);
    SetWidth(582);
    SetHeight(212);
    SetResizable(false);
    SetMinWidth(540);
    SetMinHeight(160);
    SetMaxWidth(540);
    SetMaxHeight(160);
    SetCloseBox(true);
    SetMinimizeBox(false);
    SetZoomBox(false);
}

void PrefsWindow::CreateControls() {
    CreateControls0();
}

void PrefsWindow::CreateControls0() {
    auto& heading = Add<StaticText>("LabelLocation", {20, 0, 542, 49});
    heading.SetBold(true);
    heading.SetTextColor(Color::RGB(0, 0, 0));
    heading.SetMultiline(false);
    heading.SetText("Library Folder Location");
    heading.Open = [this] { LabelLocation_Open(); };

    auto& box = Add<Rectangle>("BoxLocation", {20, 46, 440, 50});
    box.SetFillColor(Color::RGB(238, 238, 238));
    box.SetBorderWidth(1);
    box.SetTopLeftColor(Color::RGB(153, 153, 153));
    box.SetBottomRightColor(Color::RGB(153, 153, 153));

    auto& path = Add<StaticText>("StatusLocation", {30, 54, 430, 34}, kLockNone, "BoxLocation");
    path.SetTextSize(12);
    path.SetTextColor(Color::RGB(0, 0, 0));
    path.SetMultiline(true);

    auto& info = Add<StaticText>("LabelInfo", {20, 110, 569, 50});
    info.SetTextSize(10);
    info.SetTextColor(Color::RGB(51, 51, 51));
    info.SetMultiline(true);
    info.SetText(
        "Click \"Customize\" to point to a Vantrell Library in a different location (such as a "
        "shared network drive). \r"
        "Click \"Reset\" to point to the default local Library location within /Users/Shared/\r"
        "\r"
        "To Reveal the Library folder: close the Preferences window, then choose Library > "
        "Reveal Library in Finder.");

    auto& change = Add<PushButton>("ButtonChange", {472, 46, 90, 20});
    change.SetCaption("Customize");
    change.Action = [this] { ButtonChange_Action(); };

    auto& reset = Add<PushButton>("ButtonReset", {472, 76, 90, 20});
    reset.SetCaption("Reset");
    reset.Action = [this] { ButtonReset_Action(); };

    auto& reveal = Add<PushButton>("ButtonReveal", {388, -55, 66, 20});
    reveal.SetCaption("Reveal");
    reveal.SetTextSize(10);
    reveal.Action = [this] { ButtonReveal_Action(); };

    auto& ok = Add<PushButton>("PushButton1", {502, 172, 60, 20});
    ok.SetCaption("OK");
    ok.SetDefault(true);
    ok.Action = [this] { PushButton1_Action(); };
}

// The sheet is shown, attached to the main window, by whoever asked for it; showing it here
// already would show it as a free window first.
void PrefsWindow::Event_Open() {
    // Restores the plain heading that ShowPrefsWindowWithNotice may have replaced with a notice on
    // an earlier opening.
    auto& heading = Control<StaticText>("LabelLocation");
    heading.SetText("Library Folder Location");
    heading.SetTextColor(Color::RGB(0, 0, 0));
    heading.SetTextSize(0);
    mCloseAllowed = true;
    PopulatePath();
}

bool PrefsWindow::Event_CancelClose(bool) {
    // Returning true refuses the close while mCloseAllowed is false, as it is while a new library
    // is being created.
    return !mCloseAllowed;
}

bool PrefsWindow::Event_KeyDown(const std::string& key) {
    if (Text::EqualsNoCase(key, "w") && Keyboard::CommandKey())
        Close();
    if (key == "\x1b")
        Close();
    return false;
}

void PrefsWindow::PushButton1_Action() {
    // OK is ignored while a move is under way, the same rule Event_CancelClose applies to the
    // close box and keys.
    if (mCloseAllowed)
        Close();
}

void PrefsWindow::PopulatePath() {
    const FolderItem& parent = Prefs::mLocationLibraryParent;
    Control<StaticText>("StatusLocation")
        .SetText(parent.IsNil() ? std::string() : Host::DisplayPath(parent.NativePath()));
}

void PrefsWindow::DisableForMove() {
    // Must be paired with EnableAfterMove on every way out, or the sheet can no longer be closed.
    mCloseAllowed = false;
    Control<PushButton>("ButtonChange").SetEnabled(false);
    Control<PushButton>("ButtonReset").SetEnabled(false);
}

void PrefsWindow::EnableAfterMove() {
    mCloseAllowed = true;
    Control<PushButton>("ButtonChange").SetEnabled(true);
    Control<PushButton>("ButtonReset").SetEnabled(true);
}

void PrefsWindow::ChangeLocation() {
    FolderItem chosen;
    try {
        SelectFolderDialog dialog;
        dialog.title = "Change Library Folder Location";
        dialog.promptText = "Please select a custom Vantrell(TM) Library location:";
        dialog.actionButtonCaption = "Select";
        dialog.cancelButtonCaption = "Cancel";
        dialog.initialDirectory = Prefs::mLocationLibraryParent;
        // A nil result, as when nothing is chosen, changes nothing; only an exception from the
        // dialog raises the warning.
        chosen = dialog.ShowModal();
    } catch (const std::exception&) {
        Globals::AlertWarning("The selected directory could not be accessed.", kWriteableHint);
        return;
    }
    if (!chosen.IsNil())
        CreateNewPointer(chosen);
}

void PrefsWindow::ResetLocation() {
    try {
        FolderItem parent = SpecialFolder::SharedDocuments();
        // Shared documents are preferred; a missing or unwritable one falls back to the user's
        // Documents.
        if (parent.IsNil() || !parent.IsWriteable())
            parent = SpecialFolder::Documents();
        if (!parent.IsNil()) {
            CreateNewPointer(parent);
            return;
        }
    } catch (const std::exception&) {
    }
    // An exception, like a nil fallback, ends here in the warning.
    Globals::AlertWarning("The default location could not be accessed.",
                          "Make sure /Users/Shared/ is valid and writeable.");
}

void PrefsWindow::RevealLocation() {
    if (Prefs::mLocationLibraryParent.IsNil())
        return;
    // Only a real folder is handed to the desktop's opener, never a file in the library's place.
    const FolderItem library = Globals::GetFolderLibrary(Prefs::mLocationLibraryParent);
    if (!library.IsNil() && library.Directory())
        Desktop::Launch(library, true);
}

void PrefsWindow::Adopt(const FolderItem& library) {
    // Permissions are set first; then the location and its parent are saved together and the
    // displayed path is refreshed.
    Globals::SetPermissions(library);
    // Recorded by its path: the objects of this command keep their folders open.
    Prefs::mLocationLibrary = FolderItem(library.NativePath());
    Prefs::mLocationLibraryParent = library.Parent();
    Prefs::SavePrefsFile();
    PopulatePath();
}

void PrefsWindow::CreateNewPointer(const FolderItem& folder) {
    try {
        // The cases are tried in order: the folder is itself a library, it holds an entry of the
        // library's name, its path lies inside a library, or none of these, in which case a new
        // library is created in it.
        if (IsLibraryFolder(folder))
            return Adopt(folder);

        if (folder.TrueChild(Globals::kLibraryName).Exists()) {
            // Something of the library's name that is no folder, or another account's link,
            // is never taken for one.
            const FolderItem inside = Globals::LibraryIn(folder);
            if (inside.IsNil() || !inside.Directory()) {
                Globals::AlertWarning("The new Library folder could not be created.",
                                      kWriteableHint);
                return;
            }
            return Adopt(inside);
        }

        // A substring test: choosing a folder such as Profiles inside a library walks up to that
        // library. A path that only mentions the name without lying in a library ends in the
        // warning.
        if (Text::Contains(folder.POSIXPath(), Globals::kLibraryName)) {
            // Inside a library: the nearest enclosing folder that is one.
            for (FolderItem up = folder.Parent(); !up.IsNil(); up = up.Parent())
                if (IsLibraryFolder(up))
                    return Adopt(up);
            Globals::AlertWarning("The Library location could not be changed.", kWriteableHint);
            return;
        }

        MakeNewLibrary(folder);
    } catch (const std::exception&) {
        Globals::AlertWarning("The Library location could not be changed.", kWriteableHint);
    }
}

void PrefsWindow::MakeNewLibrary(const FolderItem& folder) {
    try {
        // An existing entry of the library's name is left alone with no warning, since
        // CreateNewPointer handles that case before calling here.
        if (folder.TrueChild(Globals::kLibraryName).Exists())
            return;
        FolderItem library = folder.Child(Globals::kLibraryName);
        library.CreateAsFolder();
        // The creation is confirmed by checking that the folder now exists.
        if (!library.Exists()) {
            Globals::AlertWarning("The new Library folder could not be created.", kWriteableHint);
            return;
        }
        Globals::SetPermissions(library);
        // Close and the location buttons stay disabled while the subfolders are made and the new
        // location is saved.
        DisableForMove();
        Globals::GetFolderProfiles(library);
        Globals::GetFolderArchive(library);
        Globals::GetFolderDeleted(library);
        Prefs::mLocationLibrary = FolderItem(library.NativePath());
        // Unlike Adopt, the parent recorded here is the chosen folder itself, which is the new
        // library's parent.
        Prefs::mLocationLibraryParent = folder;
        Prefs::SavePrefsFile();
        EnableAfterMove();
        PopulatePath();
    } catch (const std::exception&) {
        Globals::AlertWarning("The new Library folder could not be created.", kWriteableHint);
        // Re-enables on failure as well, so an exception after DisableForMove does not leave the
        // sheet unclosable; before it, enabling again is harmless.
        EnableAfterMove();
    }
}

class PrefsWindow& PrefsWindow() {
    return Window::SingleInstance<class PrefsWindow>();
}

namespace Globals {

void ShowPrefsWindow() {
    // The sheet is attached to the main window rather than shown as a free window.
    PrefsWindow().ShowWithin(MainWindow());
}

void ShowPrefsWindowWithNotice(const std::string& notice) {
    ShowPrefsWindow();
    if (notice.empty())
        return;
    // The notice is set after the sheet is shown, since Event_Open restores the plain heading.
    auto& heading = PrefsWindow().Control<StaticText>("LabelLocation");
    heading.SetTextSize(10);
    heading.SetTextColor(Color::RGB(128, 0, 0));
    heading.SetText(notice);
}

}  // namespace Globals
