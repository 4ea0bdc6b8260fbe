/*
 * Prepares each main-window test. SetUp loads the settings as at start-up and then derives the
 * library, Profiles and user-data paths from the sandbox's shared and preferences folders. The
 * helpers read and select rows of the profile list. TearDown clears window and responder state
 * before the sandbox is taken down.
 */
#include "MainWindowFixture.h"

#include "Desktop.h"
#include "Dialogs.h"
#include "Locations.h"
#include "MenuItem.h"
#include "Prefs.h"

namespace fs = std::filesystem;

namespace mainwindowtest {

void MainWindowFixture::SetUp() {
    SandboxTest::SetUp();
    Prefs::StartupPrefs();
    library = shared / Globals::kLibraryName;
    profiles = library / Globals::kProfilesName;
    userData = preferences / Globals::kFCPUserDataName;
}

void MainWindowFixture::TearDown() {
    // Windows are discarded and the test responders reset to empty before the sandbox's own
    // teardown runs.
    Window::DiscardAll();
    MenuItem::SetPopUpResponderForTesting({});
    SelectFolderDialog::SetResponderForTesting({});
    Desktop::SetOpenerForTesting({});
    SandboxTest::TearDown();
}

class MainWindow& MainWindowFixture::Window() {
    return MainWindow();
}

void MainWindowFixture::MakeProfile(const std::string& name) {
    WriteFile(profiles / name / "Window Layouts");
}

std::vector<std::string> MainWindowFixture::Rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < List().ListCount(); ++r) rows.push_back(List().List(r));
    return rows;
}

void MainWindowFixture::Select(const std::string& name) {
    // Selects the first row with that name. With no match, an empty name included, the index
    // becomes -1, which selects nothing.
    for (int r = 0; r < List().ListCount(); ++r)
        if (List().List(r) == name)
            return List().SetListIndex(r);
    List().SetListIndex(-1);
}

std::vector<std::string> MainWindowFixture::Messages() const {
    std::vector<std::string> messages;
    for (const auto& shown : dialogs.Dialogs()) messages.push_back(shown.dialog.message);
    return messages;
}

}  // namespace mainwindowtest
