#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Application.h"
#include "BevelButton.h"
#include "Controls.h"
#include "Exceptions.h"
#include "ListBox.h"
#include "LongWork.h"
#include "MenuItem.h"
#include "Shell.h"
#include "TestWindow.h"

// The long-work runner: LongWork::Run with the waiter that the Application object installs.

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs `fn` on the GUI thread while it waits for a work, and waits (on the work's thread) until
// it has run. Events posted before it are handled before it.
void OnGuiThread(const std::function<void()>& fn) {
    std::atomic<bool> ran{false};
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            fn();
            ran = true;
        },
        Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    while (!ran && clock.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ran.load()) << "the GUI thread handled no events during the work";
}

class LongWorkTest : public ::testing::Test {
protected:
    void TearDown() override {
        Window::DiscardAll();
        Settle();
    }
};

TEST_F(LongWorkTest, WithoutAWaiterTheWorkRunsOnTheCallingThread) {
    ASSERT_EQ(Application::Current(), nullptr);
    std::thread::id ranOn;
    LongWork::Run([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_THROW(LongWork::Run([] { throw RuntimeException("no room"); }), RuntimeException);
    EXPECT_FALSE(LongWork::Waiting());
}

TEST_F(LongWorkTest, WorkRunsOnAnotherThreadAndItsErrorReachesTheCaller) {
    Application app;
    std::thread::id ranOn, innerRanOn;
    bool waitingMeanwhile = false;
    LongWork::Run([&] {
        ranOn = std::this_thread::get_id();
        // A work inside a work runs where it is.
        LongWork::Run([&] { innerRanOn = std::this_thread::get_id(); });
        OnGuiThread([&] { waitingMeanwhile = LongWork::Waiting(); });
    });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(innerRanOn, ranOn);
    EXPECT_TRUE(waitingMeanwhile);
    EXPECT_FALSE(LongWork::Waiting());

    try {
        LongWork::Run([] { throw RuntimeException("Could not start zip"); });
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "Could not start zip");
    }
    // The runner goes on after an error, on the same worker.
    std::thread::id after;
    LongWork::Run([&] { after = std::this_thread::get_id(); });
    EXPECT_EQ(after, ranOn);
}

// A Run asked for by something the GUI thread handles while it waits runs at once on the GUI
// thread (the worker is taken).
TEST_F(LongWorkTest, RunWhileTheGuiThreadWaitsRunsDirectly) {
    Application app;
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id nestedRanOn;
    LongWork::Run([&] {
        OnGuiThread([&] { LongWork::Run([&] { nestedRanOn = std::this_thread::get_id(); }); });
    });
    EXPECT_EQ(nestedRanOn, gui);
}

// The archiver's child process is waited for as a long work, its output and exit status kept.
TEST_F(LongWorkTest, ShellWaitsForItsProgramAsALongWork) {
    Application app;
    Shell shell;
    shell.Execute("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(shell.ErrorCode(), 3);
    EXPECT_EQ(shell.Result(), "outerr");
    EXPECT_THROW(shell.Execute("/nonexistent/program", {}), RuntimeException);

    int works = 0;
    LongWork::SetWaiter([&works](const std::function<void()>& work) {
        ++works;
        work();
    });
    shell.Execute("/bin/sh", {"-c", "exit 0"});
    EXPECT_EQ(works, 1);
    EXPECT_EQ(shell.ErrorCode(), 0);
    EXPECT_EQ(shell.Result(), "");
}

// Clicks, keys, shortcuts, the wheel and contextual clicks that come while a work runs are
// discarded: not handled meanwhile, and not afterwards either.
TEST_F(LongWorkTest, InputDuringTheWorkIsDiscardedAndNotDeliveredLater) {
    Application app;
    MenuBar bar;
    bar.Append(std::make_shared<MenuItem>("FileMenu", "&File"));
    auto backup = std::make_shared<MenuItem>("LibraryBackup", "Back Up");
    backup->SetKeyboardShortcut("Cmd+B");
    bar.Child("FileMenu")->Append(backup);
    int pushes = 0, bevelPushes = 0, menuCommands = 0, contextMenus = 0;
    auto& w = NewWindow([&](TestWindow& w) {
        w.SetMenuBar(&bar);
        w.Add<PushButton>("Push", {10, 10, 80, 22}).Action = [&] { ++pushes; };
        auto& bevel = w.Add<BevelButton>("Bevel", {10, 40, 95, 22});
        bevel.SetCaption("Backups");
        bevel.Action = [&] { ++bevelPushes; };
        w.Add<ListBox>("List", {120, 10, 150, 100});
    });
    w.AddMenuHandler("LibraryBackup", [&] { return ++menuCommands > 0; });
    w.Show();
    Settle();
    ASSERT_EQ(QGuiApplication::focusWindow(), w.Widget()->windowHandle());
    // The toolkit's input devices, made on first use: on the GUI thread.
    QPointingDevice::primaryPointingDevice();
    QInputDevice::primaryKeyboard();
    QWidget* push = w.Control<PushButton>("Push").Widget();
    QWidget* bevel = w.Control<BevelButton>("Bevel").Widget();
    push->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(push, &QWidget::customContextMenuRequested, [&] { ++contextMenus; });
    auto& list = w.Control<ListBox>("List");
    list.AddRow("A");
    list.AddRow("B");
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    const QPoint rowB = tree->visualItemRect(tree->topLevelItem(1)).center();
    // The input events, made on the GUI thread: making a pointer event changes its device's
    // state, which belongs to the GUI thread. Only their posting comes from another thread.
    const auto inputEvents = [&] {
        const QPoint at(5, 5);
        std::vector<std::pair<QObject*, QEvent*>> events;
        for (QWidget* target : {push, bevel})
            for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                events.emplace_back(
                    target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier));
        // A press alone acts too: it selects a row of a list.
        QWidget* viewport = tree->viewport();
        events.emplace_back(
            viewport, new QMouseEvent(QEvent::MouseButtonPress, rowB, viewport->mapToGlobal(rowB),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        events.emplace_back(w.Widget(),
                            new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k"));
        events.emplace_back(push, new QContextMenuEvent(QContextMenuEvent::Mouse, at));
        events.emplace_back(push, new QWheelEvent(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                                                  Qt::NoModifier, Qt::NoScrollPhase, false));
        return events;
    };
    // Everything the user does, as the window system hands it over (posted, from the work's
    // thread) and as the toolkit's own test driver does it (on the GUI thread, with the
    // shortcut look-up that comes before a key press).
    const auto everything = [&](const std::vector<std::pair<QObject*, QEvent*>>& events) {
        for (const auto& [target, event] : events) QCoreApplication::postEvent(target, event);
        OnGuiThread([&] {
            QTest::keyClick(w.Widget(), Qt::Key_B, Qt::ControlModifier);
            QTest::mouseClick(push, Qt::LeftButton);
            QTest::keyClick(w.Widget(), Qt::Key_J);
        });
    };

    LongWork::Run([&, events = inputEvents()] { everything(events); });
    Settle();
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(bevelPushes, 0);
    EXPECT_EQ(menuCommands, 0);
    EXPECT_EQ(contextMenus, 0);
    EXPECT_TRUE(w.keys.empty());
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_FALSE(static_cast<QAbstractButton*>(push)->isDown());

    // The same input while no work runs reaches its targets.
    std::thread helper([&, events = inputEvents()] { everything(events); });
    while (pushes < 2) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    helper.join();
    Settle();
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(bevelPushes, 1);
    EXPECT_EQ(menuCommands, 1);
    EXPECT_EQ(contextMenus, 1);
    EXPECT_EQ(list.ListIndex(), 1);
    // The Control key's own press comes as a key without text; Control-B runs the command.
    EXPECT_EQ(w.keys, (std::vector<std::string>{"k", "", "j"}));
}

// The close box of another window does nothing while a work runs; a close made by code does.
TEST_F(LongWorkTest, CloseBoxIsIgnoredDuringTheWork) {
    Application app;
    auto& w = NewWindow();
    w.Show();
    Settle();
    LongWork::Run([&] { OnGuiThread([&] { w.Widget()->windowHandle()->close(); }); });
    Settle();
    EXPECT_FALSE(w.IsClosed());
    EXPECT_EQ(w.closeEvents, 0);
    w.Widget()->windowHandle()->close();
    Settle();
    EXPECT_TRUE(w.IsClosed());
}

// Activation changes that come while a work runs wait for its end: then the window that has the
// focus is activated, and a window closed meanwhile is deleted.
TEST_F(LongWorkTest, ActivationIsHeldBackAndSettledAfterTheWork) {
    Application app;
    std::vector<std::string> log;
    const auto shown = [&](const std::string& name) -> TestWindow& {
        TestWindow& w = NewWindow();
        w.name = name;
        w.log = &log;
        w.Show();
        Settle();
        return w;
    };
    TestWindow& a = shown("A");
    TestWindow& b = shown("B");
    ASSERT_EQ(Window::Active(), &b);
    log.clear();

    std::vector<std::string> logDuringWork;
    LongWork::Run([&] {
        OnGuiThread([&] {
            a.Widget()->activateWindow();
            QElapsedTimer clock;
            clock.start();
            while (QGuiApplication::focusWindow() != a.Widget()->windowHandle() &&
                   clock.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            logDuringWork = log;
        });
    });
    EXPECT_TRUE(logDuringWork.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"B Deactivate", "A Activate"}));
    EXPECT_EQ(Window::Active(), &a);

    // The active window closes by code while a work runs: the next one is activated after it,
    // and the closed one is deleted only then.
    TestWindow& c = shown("C");
    log.clear();
    bool deletedDuringWork = true;
    QPointer<QWidget> cWidget = c.Widget();
    LongWork::Run([&] {
        OnGuiThread([&] { c.Close(); });
        OnGuiThread([&] {
            Settle();
            deletedDuringWork = cWidget.isNull();
            logDuringWork = log;
        });
    });
    EXPECT_FALSE(deletedDuringWork);
    EXPECT_TRUE(logDuringWork.empty());
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"A Activate"}));
    EXPECT_TRUE(cWidget.isNull());
}

// While a long work runs, the GUI thread paints: the progress wheel turns.
TEST_F(LongWorkTest, WheelTurnsWhileALongWorkRuns) {
    Application app;
    auto& w = NewWindow([](TestWindow& w) { w.Add<ProgressWheel>("Wheel", {10, 10, 16, 16}); });
    w.Show();
    Settle();
    QWidget* wheel = w.Control<ProgressWheel>("Wheel").Widget();
    struct PaintCounter : QObject {
        std::atomic<int> paints{0};
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    wheel->installEventFilter(&counter);
    // The work ends once the wheel was painted three more times (or after a long while).
    LongWork::Run([&] {
        QElapsedTimer clock;
        clock.start();
        while (counter.paints < 3 && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_GE(counter.paints.load(), 3);
    wheel->removeEventFilter(&counter);
}

}  // namespace
