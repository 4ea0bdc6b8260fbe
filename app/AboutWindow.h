#pragma once

#include <string>

#include "Window.h"

// The about window: the product's name, its version, the application icon, a link to the
// maker's home page and the trademark notice. A click on its background, Command-W or
// Escape closes it; the link opens the home page and leaves it open.
class AboutWindow : public Window {
public:
    void LabelAppVersion_Open();
    bool LabelURL_MouseDown(int x, int y);
    void LabelURL_MouseEnter();
    void LabelURL_MouseExit();

    bool Event_MouseDown(int x, int y) override;
    bool Event_KeyDown(const std::string& key) override;

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void CreateControls0();
};

// The open about window, or a new one.
class AboutWindow& AboutWindow();

namespace Globals {

// The maker's home page: the one place its address is set.
inline constexpr const char* kHomePage = "https://www.harrowby.example";

// The home page's address as the about window shows it: without its scheme.
std::string HomePageShortForm();
// The tutorials page on the maker's site.
std::string TutorialsPage();

// Shows the about window, creating it on first use; a second call brings it to the front.
void ShowAboutWindow();
// Open the maker's home page in the default browser: for Help > Support, and for the
// about window's link.
void ShowOnlineSupport();
void ShowOnlineSite();

}  // namespace Globals
