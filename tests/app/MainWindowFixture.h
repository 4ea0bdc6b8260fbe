#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "BevelButton.h"
#include "Controls.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "Sandbox.h"

namespace mainwindowtest {

// A sandbox in which the settings were loaded as at start-up (so the default library exists
// in the shared folder, with its Profiles folder), and the main window opens on first use.
class MainWindowFixture : public testsupport::SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the main window (on first use) and returns it.
    class MainWindow& Window();
    // A profile folder (with a file in it) in the library's Profiles folder.
    void MakeProfile(const std::string& name);
    // The rows of the profile list.
    std::vector<std::string> Rows();
    // Selects the row of that name (nothing selected when there is none).
    void Select(const std::string& name);

    template <class C>
    C& Get(const char* name) {
        return Window().Control<C>(name);
    }
    ListBox& List() { return Get<ListBox>("ProfilesListbox"); }
    bool Enabled(const char* name) { return Get<RectControl>(name).Enabled(); }

    // Alert messages shown so far.
    std::vector<std::string> Messages() const;

    std::filesystem::path library;
    std::filesystem::path profiles;
    std::filesystem::path userData;
};

}  // namespace mainwindowtest
