#pragma once

// The user data fixture with a library in a shared folder and the main window open on it, for
// the benchmarks of the profile commands. Needs a QApplication.
#include <chrono>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "Date.h"
#include "Globals.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "Prefs.h"
#include "SpecialFolder.h"

namespace benchsupport {

// The fixture's Preferences folder lies in `parent`; the shared folder that holds the library
// is `shared` (by default beside the fixture, on its file system).
class WindowSandbox : public UserDataFixture {
public:
    explicit WindowSandbox(const std::filesystem::path& parent = "/tmp",
                           const std::filesystem::path& shared = {})
        : UserDataFixture(parent) {
        namespace fs = std::filesystem;
        const fs::path sharedFolder = shared.empty() ? root / "Shared" : shared;
        fs::create_directories(sharedFolder);
        SpecialFolder::SetForTesting(SpecialFolder::Kind::SharedDocuments, sharedFolder);
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Documents, root / "home/Documents");
        SpecialFolder::SetForTesting(SpecialFolder::Kind::Applications, root / "Applications");
        SetDialogHost(&host);
        Prefs::StartupPrefs();
        library = Prefs::mLocationLibrary.NativePath();
        profiles = library / "Profiles";
        deleted = library / "Deleted";
        MainWindow();
    }
    ~WindowSandbox() {
        Window::DiscardAll();
        SetDialogHost(nullptr);
        SpecialFolder::ResetForTesting();
        Date::SetNowForTesting(std::nullopt);
    }
    // Each command sets aside into a folder named by the time: one second later each time.
    void NextSecond() {
        Date::SetNowForTesting(std::chrono::system_clock::time_point() +
                               std::chrono::seconds(1'000'000'000 + ++seconds_));
    }
    // Lists the profiles again and selects the row `name`; false when it is not listed.
    bool Select(const std::string& name) {
        class MainWindow& window = MainWindow();
        window.PopulateData();
        auto& list = window.Control<ListBox>("ProfilesListbox");
        for (int r = 0; r < list.ListCount(); ++r)
            if (list.List(r) == name) {
                list.SetListIndex(r);
                return true;
            }
        return false;
    }
    // The profile `name`, made with cp -a of the fixture's preferences (as a save makes it).
    bool MakeProfile(const std::string& name) {
        std::filesystem::create_directories(profiles / name);
        return PreferencesWith({"cp", "-a"}, *this, profiles / name);
    }
    // The one folder that Deleted holds (a command's set-aside folder); empty when it holds
    // none or several.
    std::filesystem::path SetAsideFolder() const {
        namespace fs = std::filesystem;
        fs::path found;
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(deleted, ec)) {
            found = entry.path();
            ++count;
        }
        return count == 1 ? found : fs::path();
    }
    // Empties the Deleted folder.
    void EmptyDeleted() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(deleted, ec)) fs::remove_all(entry.path());
    }

    std::filesystem::path library;
    std::filesystem::path profiles;
    std::filesystem::path deleted;
    SilentDialogHost host;

private:
    int seconds_ = 0;
};

}  // namespace benchsupport
