#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MenuItem.h"
#include "PreferenceItems.h"
#include "Window.h"

class Graphics;

// The main window: the profile list on the right, the command buttons in the left panel,
// the header picture on top and the footer with the launch button at the bottom. Its
// controls are found by name (Control<Kind>("Name")).
class MainWindow : public Window {
public:
    // The profile list's contextual menu.
    std::shared_ptr<MenuItem> cMenuOptions;

    // Events.
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Deactivate() override;
    void Event_Resizing() override;
    void Event_Resized() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_Close() override;
    void Event_EnableMenuItems() override;

    // The profile list.
    void PopulateData();
    bool ProfilesListbox_CellBackgroundPaint(Graphics& g, int row, int column);
    bool ProfilesListbox_HeaderPressed(int column);
    bool ProfilesListbox_SortColumn(int column);
    void ProfilesListbox_Change();
    void ProfilesListbox0_Change();

    // The contextual menu, the manage buttons and the MORE indicator.
    void BuildCMenuOptions();
    void EnableManageButtons(bool enable);
    void RefreshManageButtonsStatus();
    void MoreIndicatorUpdate();
    bool MoreControlsText_MouseDown(int x, int y);
    void MoreControlsText_MouseEnter();
    void MoreControlsText_MouseExit();

    // The Final Cut Pro watch and the launch button.
    void CheckHostApp(bool start);
    void CheckHostAppProcess();
    // The check made right before a command changes Final Cut Pro's preferences: a fresh look
    // at every running process (the watch's ticks pass over other accounts' processes they
    // already know); when Final Cut Pro runs, the window is put into the running state and the
    // result is true: the command is refused.
    bool RefusedWhileHostAppRuns();
    // Nothing while the window is busy.
    void TimerHostApp_Action();
    void EnableForFCP();
    void DisableForFCP();
    bool IsHostRunning() const;
    void ShowHideFCPLaunchButton();
    void ButtonLaunchFCP_Action();
    void FCPAlertMoreInfoHyperlink_MouseEnter();
    void FCPAlertMoreInfoHyperlink_MouseExit();
    bool FCPAlertMoreInfoHyperlink_MouseDown(int x, int y);

    // The profile commands.
    void RecallProfile(const std::string& name);
    void TrashActive();
    void StoreProcess();
    void RenameProfile();
    void DuplicateProfile();
    void DeleteProfile();
    void CreateNewProfile();
    void BackupProfiles();

    // The buttons of the left panel.
    void ButtonRecall_Action();
    void ButtonStore_Action() { StoreProcess(); }
    bool ButtonStore_MouseDown(int, int) { return false; }
    void ButtonStore_MouseEnter();
    void ButtonTrash_Action() { TrashActive(); }
    void ButtonTrash_MouseEnter();
    void ButtonRename_Action();
    void ButtonDelete_Action();
    void ButtonDuplicate_Action();
    void ButtonBackup_Action() { BackupProfiles(); }
    void ButtonRecall0_Action() { ButtonRecall_Action(); }
    void ButtonStore0_Action() { StoreProcess(); }
    void ButtonTrash0_Action() { TrashActive(); }
    void ButtonBackup0_Action() { BackupProfiles(); }
    void ButtonCreate_Action() { CreateNewProfile(); }
    void ButtonOptions_Open();
    void ButtonOptions_Action();

    // The menu commands.
    bool FileRecall_Action();
    bool FileStore_Action();
    bool FileTrash_Action();
    bool LibraryCreate_Action();
    bool LibraryRename_Action();
    bool LibraryDuplicate_Action();
    bool LibraryDelete_Action();
    bool LibraryBackup_Action();
    bool LibraryRefresh_Action();
    bool LibraryReveal_Action();
    bool LibraryCustomize_Action();

    // The enable tests of the menu items.
    bool IsProfileSelected() const;
    bool IsEnableAllowed() const;
    bool IsActiveTrashed() const;

    // True while the window is idle.
    bool CloseAllowed() const { return mCloseAllowed; }

    // The busy state of a command, from construction to destruction: the window is busy
    // while it lives and idle again however the command ends (an error in the refresh that
    // ends it passes on, unless another error is already on its way).
    class BusyState {
    public:
        BusyState(MainWindow& window, const std::string& statusText);
        ~BusyState() noexcept(false);
        BusyState(const BusyState&) = delete;
        BusyState& operator=(const BusyState&) = delete;

    private:
        MainWindow& window_;
        int exceptionsBefore_;
    };

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;

private:
    // The selected row, remembered across a question: its name is what the command acts on.
    struct Selection {
        int index = -1;
        std::string name;
    };

    void CreateControls0();
    // Enters the running or the not-running state when the names show a change.
    void FollowHostApp(const std::vector<std::string>& processNames);
    void ListProfiles();
    bool IsOneRowSelected() const;
    Selection SelectedRow() const;
    // Selects the row of the remembered name again (the list may have changed meanwhile);
    // false when no row of that name is listed any more.
    bool Reselect(const Selection& selection);
    void StoreActiveNew();
    void StoreActiveSelected(const std::string& name);
    void ShowLoadSelectionAlert();
    void DisableBeforeAction(const std::string& text);
    void EnableAfterAction();
    // Copies the window's placement into the settings held in memory.
    void StorePlacement();
    // Top and left from the settings; a place off every screen gives the defaults for
    // this run, leaving the stored values as they are until the window moves.
    void RestorePlacement();

    // True while the window is idle, false while a command works.
    bool mCloseAllowed = false;
    // The window stands at the default place because its stored place lies off every screen.
    bool placedAtDefault_ = false;
    // What the trashed test found while the window opened, for the first activation, which
    // follows at once; any refresh before it drops it.
    std::optional<Globals::TrashedTestResult> trashedAtOpen_;
    // The window's first listing of the Profiles folder (its opening's), taken again by the
    // next refresh (the first activation) as long as the folder has not changed since.
    struct ProfilesListing;
    std::shared_ptr<ProfilesListing> profilesAtOpen_;
    bool profilesListed_ = false;
};

// The main window, created and built on first use.
class MainWindow& MainWindow();
