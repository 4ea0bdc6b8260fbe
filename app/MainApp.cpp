/*
 * Starts the program and handles its application-level events. Main creates the toolkit and lets
 * only the first running copy continue. It installs the icon and dialog host, then creates the
 * MainApp, binds the menu commands and runs the event loop. At open, the agreement is shown until
 * it is accepted, then the settings load and the main window appears. The file also keeps the
 * version text and the on-disk record of acceptance.
 */
#include "MainApp.h"

#include <filesystem>
#include <system_error>

#include <QIcon>
#include <QPixmap>

#include "AboutWindow.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "EULAWindow.h"
#include "Exceptions.h"
#include "Images.h"
#include "LibraryCheck.h"
#include "Locations.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "PrefsSheet.h"
#include "PrefsWindow.h"
#include "SpecialFolder.h"
#include "Text.h"
#include "TextStream.h"

#ifndef HV_BUILD_NUMBER
// Builds that do not define a build number report 0, so the version text ends in "(0)".
#define HV_BUILD_NUMBER 0
#endif

MainApp::MainApp() {
    SetNonReleaseVersion(HV_BUILD_NUMBER);
    Globals::SetPrefsSheetHook(Globals::ShowPrefsWindowWithNotice);
}

MainApp::~MainApp() {
    // Clears the hook set in the constructor, so it no longer points at the preferences sheet once
    // the application object is gone.
    Globals::SetPrefsSheetHook({});
}

void MainApp::Event_Open() {
    if (!Globals::HasAcceptedAgreement()) {
        EULAWindow().ShowModal();
        if (!Globals::mEULAUserAgrees) {
            // Disagreeing quits before the settings load or the main window is created; the return
            // keeps the rest of start-up from running.
            Quit(0);
            return;
        }
        Globals::RecordAgreementAccepted();
    }
    Prefs::StartupPrefs();
    Globals::ShowMainWindow();
}

namespace {

constexpr const char* kLineEnd = "\n";

bool MainWindowIsOpen() {
    for (Window* w : Window::OpenWindows())
        if (dynamic_cast<class MainWindow*>(w))
            return true;
    return false;
}

}  // namespace

bool MainApp::Event_UnhandledException(const std::exception&) {
    try {
        Globals::EnsureLibraryAndParentAreValid_IfNotResetAndAskUser();
    } catch (...) {
        const std::string sorry =
            "Sorry, but the application has encountered an error and needs to close.";
        MsgBox(sorry + kLineEnd + kLineEnd + "Error: MainApp.UnhandledException");
        Quit(0);
    }
    return false;
}

bool MainApp::AppAbout_Action() {
    Globals::ShowAboutWindow();
    return true;
}

bool MainApp::AppPrefs_Action() {
    if (MainWindowIsOpen())
        Globals::ShowPrefsWindow();
    return true;
}

bool MainApp::HelpSupport_Action() {
    Globals::ShowOnlineSupport();
    return true;
}

bool MainApp::HelpTutorials_Action() {
    Desktop::ShowURL(Globals::TutorialsPage());
    return true;
}

MainApp& App() {
    auto* app = dynamic_cast<MainApp*>(Application::Current());
    if (!app)
        throw NilObjectException();
    return *app;
}

namespace Startup {

void InitFileTypes() {}

std::unique_ptr<MainApp> NewAppInstance() {
    auto app = std::make_unique<MainApp>();
    app->SetMenuBar(&MenuBar1());
    return app;
}

void ApplicationAddMenuHandlers() {
    MainApp& app = App();
    // The lambdas hold a reference to the application, which lives in Main's inner block until Run
    // returns.
    app.AddMenuHandler("AppAbout", [&app] { return app.AppAbout_Action(); });
    app.AddMenuHandler("AppPrefs", [&app] { return app.AppPrefs_Action(); });
    app.AddMenuHandler("HelpSupport", [&app] { return app.HelpSupport_Action(); });
    app.AddMenuHandler("HelpTutorials", [&app] { return app.HelpTutorials_Action(); });
}

int Main(int argc, char** argv) {
    GuiApplication toolkit(argc, argv);
    GuiApplication::setApplicationName(QStringLiteral("Harrowby Vantrell"));
    // A later start brings this copy forward and ends before it reads or writes anything.
    SingleInstance instance("harrowby-vantrell");
    if (!instance.First())
        return 0;
    instance.AnotherStart = [] {
        if (Application* app = Application::Current())
            app->BringForward();
    };
    if (const PicturePtr icon = appicon080907a2overwhitenoalpha128x128FILL())
        GuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon->Image())));
    QtDialogHost dialogs;
    SetDialogHost(&dialogs);

    InitFileTypes();
    int code = 0;
    {
        // The block ends the application object's life before the dialog host is cleared.
        // ApplicationAddMenuHandlers reaches the application through App(), which throws when
        // there is none, so it runs after the application exists.
        const std::unique_ptr<MainApp> app = NewAppInstance();
        ApplicationAddMenuHandlers();
        code = app->Run();
    }
    SetDialogHost(nullptr);
    return code;
}

}  // namespace Startup

namespace Globals {

void ShowMainWindow() {
    MainWindow().Show();
}

std::string VersionText() {
    // With build number 57 this gives "Version 1.03  (57)".
    return "Version 1.03  (" + Str(App().NonReleaseVersion()) + ")";
}

namespace {
FolderItem AgreementRecord() {
    const FolderItem preferences = SpecialFolder::Preferences();
    // With no Preferences folder the record is a nil item, and RecordAgreementAccepted writes
    // nothing.
    return preferences.IsNil() ? FolderItem() : preferences.Child(kAgreementRecordName);
}
}  // namespace

bool HasAcceptedAgreement() {
    return IsPresent(AgreementRecord());
}

void RecordAgreementAccepted() {
    FolderItem record = AgreementRecord();
    if (record.IsNil())
        return;
    try {
        std::error_code ec;
        // Errors go to ec and are not checked; the write below is attempted either way.
        std::filesystem::create_directories(record.Parent().NativePath(), ec);
        if (auto out = record.CreateTextFile()) {
            out->Write("The user accepted the Harrowby Vantrell software license agreement.");
            out->Close();
        }
    } catch (const std::exception&) {
        // Not recorded: the agreement is shown again at the next start.
    }
}

}  // namespace Globals
