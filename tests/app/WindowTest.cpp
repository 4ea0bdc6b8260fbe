#include <gtest/gtest.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "Dialogs.h"
#include "MenuItem.h"
#include "MessageDialog.h"
#include "TestWindow.h"

// Activation, sheets and the size of fixed windows, with the toolkit's real dialogs and
// menus. The offscreen platform activates a window when it is shown or asked to, and
// activates nothing when one is hidden, as an X display without a window manager does.

namespace {

// Lets queued events (activation, deletion of closed windows) run.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool HasFocus(const Window& w) {
    return QGuiApplication::focusWindow() &&
           QGuiApplication::focusWindow() == w.Widget()->windowHandle();
}

// Closes the toolkit's next dialog or menu (of type T) once it is up, by `close`.
template <class T>
void CloseNext(std::function<void(T&)> close, int* closed = nullptr) {
    QTimer::singleShot(0, [close, closed] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                if (closed)
                    ++*closed;
                close(*t);
                return;
            }
    });
}

void PressOK(QMessageBox& box) {
    box.buttons().front()->click();
}

MessageDialog::Pressed ShowRealAlert(const std::string& message) {
    MessageDialog d;
    d.message = message;
    QtDialogHost host;
    return host.ShowMessageDialog(d);
}

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        Window::DiscardAll();
        Settle();
    }

    TestWindow& Shown(const std::string& name) {
        TestWindow& w = NewWindow();
        w.name = name;
        w.log = &log;
        w.Show();
        Settle();
        return w;
    }

    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// ---- activation

TEST_F(WindowTest, ShowingAWindowActivatesItAndDeactivatesTheOther) {
    TestWindow& a = Shown("A");
    TestWindow& b = Shown("B");
    EXPECT_EQ(log, (Log{"A Activate", "A Deactivate", "B Activate"}));
    EXPECT_TRUE(HasFocus(b));
    EXPECT_EQ(Window::Front(), &b);
    EXPECT_EQ(a.activations, 1);
}

// An alert changes nothing about which window is active, and the focus comes back.
TEST_F(WindowTest, AlertLeavesTheActiveWindowAlone) {
    TestWindow& a = Shown("A");
    log.clear();
    int boxes = 0;
    CloseNext<QMessageBox>(PressOK, &boxes);
    EXPECT_EQ(ShowRealAlert("Done."), MessageDialog::Pressed::Action);
    Settle();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(HasFocus(a));
    EXPECT_EQ(Window::Front(), &a);
}

// An alert shown while the window becomes active does not, by closing, activate it again.
TEST_F(WindowTest, AlertDuringActivationIsShownOnce) {
    int boxes = 0;
    TestWindow& a = NewWindow();
    a.onActivate = [&](TestWindow&) {
        CloseNext<QMessageBox>(PressOK, &boxes);
        ShowRealAlert("The 'FCP User Data Folder' didn't exist, and could not be created.");
    };
    a.Show();
    Settle();
    Settle();
    EXPECT_EQ(a.activations, 1);
    EXPECT_EQ(a.deactivations, 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(HasFocus(a));
}

TEST_F(WindowTest, FolderChooserAndPopUpMenuLeaveTheActiveWindowAlone) {
    TestWindow& a = Shown("A");
    log.clear();
    int closed = 0;
    CloseNext<QFileDialog>([](QFileDialog& d) { d.reject(); }, &closed);
    SelectFolderDialog chooser;
    chooser.title = "Change Library Folder Location";
    EXPECT_TRUE(chooser.ShowModal().IsNil());
    Settle();
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(HasFocus(a));

    MenuItem menu;
    menu.Append(std::make_shared<MenuItem>("LibraryRefresh", "Refresh List"));
    CloseNext<QMenu>([](QMenu& m) { m.close(); }, &closed);
    EXPECT_EQ(menu.PopUp(), nullptr);
    Settle();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(HasFocus(a));
}

// The folder chooser of a sheet opens over the sheet's window, centred on it (the sheet stands
// at the window's top edge, where a chooser centred on it would leave the screen).
TEST_F(WindowTest, FolderChooserOpensOverItsWindow) {
    TestWindow& main = NewWindow([](TestWindow& w) {
        w.SetWidth(518);
        w.SetHeight(542);
    });
    main.SetLeft(40);
    main.SetTop(60);
    main.Show();
    TestWindow& sheet = NewWindow([](TestWindow& w) {
        w.SetWidth(582);
        w.SetHeight(212);
    });
    sheet.SetFrame(Window::Frame::Sheet);
    sheet.ShowWithin(main);
    Settle();
    ASSERT_EQ(Window::Front(), &sheet);
    QRect chooser;
    CloseNext<QFileDialog>([&](QFileDialog& d) {
        chooser = d.frameGeometry();
        d.reject();
    });
    SelectFolderDialog dialog;
    dialog.title = "Change Library Folder Location";
    dialog.ShowModal();
    ASSERT_TRUE(chooser.isValid());
    const QRect window = main.Widget()->frameGeometry();
    // Centred on it, but for the frames' widths.
    EXPECT_LE(std::abs(chooser.center().x() - window.center().x()), 5) << chooser.x();
    EXPECT_LE(std::abs(chooser.center().y() - window.center().y()), 5) << chooser.y();
    EXPECT_LE(chooser.height(), window.height());
    EXPECT_TRUE(main.Widget()->screen()->availableGeometry().contains(chooser));
}

// When the active window closes, the next open window becomes active and hears of it.
TEST_F(WindowTest, ClosingTheActiveWindowActivatesTheNextOne) {
    TestWindow& a = Shown("A");
    TestWindow& b = Shown("B");
    log.clear();
    EXPECT_TRUE(b.Close());
    Settle();
    EXPECT_EQ(log, Log{"A Activate"});
    EXPECT_TRUE(HasFocus(a));
    EXPECT_EQ(Window::Front(), &a);

    // A window closed while another one is active changes nothing.
    TestWindow& c = NewWindow();
    c.Show();
    Settle();
    a.Widget()->activateWindow();
    Settle();
    log.clear();
    c.Close();
    Settle();
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(HasFocus(a));
}

// ---- sheets and modal windows

TestWindow& NewSheet(std::function<void(TestWindow&)> layout = {}) {
    auto* w = new TestWindow();
    w->layout = [layout](TestWindow& w) {
        w.SetFrame(Window::Frame::Sheet);
        if (layout)
            layout(w);
    };
    w->Create();
    return *w;
}

// The preferences sheet: 582 x 212, not resizable, with stored limits of 540 x 160 that never
// come into play, whichever is set first.
TEST_F(WindowTest, FixedWindowKeepsItsDesignedSize) {
    const auto size = [](TestWindow& w) {
        w.SetWidth(582);
        w.SetHeight(212);
    };
    const auto limits = [](TestWindow& w) {
        w.SetMinWidth(540);
        w.SetMinHeight(160);
        w.SetMaxWidth(540);
        w.SetMaxHeight(160);
    };
    const std::pair<const char*, std::function<void(TestWindow&)>> orders[] = {
        {"limits, then not resizable",
         [&](TestWindow& w) {
             size(w);
             limits(w);
             w.SetResizable(false);
         }},
        {"not resizable, then limits",
         [&](TestWindow& w) {
             w.SetResizable(false);
             size(w);
             limits(w);
         }},
    };
    TestWindow& parent = Shown("Main");
    for (const auto& [order, layout] : orders) {
        SCOPED_TRACE(order);
        TestWindow& sheet = NewSheet(layout);
        EXPECT_EQ(sheet.Width(), 582);
        EXPECT_EQ(sheet.Height(), 212);
        sheet.ShowWithin(parent);
        Settle();
        EXPECT_EQ(sheet.Width(), 582);
        EXPECT_EQ(sheet.Height(), 212);
        EXPECT_EQ(sheet.Widget()->size(), QSize(582, 212));
        sheet.Close();
        Settle();
    }
}

// A sheet that shows itself when it opens waits until it is attached to its window.
TEST_F(WindowTest, SheetNeverShowsAsAFreeWindow) {
    TestWindow& parent = Shown("Main");
    struct ShowWatch : QObject {
        int freeShows = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && !static_cast<QWidget*>(o)->parentWidget())
                ++freeShows;
            return false;
        }
    } watch;
    auto* sheet = new TestWindow();
    sheet->layout = [](TestWindow& w) { w.SetFrame(Window::Frame::Sheet); };
    sheet->Widget()->installEventFilter(&watch);
    sheet->open = [](TestWindow& w) { w.Show(); };
    sheet->Create();
    Settle();
    EXPECT_FALSE(sheet->Widget()->isVisible());
    EXPECT_FALSE(sheet->Visible());
    sheet->ShowWithin(parent);
    Settle();
    EXPECT_TRUE(sheet->Visible());
    EXPECT_EQ(sheet->Widget()->parentWidget(), parent.Widget());
    EXPECT_EQ(watch.freeShows, 0);
    sheet->Widget()->removeEventFilter(&watch);
}

// Showing a window (a list rebuild ends so) keeps its open sheet, or an open modal window,
// in front and focused.
TEST_F(WindowTest, ShowKeepsAnOpenSheetOrModalWindowOnTop) {
    TestWindow& main = Shown("Main");
    TestWindow& sheet = NewSheet();
    sheet.name = "Sheet";
    sheet.log = &log;
    sheet.ShowWithin(main);
    Settle();
    ASSERT_TRUE(HasFocus(sheet));
    main.Show();
    Settle();
    EXPECT_TRUE(HasFocus(sheet));
    EXPECT_EQ(Window::Front(), &sheet);
    sheet.Close();
    Settle();
    EXPECT_TRUE(HasFocus(main));

    TestWindow& dialog = NewWindow();
    dialog.SetFrame(Window::Frame::MovableModal);
    dialog.Show();
    Settle();
    ASSERT_TRUE(HasFocus(dialog));
    main.Show();
    Settle();
    EXPECT_TRUE(HasFocus(dialog));

    // A modal window shown over another one goes in front of it.
    TestWindow& second = NewWindow();
    second.SetFrame(Window::Frame::MovableModal);
    second.Show();
    Settle();
    EXPECT_TRUE(HasFocus(second));
    main.Show();
    Settle();
    EXPECT_TRUE(HasFocus(second));
}

// A window closed (and deleted) while its sheet is open takes the sheet with it.
TEST_F(WindowTest, ClosingAWindowClosesItsSheet) {
    TestWindow& main = Shown("Main");
    TestWindow& sheet = NewSheet();
    sheet.ShowWithin(main);
    Settle();
    sheet.refuseClose = true;
    EXPECT_FALSE(main.Close());
    EXPECT_FALSE(main.IsClosed());
    sheet.refuseClose = false;
    EXPECT_TRUE(main.Close());
    EXPECT_TRUE(sheet.IsClosed());
    EXPECT_EQ(sheet.closeEvents, 1);
    EXPECT_EQ(main.closeEvents, 1);
    Settle();  // both are deleted here
    EXPECT_TRUE(Window::OpenWindows().empty());
}

}  // namespace
