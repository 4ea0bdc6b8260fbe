/*
 * Tests the program's start: the license agreement shown before anything else, what agreeing or
 * declining leaves on disk, and the main window that follows. Each test gets a fresh application
 * from SetUp, and the agreement window, which is modal, is answered by a responder that
 * AnswerAgreement installs before RaiseOpen is called. Agreeing writes the agreement record and
 * the settings file and opens the main window; any other outcome requests a quit and writes
 * neither. The sandbox supplies the Preferences folder, the dialog recorder and the file helpers
 * the tests use.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Controls.h"
#include "EULAWindow.h"
#include "Images.h"
#include "MainApp.h"
#include "MainWindow.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "Sandbox.h"

namespace fs = std::filesystem;

namespace {

class StartupTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        app = Startup::NewAppInstance();
    }

    // The responder is cleared first because its lambda captures this fixture; windows are
    // discarded before the application is released and the sandbox is torn down.
    void TearDown() override {
        Window::SetModalResponderForTesting({});
        Window::DiscardAll();
        app.reset();
        SandboxTest::TearDown();
    }

    // Answers the agreement window with `answer` and records what it showed.
    void AnswerAgreement(std::function<void(Window&)> answer) {
        // The title is recorded before the answer runs, so it is kept even when the answer closes
        // the window.
        Window::SetModalResponderForTesting([this, answer](Window& w) {
            agreementTitles.push_back(w.Title());
            answer(w);
        });
    }

    static void Press(Window& w, const char* button) { w.Control<PushButton>(button).Push(); }

    // The elaborated `class` is needed because the name MainWindow also names the accessor
    // function used in the tests, which hides the type.
    static bool MainWindowOpen() {
        for (Window* w : Window::OpenWindows())
            if (dynamic_cast<class MainWindow*>(w))
                return true;
        return false;
    }

    fs::path SettingsFile() const { return preferences / Prefs::kPrefsFileName; }
    fs::path Record() const { return preferences / Globals::kAgreementRecordName; }

    std::unique_ptr<MainApp> app;
    std::vector<std::string> agreementTitles;
};

TEST_F(StartupTest, FirstStartAgreedGoesOnToSettingsAndMainWindow) {
    AnswerAgreement([](Window& w) { Press(w, "ButtonAgree"); });
    app->RaiseOpen();
    EXPECT_EQ(agreementTitles, std::vector<std::string>{"Software License Agreement"});
    EXPECT_TRUE(Globals::mEULAUserAgrees);
    EXPECT_FALSE(app->QuitRequested());
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_TRUE(fs::exists(Record()));
    EXPECT_TRUE(MainWindowOpen());
    EXPECT_TRUE(MainWindow().Visible());
    EXPECT_FALSE(Prefs::mAppPrefsFile.IsNil());
}

// The README's table of the program's files names every item that a first start leaves in the
// user's Preferences folder.
TEST_F(StartupTest, ReadmeNamesEveryFileOfAFirstStart) {
    AnswerAgreement([](Window& w) { Press(w, "ButtonAgree"); });
    app->RaiseOpen();
    ASSERT_TRUE(MainWindowOpen());
    const std::string readme = ReadFile(fs::path(HV_SOURCE_DIR) / "README.md");
    const size_t start = readme.find("## Where the program keeps its files");
    ASSERT_NE(start, std::string::npos);
    // The table runs from its heading to the next level-two heading; when there is none, find
    // returns npos, npos minus start is larger than what remains, and substr takes the rest of the
    // README.
    const std::string table = readme.substr(start, readme.find("\n## ", start + 1) - start);
    const std::vector<std::string> written = Entries(preferences);
    // At least the settings file and the agreement record are expected.
    EXPECT_GE(written.size(), 2u);
    for (const std::string& name : written)
        EXPECT_NE(table.find("`~/Library/Preferences/" + name + "`"), std::string::npos) << name;
}

TEST_F(StartupTest, DeclinedAgreementQuitsBeforeAnySettings) {
    // Each way must count as declining; the "left open" answer does nothing, so a window that
    // returns unanswered declines too.
    const std::pair<const char*, std::function<void(Window&)>> ways[] = {
        {"Disagree", [](Window& w) { Press(w, "ButtonDisagree"); }},
        {"close box", [](Window& w) { w.Widget()->close(); }},
        {"left open", [](Window&) {}},
    };
    for (const auto& [way, answer] : ways) {
        SCOPED_TRACE(way);
        // Each attempt needs its own application, because the one before it has already requested
        // a quit.
        app = Startup::NewAppInstance();
        agreementTitles.clear();
        AnswerAgreement(answer);
        app->RaiseOpen();
        EXPECT_EQ(agreementTitles.size(), 1u);
        EXPECT_FALSE(Globals::mEULAUserAgrees);
        EXPECT_TRUE(app->QuitRequested());
        EXPECT_EQ(app->ExitCode(), 0);
        EXPECT_FALSE(fs::exists(SettingsFile()));
        EXPECT_FALSE(fs::exists(Record()));
        EXPECT_TRUE(Prefs::mAppPrefsFile.IsNil());
        EXPECT_FALSE(MainWindowOpen());
        EXPECT_TRUE(Window::OpenWindows().empty());
    }
}

TEST_F(StartupTest, EarlierAcceptanceSkipsTheAgreement) {
    WriteFile(Record());
    AnswerAgreement([](Window& w) { Press(w, "ButtonDisagree"); });
    app->RaiseOpen();
    EXPECT_TRUE(agreementTitles.empty());
    // The flag records only an agreement given during this run, so an earlier record alone leaves
    // it false.
    EXPECT_FALSE(Globals::mEULAUserAgrees);  // this run's flag: no agreement was shown
    EXPECT_FALSE(app->QuitRequested());
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_TRUE(MainWindowOpen());
}

// A fresh home has no Preferences folder yet: agreeing creates it for the record, and the
// settings are written beside it.
TEST_F(StartupTest, AgreeingWithoutAPreferencesFolderCreatesIt) {
    fs::remove_all(preferences);
    AnswerAgreement([](Window& w) { Press(w, "ButtonAgree"); });
    app->RaiseOpen();
    EXPECT_TRUE(fs::exists(Record()));
    EXPECT_TRUE(fs::exists(SettingsFile()));
}

TEST_F(StartupTest, ReturnAndEscapePressNoButton) {
    AnswerAgreement([](Window& w) {
        // Neither button is Default or Cancel (see AgreementWindowAsDefined), so these keys must
        // leave the window open until Agree is pressed.
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(w.Widget(), &press);
        }
        EXPECT_FALSE(w.IsClosed());
        Press(w, "ButtonAgree");
    });
    app->RaiseOpen();
    EXPECT_TRUE(Globals::mEULAUserAgrees);
}

TEST_F(StartupTest, AgreementWindowAsDefined) {
    app->SetNonReleaseVersion(42);
    AnswerAgreement([](Window& w) {
        EXPECT_EQ(w.Width(), 567);
        EXPECT_EQ(w.Height(), 277);
        EXPECT_FALSE(w.Resizable());
        EXPECT_EQ(w.GetFrame(), Window::Frame::MovableModal);
        EXPECT_EQ(w.GetMenuBar(), nullptr);
        // The expected order of the window's controls, checked entry by entry after the count.
        const std::vector<std::string> order = {"ButtonAgree", "StaticText1", "Canvas1",
                                                "StaticText2", "StaticText5", "ButtonDisagree"};
        ASSERT_EQ(w.Controls().size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(w.Controls()[i]->Name(), order[i]);

        auto& agree = w.Control<PushButton>("ButtonAgree");
        EXPECT_EQ(agree.Caption(), "Agree");
        EXPECT_FALSE(agree.Default());
        EXPECT_FALSE(agree.Cancel());
        EXPECT_EQ(agree.Left(), 467);
        EXPECT_EQ(agree.Top(), 235);
        auto& disagree = w.Control<PushButton>("ButtonDisagree");
        EXPECT_EQ(disagree.Caption(), "Disagree");
        EXPECT_FALSE(disagree.Default());
        EXPECT_FALSE(disagree.Cancel());
        EXPECT_EQ(disagree.Left(), 375);

        auto& text = w.Control<StaticText>("StaticText1");
        EXPECT_EQ(text.Text(), EULAWindow::AgreementText());
        EXPECT_TRUE(text.Multiline());
        EXPECT_EQ(text.TextSize(), 11);
        EXPECT_EQ(w.Control<StaticText>("StaticText2").Text(),
                  "Thank you for trying Harrowby's Vantrell\u2122");
        EXPECT_TRUE(w.Control<StaticText>("StaticText2").Bold());
        // For build number 42 the text is "Version 1.03  (42)", with two spaces before the
        // parenthesis.
        EXPECT_EQ(w.Control<StaticText>("StaticText5").Text(), "Version 1.03  (42)");
        EXPECT_EQ(w.Control<Canvas>("Canvas1").Backdrop(),
                  appicon080907a2overwhitenoalpha128x128FILL());
        Press(w, "ButtonDisagree");
    });
    app->RaiseOpen();
}

TEST_F(StartupTest, AgreementTextIsOneCapitalParagraph) {
    const std::string text = EULAWindow::AgreementText();
    // 746 characters of text plus a final carriage return make 747; the loop stops before that
    // last character, so it alone may be '\r'.
    ASSERT_EQ(text.size(), 747u);
    EXPECT_EQ(text.back(), '\r');
    // Any lowercase letter or inner line break would split or soften the single capitalised
    // paragraph.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        EXPECT_FALSE(text[i] >= 'a' && text[i] <= 'z') << i;
        EXPECT_NE(text[i], '\r') << i;
        EXPECT_NE(text[i], '\n') << i;
    }
}

TEST_F(StartupTest, VersionTextReadsTheBuildNumber) {
    EXPECT_EQ(App().NonReleaseVersion(), HV_BUILD_NUMBER);
    app->SetNonReleaseVersion(7);
    EXPECT_EQ(Globals::VersionText(), "Version 1.03  (7)");
}

TEST_F(StartupTest, ShowMainWindowReusesTheOneWindow) {
    // Settings are started directly here, so the main window opens without the agreement step that
    // RaiseOpen would run first.
    Prefs::StartupPrefs();
    Globals::ShowMainWindow();
    class MainWindow* first = &MainWindow();
    Globals::ShowMainWindow();
    // A second call must hand back the same window object instead of opening another one.
    EXPECT_EQ(&MainWindow(), first);
    EXPECT_EQ(Window::OpenWindows().size(), 1u);
}

TEST_F(StartupTest, QuitWhileIdleSucceedsWithoutQuestions) {
    Prefs::StartupPrefs();
    Globals::ShowMainWindow();
    // With no command pending, Quit succeeds at once, shows no question and closes every window.
    EXPECT_TRUE(app->Quit(0));
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_TRUE(dialogs.Dialogs().empty());
    EXPECT_TRUE(Window::OpenWindows().empty());
}

}  // namespace
