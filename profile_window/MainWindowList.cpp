// The profile list, its contextual menu, the manage buttons and the MORE indicator.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "BevelButton.h"
#include "Controls.h"
#include "Exceptions.h"
#include "FolderChanges.h"
#include "Globals.h"
#include "Images.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "Prefs.h"
#include "SpecialFolder.h"

namespace {

constexpr int kFullHeight = 542;
constexpr int kMinHeight = 362;
constexpr int kMaxHeight = 1000;
constexpr int kMoreThreshold = 516;

// Profile names with the keys by which they sort ignoring case (ListBox::SortKey), each made
// once.
struct ProfileNames {
    std::vector<std::string> names;
    std::vector<std::string> keys;

    void Add(std::string name) {
        keys.push_back(ListBox::SortKey(name));
        names.push_back(std::move(name));
    }
    // Puts the names in sorted order: ignoring case, and names that differ only in case in one
    // fixed order (by their bytes).
    void Sort() {
        std::vector<std::uint32_t> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : names[a] < names[b];
        });
        ProfileNames sorted;
        sorted.names.reserve(names.size());
        sorted.keys.reserve(keys.size());
        for (const std::uint32_t i : order) {
            sorted.names.push_back(std::move(names[i]));
            sorted.keys.push_back(std::move(keys[i]));
        }
        *this = std::move(sorted);
    }
};

// The profiles in the Profiles folder, sorted. Only visible folders count, each under its own
// name; a link counts only when it is the user's own and leads to a folder of the user's
// (another account's link is never followed: the library is shared). Names are
// bytes: they are sorted and matched with the last-used name as they are, each by its key made
// once.
ProfileNames ListedProfiles(const FolderItem& profiles) {
    ProfileNames found;
    const FolderEntries entries = profiles.Entries(FolderItem::Order::AsListed);
    found.names.reserve(size_t(entries.Count()));
    found.keys.reserve(size_t(entries.Count()));
    for (int i = 1; i <= entries.Count(); ++i)
        if (entries.Visible(i) &&
            (entries.Directory(i) ||
             (entries.IsLink(i) && entries.TrueItem(i).HoldOpenAllowingOwnLink())))
            found.Add(entries.TrueName(i));
    found.Sort();
    return found;
}

}  // namespace

struct MainWindow::ProfilesListing {
    FolderChanges changes;  // watched from before the listing
    ProfileNames found;     // sorted
};

// ---- refresh

void MainWindow::PopulateData() {
    // The first activation takes what the opening's trashed test found only when nothing
    // refreshed the window in between (a command ends with a refresh).
    trashedAtOpen_.reset();
    int error = 0;
    if (Globals::LookUpActive(Globals::kFCPUserDataName, error).IsNil()) {
        // A folder that could not be looked up is not taken for a missing one: nothing is made
        // in its place.
        if (error != 0) {
            Globals::AlertWarning(
                "The 'FCP User Data Folder' could not be read.",
                std::string(Globals::kSupportReport) + "MainWindow.PopulateData Error.");
            return;
        }
        if (Globals::CreateUserDataFolder(error).IsNil()) {
            Globals::AlertWarning(
                "The 'FCP User Data Folder' didn't exist, and could not be created.",
                std::string(Globals::kSupportReport) + "MainWindow.PopulateData Error.");
            return;
        }
    }
    ListProfiles();
    Globals::AreActivePrefsTrashed();
    if (!Globals::mIsHostAppRunning)
        Control<BevelButton>("ButtonStore").SetEnabled(Globals::mAnythingInFCPWorthStoring);
}

void MainWindow::ListProfiles() {
    auto& list = Control<ListBox>("ProfilesListbox");
    try {
        const FolderItem profiles =
            Globals::GetFolderProfiles(Globals::GetFolderLibrary(Prefs::mLocationLibraryParent));
        if (!Globals::IsPresent(profiles)) {
            Globals::AlertWarning("Error: the Profiles list could not be populated.",
                                  std::string("The Profiles folder could not be found. ") +
                                      Globals::kSupportReport + "ListProfiles Error.");
        } else {
            // The opening's listing serves the next refresh while nothing changed in the
            // folder: at start the folder is listed once.
            const std::shared_ptr<ProfilesListing> atOpen = std::exchange(profilesAtOpen_, {});
            ProfileNames found;
            if (atOpen && atOpen->changes.Unchanged(profiles)) {
                found = std::move(atOpen->found);
            } else {
                const bool first = !std::exchange(profilesListed_, true);
                FolderChanges changes = first ? FolderChanges(profiles) : FolderChanges();
                found = ListedProfiles(profiles);
                if (first)
                    profilesAtOpen_ = std::make_shared<ProfilesListing>(
                        ProfilesListing{std::move(changes), found});
            }

            // The rows are made with their pictures and enter the list together; when they
            // are the rows it shows already, the list keeps them and only loses its selection.
            const std::string lastKey = ListBox::SortKey(Prefs::mLastFolderCopied);
            const PicturePtr user = iconuser();
            const PicturePtr last = iconuserlast();
            std::vector<ListBox::NewRow> rows;
            rows.reserve(found.names.size());
            for (size_t i = 0; i < found.names.size(); ++i)
                rows.push_back({std::move(found.names[i]), found.keys[i] == lastKey ? last : user});
            list.SetColumnCount(1);
            list.SetHasHeading(true);
            list.SetHeading(0, "Profiles");
            list.SetRows(std::move(rows));
        }

        auto& welcome = Control<Canvas>("WelcomeOrientationGfx");
        welcome.SetBounds({0, 0, welcome.Width(), welcome.Height()});
        if (list.ListCount() == 0) {
            welcome.SetVisible(true);
            Control<StaticText>("MoreControlsText").SetVisible(false);
            Control<Canvas>("MoreControlsArrows").SetVisible(false);
            SetHeight(kFullHeight);
            SetMinHeight(kFullHeight);
            SetMaxHeight(kFullHeight);
        } else if (welcome.Visible()) {
            welcome.SetVisible(false);
            SetMinHeight(kMinHeight);
            SetMaxHeight(kMaxHeight);
            SetHeight(kFullHeight);
        }
        Show();
    } catch (const OutOfBoundsException&) {
        Globals::AlertWarning(
            "Error: the Profiles list could not be populated.",
            std::string(Globals::kSupportReport) + "ListProfiles Out of Bounds Exception Error.");
    }
}

// ---- painting and the heading

bool MainWindow::ProfilesListbox_CellBackgroundPaint(Graphics& g, int row, int) {
    if (row % 2 == 0) {
        g.SetForeColor(Color::RGB(237, 243, 255));
        g.FillRect(0, 0, g.Width(), g.Height());
    }
    g.SetForeColor(Color::RGB(0, 0, 0));
    return false;
}

bool MainWindow::ProfilesListbox_HeaderPressed(int) {
    Control<ListBox>("ProfilesListbox").SetHeadingIndex(-1);
    return false;
}

bool MainWindow::ProfilesListbox_SortColumn(int) {
    Control<ListBox>("ProfilesListbox").SetHeadingIndex(-1);
    return true;
}

// ---- contextual menu and manage buttons

void MainWindow::BuildCMenuOptions() {
    cMenuOptions = std::make_shared<MenuItem>();
    const auto barItem = [this](const char* name) {
        MenuItem* item = MenuBarItem(name);
        if (!item)
            throw NilObjectException();
        return item->shared_from_this();
    };
    cMenuOptions->Append(barItem("LibraryRename"));
    cMenuOptions->Append(barItem("LibraryDuplicate"));
    cMenuOptions->Append(std::make_shared<MenuItem>("", "-"));
    cMenuOptions->Append(barItem("LibraryDelete"));
    cMenuOptions->Append(std::make_shared<MenuItem>("", "-"));
    cMenuOptions->Append(barItem("LibraryRefresh"));
}

void MainWindow::EnableManageButtons(bool enable) {
    for (const char* name : {"ButtonRename", "ButtonDuplicate", "ButtonDelete"})
        Control<BevelButton>(name).SetEnabled(enable);
}

void MainWindow::ProfilesListbox_Change() {
    if (Control<ListBox>("ProfilesListbox").SelCount() == 1) {
        Control<BevelButton>("ButtonOptions").SetEnabled(true);
        EnableManageButtons(true);
        if (IsContextualClick() && cMenuOptions)
            cMenuOptions->PopUp();
    } else {
        Control<BevelButton>("ButtonOptions").SetEnabled(false);
        EnableManageButtons(false);
    }
}

void MainWindow::ProfilesListbox0_Change() {
    const bool one = Control<ListBox>("ProfilesListbox0").SelCount() == 1;
    Control<BevelButton>("ButtonOptions").SetEnabled(one);
    if (one && IsContextualClick() && cMenuOptions)
        cMenuOptions->PopUp();
}

void MainWindow::RefreshManageButtonsStatus() {
    const bool one = Control<ListBox>("ProfilesListbox").SelCount() == 1;
    Control<BevelButton>("ButtonOptions").SetEnabled(one);
    EnableManageButtons(one);
}

// ---- the MORE indicator

void MainWindow::MoreIndicatorUpdate() {
    auto& text = Control<StaticText>("MoreControlsText");
    auto& arrows = Control<Canvas>("MoreControlsArrows");
    if (Height() < kMoreThreshold) {
        text.SetVisible(true);
        arrows.SetVisible(true);
    }
    if (Height() >= kMoreThreshold) {
        text.SetVisible(false);
        arrows.SetVisible(false);
    }
}

bool MainWindow::MoreControlsText_MouseDown(int, int) {
    SetHeight(kFullHeight);
    Control<StaticText>("MoreControlsText").SetVisible(false);
    Control<Canvas>("MoreControlsArrows").SetVisible(false);
    StorePlacement();
    return false;
}

void MainWindow::MoreControlsText_MouseEnter() {
    Control<StaticText>("MoreControlsText").SetUnderline(true);
}

void MainWindow::MoreControlsText_MouseExit() {
    Control<StaticText>("MoreControlsText").SetUnderline(false);
}
