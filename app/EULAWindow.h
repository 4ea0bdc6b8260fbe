#pragma once

#include <string>

#include "Window.h"

// The agreement window: shown modally at start-up until the user has accepted the
// agreement once. Its only output is Globals::mEULAUserAgrees.
class EULAWindow : public Window {
public:
    void ButtonAgree_MouseEnter() {}
    void ButtonAgree_MouseExit() {}
    void ButtonAgree_Action();
    void StaticText5_Open();
    void ButtonDisagree_Action();

    // The agreement text from the resources: one paragraph ending in a carriage return.
    static std::string AgreementText();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    void CreateControls0();
};

// The open agreement window, or a new one.
class EULAWindow& EULAWindow();
