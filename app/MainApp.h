#pragma once

#include <exception>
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
    // An error that nothing caught: the library check, then the framework's report. When the
    // check itself fails, a closing message and a quit with exit code 0 instead.
    bool Event_UnhandledException(const std::exception& error) override;

    // The application-level menu commands; they act whatever window is in front and return
    // true in every case.
    bool AppAbout_Action();
    // Nothing while no main window is open (before start-up has shown it): the sheet
    // belongs to the main window, which must not be built before the settings are loaded.
    bool AppPrefs_Action();
    bool HelpSupport_Action();
    bool HelpTutorials_Action();
};

// The application object; raises NilObjectException when there is none.
MainApp& App();

namespace Startup {

// Registers the application's document file types: there are none.
void InitFileTypes();
// Creates the application object with the shared menu bar MenuBar1.
std::unique_ptr<MainApp> NewAppInstance();
// Binds the application-level menu commands (About, Preferences, Support, Tutorials) by
// item name.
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
