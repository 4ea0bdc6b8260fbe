#pragma once

#include <memory>
#include <string>

#include "Application.h"

// The application object.
class MainApp : public Application {
public:
    MainApp();
    ~MainApp() override;

    // Start-up: the agreement (unless accepted before), the settings, the main window.
    void Event_Open() override;
    // Never refuses a quit and saves nothing.
    bool Event_CancelClose() override { return false; }
    void Event_Activate() override {}
};

// The application object; raises NilObjectException when there is none.
MainApp& App();

namespace Startup {

// Registers the application's document file types: there are none.
void InitFileTypes();
// Creates the application object with the shared menu bar MenuBar1.
std::unique_ptr<MainApp> NewAppInstance();
// Binds the application-level menu commands by item name.
void ApplicationAddMenuHandlers();
// The whole program: prepares the toolkit, runs the steps above and the event loop, and
// returns the exit code.
int Main(int argc, char** argv);

}  // namespace Startup

namespace Globals {

// Creates the main window on first use and shows it.
void ShowMainWindow();

// "Version 1.03  (" (two blanks), the application's build number, ")".
std::string VersionText();

// Acceptance of the agreement between runs: a small file of its own beside the settings
// file in the user's Preferences folder, written when the user agrees.
inline constexpr const char* kAgreementRecordName = "Harrowby Vantrell Agreement";
bool HasAcceptedAgreement();
// Writes the record (creating the Preferences folder when it is missing); a failure is
// ignored, so the agreement is asked for again at the next start.
void RecordAgreementAccepted();

}  // namespace Globals
