/*
 * Tests the About window through the application's global calls: its layout, its label looks,
 * whether each text fits, the ways it closes or stays open, the link cursor, that only one window
 * exists at a time, and the web page helpers. Each test runs in a sandbox with a fresh MainApp.
 * The desktop URL opener is replaced by a recorder, so any URL the window or the site commands
 * pass on lands in `opened` and no browser is started. TearDown undoes the setup in reverse order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "Controls.h"
#include "Desktop.h"
#include "Images.h"
#include "MainApp.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "Prefs.h"
#include "Sandbox.h"

namespace {

// The URL that the link and both site commands are expected to hand to the opener.
constexpr const char* kHome = "https://www.harrowby.example";

class AboutWindowTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        app = Startup::NewAppInstance();
        // The lambda captures this, so it is cleared in TearDown before the fixture goes away.
        Desktop::SetOpenerForTesting([this](const std::string& url) {
            opened.push_back(url);
            return false;  // no browser: nothing changes for the window
        });
    }
    void TearDown() override {
        // Windows are discarded first, so none is left when the opener is cleared and the app it
        // was built under is destroyed.
        Window::DiscardAll();
        Desktop::SetOpenerForTesting({});
        app.reset();
        SandboxTest::TearDown();
    }

    // The elaborated `class AboutWindow` is needed because AboutWindow also names the accessor
    // function used throughout this file.
    static int AboutWindowsOpen() {
        int n = 0;
        for (Window* w : Window::OpenWindows())
            if (dynamic_cast<class AboutWindow*>(w))
                ++n;
        return n;
    }
    // Calls AboutWindow() on each use, so it finds the label in whichever About window is current,
    // including one built after another was closed.
    static StaticText& Label(const char* name) { return AboutWindow().Control<StaticText>(name); }

    // Only a press is sent, with no release, so the tests that use it expect the window to react
    // to the press alone.
    static void Press(QWidget* widget, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
    }
    // The key goes to the window's top widget rather than to a focused child. Qt reports the
    // Command key as ControlModifier on macOS, so these events stand for Command-W.
    static void Key(int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(AboutWindow().Widget(), &event);
    }

    std::unique_ptr<MainApp> app;
    std::vector<std::string> opened;
};

TEST_F(AboutWindowTest, WindowAsDefined) {
    // Set before the window is shown, because the version label is filled when the window is
    // built; the result is "Version 1.03  (42)", with two spaces.
    app->SetNonReleaseVersion(42);
    Globals::ShowAboutWindow();
    class AboutWindow& w = AboutWindow();
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.Title(), "About");
    EXPECT_EQ(w.GetFrame(), Window::Frame::Document);
    EXPECT_EQ(w.Width(), 490);
    EXPECT_EQ(w.Height(), 168);
    EXPECT_FALSE(w.Resizable());
    EXPECT_EQ(w.MinWidth(), 490);
    EXPECT_EQ(w.MaxWidth(), 490);
    EXPECT_EQ(w.MinHeight(), 168);
    EXPECT_EQ(w.MaxHeight(), 168);
    const Qt::WindowFlags flags = w.Widget()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The window keeps the application's menu bar, with the application commands in it.
    EXPECT_EQ(w.GetMenuBar(), &MenuBar1());
    EXPECT_NE(w.MenuBarItem("AppAbout"), nullptr);

    struct Expected {
        const char* name;
        Bounds bounds;
    };
    const Expected controls[] = {
        {"LabelAppName", {168, 23, 302, 24}},   {"LabelAppVersion", {168, 50, 302, 20}},
        {"LabelCopyright", {168, 84, 302, 18}}, {"IconCanvas", {20, 20, 128, 128}},
        {"LabelURL", {229, 108, 180, 20}},      {"StaticText1", {148, 130, 342, 16}},
    };
    // ASSERT rather than EXPECT, because the loop indexes Controls() by position and must not run
    // past a shorter list.
    ASSERT_EQ(w.Controls().size(), std::size(controls));
    for (size_t i = 0; i < std::size(controls); ++i) {
        const Expected& e = controls[i];
        SCOPED_TRACE(e.name);
        // The controls' order is checked as well as their names, since each one is matched by its
        // index.
        EXPECT_EQ(w.Controls()[i]->Name(), e.name);
        auto& c = w.Control<RectControl>(e.name);
        EXPECT_EQ(c.Left(), e.bounds.left);
        EXPECT_EQ(c.Top(), e.bounds.top);
        EXPECT_EQ(c.Width(), e.bounds.width);
        EXPECT_EQ(c.Height(), e.bounds.height);
        EXPECT_TRUE(c.IsShown());
    }

    struct Look {
        const char* name;
        std::string text;
        int size;
        bool bold;
        bool underline;
        Color color;
        int align;
    };
    const Color black = Color::RGB(0, 0, 0);
    const Look looks[] = {
        {"LabelAppName", "Harrowby Vantrell\u2122", 16, true, false, black,
         StaticText::kAlignCenter},
        {"LabelAppVersion", "Version 1.03  (42)", 0, false, false, black, StaticText::kAlignCenter},
        {"LabelCopyright", "\u00a9 2008 Harrowby", 11, false, false, black,
         StaticText::kAlignCenter},
        {"LabelURL", "www.harrowby.example", 0, true, true, Color::Hex(0x003399),
         StaticText::kAlignCenter},
        {"StaticText1",
         "Final Cut Pro is a trademark of Apple Inc., registered in the U.S. and other countries.",
         8, false, false, Color::Hex(0x7F7F7F), StaticText::kAlignCenter},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        StaticText& label = Label(l.name);
        EXPECT_EQ(label.Text(), l.text);
        EXPECT_EQ(label.TextSize(), l.size);
        EXPECT_EQ(label.Bold(), l.bold);
        EXPECT_EQ(label.Underline(), l.underline);
        EXPECT_EQ(label.TextColor(), l.color);
        EXPECT_EQ(label.TextAlign(), l.align);
        EXPECT_FALSE(label.Multiline());
    }
    // The accessor returns the same cached picture every time, so comparing the two results shows
    // the canvas uses that exact picture.
    EXPECT_EQ(w.Control<Canvas>("IconCanvas").Backdrop(),
              appicon080907a2overwhitenoalpha128x128FILL());
}

// Each text is seen whole: its label is wide enough for it, lies inside the window, and no
// two texts run into each other.
TEST_F(AboutWindowTest, EveryTextIsSeenWhole) {
    // A six-digit build number makes the version text as wide as the test expects it to get:
    // "Version 1.03  (123456)".
    app->SetNonReleaseVersion(123456);
    Globals::ShowAboutWindow();
    // The rectangle starts at 0, 0 because control positions are measured inside the window.
    const QRect window(0, 0, AboutWindow().Width(), AboutWindow().Height());
    std::vector<std::pair<std::string, QRect>> texts;
    for (const auto& control : AboutWindow().Controls()) {
        auto* label = dynamic_cast<StaticText*>(control.get());
        if (!label)
            continue;
        SCOPED_TRACE(label->Name());
        const QRect box(label->Left(), label->Top(), label->Width(), label->Height());
        EXPECT_TRUE(window.contains(box));
        // The label widget's own font is used, so its size and bold setting count toward the
        // measured width.
        const QFontMetrics metrics(label->Widget()->font());
        const int width = metrics.horizontalAdvance(QString::fromStdString(label->Text()));
        EXPECT_LE(width, box.width());
        EXPECT_LE(metrics.height(), box.height());
        // Where the text stands inside its label (centred or left-aligned).
        const int left = label->TextAlign() == StaticText::kAlignCenter
                             ? box.left() + (box.width() - width) / 2
                             : box.left();
        const QRect text(left, box.top(), width, metrics.height());
        // Each new text is compared with every earlier one, so each pair is checked once.
        for (const auto& [other, otherText] : texts)
            EXPECT_FALSE(text.intersects(otherText)) << "runs into " << other;
        texts.emplace_back(label->Name(), text);
    }
    // Five of the six controls are StaticText; IconCanvas is skipped by the cast.
    EXPECT_EQ(texts.size(), 5u);
}

TEST_F(AboutWindowTest, ClosesOnBackgroundClickCommandWAndEscape) {
    const std::pair<const char*, std::function<void()>> closers[] = {
        {"click on the background", [] { Press(AboutWindow().Content(), QPoint(480, 5)); }},
        {"Command-W", [] { Key(Qt::Key_W, Qt::ControlModifier); }},
        {"Command-Shift-W", [] { Key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Escape", [] { Key(Qt::Key_Escape, Qt::NoModifier); }},
        {"close box", [] { AboutWindow().Widget()->close(); }},
    };
    for (const auto& [way, close] : closers) {
        SCOPED_TRACE(way);
        // The window is reopened for each closer, so every way is tried on a fresh window.
        Globals::ShowAboutWindow();
        ASSERT_EQ(AboutWindowsOpen(), 1);
        close();
        EXPECT_EQ(AboutWindowsOpen(), 0);
    }
    // No way of closing the window may pass a URL to the opener.
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutWindowTest, StaysOpenForTheLinkAndForWWithoutCommand) {
    Globals::ShowAboutWindow();
    const std::pair<const char*, std::function<void()>> others[] = {
        {"w", [] { Key(Qt::Key_W, Qt::NoModifier); }},
        {"W", [] { Key(Qt::Key_W, Qt::ShiftModifier); }},
        {"click on the link", [] { Press(Label("LabelURL").Widget(), QPoint(70, 10)); }},
        {"click on the product's name",
         [] {
             // The point (5, 5) lies inside the 302 by 24 name label, which is not a link.
             Press(Label("LabelAppName").Widget(), {5, 5});
         }},
    };
    for (const auto& [way, act] : others) {
        SCOPED_TRACE(way);
        act();
        EXPECT_EQ(AboutWindowsOpen(), 1);
    }
    // Only the link opened something: the home page, although no browser could be started.
    EXPECT_EQ(opened, std::vector<std::string>{kHome});
}

TEST_F(AboutWindowTest, LinkShowsThePointingHand) {
    Globals::ShowAboutWindow();
    QWidget* link = Label("LabelURL").Widget();
    // Enter and Leave are sent directly to the widget instead of simulating mouse moves.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AboutWindowTest, OneWindowAtATime) {
    app->SetNonReleaseVersion(42);
    Prefs::StartupPrefs();
    Globals::ShowAboutWindow();
    class AboutWindow* first = &AboutWindow();
    Globals::ShowMainWindow();
    // This ensures the About window is no longer in front, so the later front check shows that the
    // second request raised it.
    ASSERT_EQ(Window::Front(), &MainWindow());
    // A second request brings the same window to the front.
    Globals::ShowAboutWindow();
    EXPECT_EQ(&AboutWindow(), first);
    EXPECT_EQ(AboutWindowsOpen(), 1);
    EXPECT_EQ(Window::Front(), first);

    // Closing discards it; the next one is built afresh and reads the version again.
    first->Close();
    // The version changes only after the close, so seeing 43 in the label shows that the window
    // was built again.
    app->SetNonReleaseVersion(43);
    Globals::ShowAboutWindow();
    EXPECT_EQ(AboutWindowsOpen(), 1);
    EXPECT_EQ(Label("LabelAppVersion").Text(), "Version 1.03  (43)");
}

TEST_F(AboutWindowTest, WebPagesOfTheMakersSite) {
    // Matches the LabelURL text that WindowAsDefined checks.
    EXPECT_EQ(Globals::HomePageShortForm(), "www.harrowby.example");
    EXPECT_EQ(Globals::TutorialsPage(), "https://www.harrowby.example/tutorials/tutorials.html");
    Globals::ShowOnlineSupport();
    Globals::ShowOnlineSite();
    // Each of the two commands passes the home URL once, in call order.
    EXPECT_EQ(opened, (std::vector<std::string>{kHome, kHome}));
}

}  // namespace
