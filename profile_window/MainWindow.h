#pragma once

#include <memory>

#include "MenuItem.h"
#include "Window.h"

// The main window: the profile list on the right, the command buttons in the left panel,
// the header picture on top and the footer with the launch button at the bottom. Its
// controls are found by name (Control<Kind>("Name")).
class MainWindow : public Window {
public:
    // The profile list's contextual menu.
    std::shared_ptr<MenuItem> cMenuOptions;

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void CreateControls0();

    // True while the window is idle, false while a command works.
    bool mCloseAllowed = false;
};

// The main window, created and built on first use.
class MainWindow& MainWindow();
