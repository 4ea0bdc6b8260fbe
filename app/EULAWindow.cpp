/*
 * Runs the license agreement window. It reads the agreement text from the resources into a
 * multiline label, shows the version under the icon, and reports the user's choice through
 * Globals::mEULAUserAgrees before closing. The caller shows it modally and reads the flag once it
 * returns.
 */
#include "EULAWindow.h"

#include <QFile>

#include "Controls.h"
#include "Images.h"
#include "MainApp.h"
#include "PreferenceItems.h"
#include "Resources.h"

std::string EULAWindow::AgreementText() {
    QFile file(Resources::AgreementTextPath());
    // An unreadable or missing file gives an empty string, so the window still opens with a blank
    // text area.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void EULAWindow::Layout() {
    SetTitle("Software License Agreement");
    SetFrame(Frame::MovableModal);
    SetCloseBox(true);
    SetMinimizeBox(true);
    SetZoomBox(false);
    SetWidth(567);
    SetHeight(277);
    SetResizable(false);
    SetPlacement(Placement::Default);
}

void EULAWindow::CreateControls() {
    CreateControls0();
}

void EULAWindow::CreateControls0() {
    auto& agree = Add<PushButton>("ButtonAgree", {467, 235, 80, 20});
    agree.SetCaption("Agree");
    agree.MouseEnter = [this] { ButtonAgree_MouseEnter(); };
    agree.MouseExit = [this] { ButtonAgree_MouseExit(); };
    agree.Action = [this] { ButtonAgree_Action(); };

    auto& text = Add<StaticText>("StaticText1", {178, 50, 369, 183});
    text.SetMultiline(true);
    text.SetTextSize(11);
    text.SetTextColor(Color::RGB(0, 0, 0));
    text.SetTextAlign(StaticText::kAlignLeft);
    text.SetText(AgreementText());

    auto& icon = Add<Canvas>("Canvas1", {20, 19, 128, 128});
    icon.SetBackdrop(appicon080907a2overwhitenoalpha128x128FILL());

    auto& thanks = Add<StaticText>("StaticText2", {177, 17, 346, 20});
    thanks.SetText("Thank you for trying Harrowby's Vantrell\u2122");
    thanks.SetBold(true);
    thanks.SetTextColor(Color::RGB(0, 0, 0));
    thanks.SetTextAlign(StaticText::kAlignLeft);

    auto& version = Add<StaticText>("StaticText5", {20, 140, 128, 25});
    version.SetTextSize(12);
    version.SetTextColor(Color::RGB(0, 0, 0));
    version.SetTextAlign(StaticText::kAlignCenter);
    // The version label fills itself from Globals::VersionText when it opens.
    version.Open = [this] { StaticText5_Open(); };

    auto& disagree = Add<PushButton>("ButtonDisagree", {375, 235, 80, 20});
    disagree.SetCaption("Disagree");
    disagree.Action = [this] { ButtonDisagree_Action(); };
}

void EULAWindow::StaticText5_Open() {
    Control<StaticText>("StaticText5").SetText(Globals::VersionText());
}

void EULAWindow::ButtonAgree_Action() {
    // The flag is set before Close so that the modal caller can read it as soon as ShowModal
    // returns.
    Globals::mEULAUserAgrees = true;
    Close();
}

void EULAWindow::ButtonDisagree_Action() {
    // The flag is set to false explicitly; closing with the close box sets nothing and leaves the
    // flag as it was.
    Globals::mEULAUserAgrees = false;
    Close();
}

class EULAWindow& EULAWindow() {
    return Window::SingleInstance<class EULAWindow>();
}
