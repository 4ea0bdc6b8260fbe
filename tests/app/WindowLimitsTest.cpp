// A window keeps its size limits whatever size the window system gives it (without a window
// manager any client may resize any window).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include "TestWindow.h"

namespace {

class WindowLimitsTest : public ::testing::Test {
protected:
    void TearDown() override { Window::DiscardAll(); }
};

TEST_F(WindowLimitsTest, ASizeFromOutsideTheLimitsComesBackWithinThem) {
    auto& w = NewWindow();
    w.SetMinWidth(518);
    w.SetMaxWidth(518);
    w.SetMinHeight(362);
    w.SetMaxHeight(1000);
    w.SetHeight(542);
    w.Show();
    const int bar = w.Widget()->height() - w.Height();
    const struct {
        int width, height;  // given by the window system
        int keptWidth, keptHeight;
    } cases[] = {{700, 300, 518, 362}, {300, 1400, 518, 1000}, {518, 700, 518, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // As the window system gives it: the platform window itself resized.
        w.Widget()->windowHandle()->resize(c.width, c.height + bar);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000 &&
               w.Widget()->size() != QSize(c.keptWidth, c.keptHeight + bar))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(w.Widget()->size(), QSize(c.keptWidth, c.keptHeight + bar));
        EXPECT_EQ(w.Width(), c.keptWidth);
        EXPECT_EQ(w.Height(), c.keptHeight);
    }
    // The welcome layout's fixed height.
    w.SetMinHeight(542);
    w.SetMaxHeight(542);
    w.Widget()->windowHandle()->resize(700, 300 + bar);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000 && w.Widget()->size() != QSize(518, 542 + bar))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.Width(), 518);
    EXPECT_EQ(w.Height(), 542);
}

}  // namespace
