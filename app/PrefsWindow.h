#pragma once

#include <string>

#include "FolderItem.h"
#include "Window.h"

// The preferences sheet: shows where the library is and points the program at another
// library, an existing one or a new empty one, or back at the default place. It never
// copies, moves or deletes profiles: only where the program looks changes.
class PrefsWindow : public Window {
public:
    void LabelLocation_Open() {}
    void ButtonChange_Action() { ChangeLocation(); }
    void ButtonReset_Action() { ResetLocation(); }
    void ButtonReveal_Action() { RevealLocation(); }
    void PushButton1_Action();

    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    bool Event_KeyDown(const std::string& key) override;

    // Shows the library's parent folder.
    void PopulatePath();
    // "Customize": the user chooses a folder, which then designates the library.
    void ChangeLocation();
    // "Reset": the default place designates the library.
    void ResetLocation();
    void RevealLocation();

    bool CloseAllowed() const { return mCloseAllowed; }

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void CreateControls0();
    void DisableForMove();
    void EnableAfterMove();
    // Makes the library that the folder designates the library location, or has one made.
    void CreateNewPointer(const FolderItem& folder);
    // Creates a new library inside the folder and makes it the library location.
    void MakeNewLibrary(const FolderItem& folder);
    void Adopt(const FolderItem& library);

    bool mCloseAllowed = false;
};

// The open preferences sheet, or a new one.
class PrefsWindow& PrefsWindow();

namespace Globals {

// Shows the preferences sheet on the main window.
void ShowPrefsWindow();

// The same, with the library check's notice in place of the sheet's heading when `notice`
// is not empty. The application installs it as the engine's preferences-sheet hook.
void ShowPrefsWindowWithNotice(const std::string& notice);

}  // namespace Globals
