/*
 * Builds and runs the fixed-size about window, and holds the helpers that turn the home page
 * address into the link text and the tutorials address. Layout sets the frame, CreateControls0
 * adds the labels, icon and link and wires their handlers, and the version label fills itself when
 * it opens. Clicks and keys only close the window, while the link hands off to the browser through
 * ShowOnlineSite.
 */
#include "AboutWindow.h"

#include "Controls.h"
#include "Desktop.h"
#include "Images.h"
#include "Keyboard.h"
#include "MainApp.h"
#include "MenuBar1.h"
#include "Text.h"

void AboutWindow::Layout() {
    SetMenuBar(&MenuBar1());
    SetTitle("About");
    SetFrame(Frame::Document);
    SetCloseBox(true);
    SetMinimizeBox(false);
    SetZoomBox(false);
    // Minimum and maximum set equal to the size, together with SetResizable(false), keep the
    // window at 490 by 168.
    SetWidth(490);
    SetHeight(168);
    SetMinWidth(490);
    SetMaxWidth(490);
    SetMinHeight(168);
    SetMaxHeight(168);
    SetResizable(false);
    SetPlacement(Placement::CentredOnParentScreen);
}

void AboutWindow::CreateControls() {
    CreateControls0();
}

void AboutWindow::CreateControls0() {
    const Color black = Color::RGB(0, 0, 0);

    auto& name = Add<StaticText>("LabelAppName", {168, 23, 302, 24});
    name.SetText("Harrowby Vantrell\u2122");
    name.SetTextSize(16);
    name.SetBold(true);
    name.SetTextColor(black);
    name.SetTextAlign(StaticText::kAlignCenter);

    auto& version = Add<StaticText>("LabelAppVersion", {168, 50, 302, 20});
    version.SetTextColor(black);
    version.SetTextAlign(StaticText::kAlignCenter);
    // The version text is set when the label opens, through LabelAppVersion_Open, not here at
    // creation.
    version.Open = [this] { LabelAppVersion_Open(); };

    // The copyright notice has a line of its own, and the link and the trademark notice are
    // as wide as their texts need: beside the link the notice would run into it, and the
    // trademark notice would reach past the window's right edge.
    auto& copyright = Add<StaticText>("LabelCopyright", {168, 84, 302, 18});
    copyright.SetText("\u00a9 2008 Harrowby");
    copyright.SetTextSize(11);
    copyright.SetTextColor(black);
    copyright.SetTextAlign(StaticText::kAlignCenter);

    auto& icon = Add<Canvas>("IconCanvas", {20, 20, 128, 128});
    icon.SetBackdrop(appicon080907a2overwhitenoalpha128x128FILL());

    auto& url = Add<StaticText>("LabelURL", {229, 108, 180, 20});
    url.SetText(Globals::HomePageShortForm());
    url.SetBold(true);
    url.SetUnderline(true);
    url.SetTextColor(Color::Hex(0x003399));
    url.SetTextAlign(StaticText::kAlignCenter);
    // The link's handlers reach the window through this; the cursor becomes a pointing finger
    // while it is over the link and goes back to the standard pointer when it leaves.
    url.MouseDown = [this](int x, int y) { return LabelURL_MouseDown(x, y); };
    url.MouseEnter = [this] { LabelURL_MouseEnter(); };
    url.MouseExit = [this] { LabelURL_MouseExit(); };

    auto& trademark = Add<StaticText>("StaticText1", {148, 130, 342, 16});
    trademark.SetText(
        "Final Cut Pro is a trademark of Apple Inc., registered in the U.S. and other countries.");
    trademark.SetTextSize(8);
    trademark.SetTextColor(Color::Hex(0x7F7F7F));
    trademark.SetTextAlign(StaticText::kAlignCenter);
}

void AboutWindow::LabelAppVersion_Open() {
    Control<StaticText>("LabelAppVersion").SetText(Globals::VersionText());
}

bool AboutWindow::LabelURL_MouseDown(int, int) {
    Globals::ShowOnlineSite();
    return false;
}

void AboutWindow::LabelURL_MouseEnter() {
    Control<StaticText>("LabelURL").SetMouseCursor(RectControl::Cursor::FingerPointer);
}

void AboutWindow::LabelURL_MouseExit() {
    Control<StaticText>("LabelURL").SetMouseCursor(RectControl::Cursor::StandardPointer);
}

// Any click on the window's background closes it.
bool AboutWindow::Event_MouseDown(int, int) {
    Close();
    return false;
}

bool AboutWindow::Event_KeyDown(const std::string& key) {
    // Command-W matches in either case; Escape arrives as the single character 0x1B.
    if (Text::EqualsNoCase(key, "w") && Keyboard::CommandKey())
        Close();
    if (key == "\x1b")
        Close();
    return false;
}

class AboutWindow& AboutWindow() {
    return Window::SingleInstance<class AboutWindow>();
}

namespace Globals {

std::string HomePageShortForm() {
    const std::string page = kHomePage;
    const auto scheme = page.find("://");
    return scheme == std::string::npos ? page : page.substr(scheme + 3);
}

std::string TutorialsPage() {
    std::string page = kHomePage;
    if (!page.empty() && page.back() == '/')
        page.pop_back();
    return page + "/tutorials/tutorials.html";
}

void ShowAboutWindow() {
    AboutWindow().Show();
}

void ShowOnlineSupport() {
    Desktop::ShowURL(kHomePage);
}

void ShowOnlineSite() {
    Desktop::ShowURL(kHomePage);
}

}  // namespace Globals
