// A small program of the window layer's own for a real X display, with or without a window
// manager (scripts/window-check.sh runs it both ways). It goes through activation with the
// toolkit's real alert, folder chooser and pop-up menu, a second window, a window whose
// activation shows an alert, a sheet under a window that is shown again, another application
// taking the focus and a window closed with its sheet open; besides, a double click on a button,
// the folder chooser of a sheet and Command-Q from a sheet. It prints every activation event
// and every check, and exits with the number of failed checks.
//
//   window_probe [SCREENSHOT-FOLDER]   the run
//   window_probe --other               another application: a window that takes the focus
//                                      for a moment, then quits

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "Application.h"
#include "BevelButton.h"
#include "Controls.h"
#include "Dialogs.h"
#include "MenuItem.h"
#include "MessageDialog.h"
#include "Window.h"

namespace {

using Log = std::vector<std::string>;
Log events;
int failures = 0;

std::string Join(const Log& log) {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : ", ") + e;
    return "{" + s + "}";
}

void Check(const std::string& what, bool ok, const std::string& detail = {}) {
    std::printf("CHECK %s: %s%s\n", what.c_str(), ok ? "ok" : "FAILED",
                detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

class ProbeWindow : public Window {
public:
    ProbeWindow(std::string name, QColor fill, int width, int height)
        : name_(std::move(name)), fill_(fill), width_(width), height_(height) {}

    std::function<void()> onActivate;

    void Event_Activate() override {
        Record("Activate");
        if (onActivate)
            onActivate();
    }
    void Event_Deactivate() override { Record("Deactivate"); }

protected:
    void Layout() override {
        SetTitle("Probe " + name_);
        SetWidth(width_);
        SetHeight(height_);
    }
    void CreateControls() override {
        auto& r = Add<Rectangle>("Fill", {0, 0, width_, height_});
        r.SetFillColor(Color::RGB(fill_.red(), fill_.green(), fill_.blue()));
    }

private:
    void Record(const char* event) {
        events.push_back(name_ + " " + event);
        std::printf("EVENT %s %s\n", name_.c_str(), event);
        std::fflush(stdout);
    }

    std::string name_;
    QColor fill_;
    int width_, height_;
};

template <class W>
W& Open(W* w) {
    w->Create();
    return *w;
}

bool HasFocus(const Window& w) {
    return QGuiApplication::focusWindow() == w.Widget()->windowHandle();
}

std::string FocusName() {
    QWindow* f = QGuiApplication::focusWindow();
    return f ? f->title().toStdString() : "no window";
}

// Expects exactly these events since the last step, and the focus on `focus`.
void Expect(const std::string& step, const Log& expected, const Window* focus) {
    Check(step + ": events", events == expected, "got " + Join(events));
    if (focus)
        Check(step + ": focus", HasFocus(*focus), "focus on " + FocusName());
    events.clear();
}

// Closes the toolkit's dialog or menu of type T once it has been up for a moment.
template <class T>
void CloseSoon(std::function<void(T&)> close) {
    QTimer::singleShot(700, [close] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return close(*t);
    });
}

void Alert(const std::string& message) {
    CloseSoon<QMessageBox>([](QMessageBox& b) { b.buttons().front()->click(); });
    MessageDialog d;
    d.message = message;
    d.ShowModal();
}

QString shotFolder;

void Screenshot(const char* name) {
    if (shotFolder.isEmpty())
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(shotFolder + "/" + name);
}

// The colour on the screen at the centre of the window's content.
QColor ColourAtCentre(const Window& w) {
    const QPoint c = w.Content()->mapToGlobal(QPoint(w.Width() / 2, w.Height() / 2));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, c.x(), c.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

int Other(int argc, char** argv) {
    QApplication toolkit(argc, argv);
    QWidget w;
    w.setWindowTitle("Probe Other");
    w.resize(300, 200);
    w.move(600, 500);
    w.show();
    w.activateWindow();
    QTimer::singleShot(1500, &toolkit, &QApplication::quit);
    return toolkit.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--other")
        return Other(argc, argv);
    GuiApplication toolkit(argc, argv);
    if (argc > 1)
        shotFolder = QString::fromLocal8Bit(argv[1]);
    Application app;
    QtDialogHost dialogs;
    SetDialogHost(&dialogs);
    // The application's menu bar, with its Quit command.
    MenuBar menuBar;
    menuBar.Append(std::make_shared<MenuItem>("FileMenu", "&File"));
    auto quit = std::make_shared<QuitMenuItem>();
    quit->SetName("FileQuit");
    quit->SetText("&Quit");
    quit->SetKeyboardShortcut("Cmd+Q");
    menuBar.Child("FileMenu")->Append(quit);
    app.SetMenuBar(&menuBar);

    auto& main = Open(new ProbeWindow("Main", QColor(40, 80, 200), 518, 542));
    main.SetLeft(40);
    main.SetTop(60);
    int buttonPushes = 0;
    auto& button = main.Add<BevelButton>("Button", {20, 20, 95, 22});
    button.SetCaption("Backups");
    button.Action = [&] { ++buttonPushes; };
    ProbeWindow* sheet = nullptr;
    ProbeWindow* last = nullptr;
    int alertsInActivation = 0;

    const int settle = 1200;  // longer than the toolkit waits before it reports lost focus
    qint64 otherId = 0;       // the other application's process
    // Each step: the time to wait before it, what it checks and does.
    std::vector<std::pair<int, std::function<void()>>> steps = {
        {settle, [&] { main.Show(); }},
        {settle, [&] { Expect("first show", {"Main Activate"}, &main); }},
        {settle,
         [&] {
             // Two presses within the double-click time, as the user makes them.
             const QPoint at = button.Widget()->mapToGlobal(QPoint(40, 11));
             QProcess::execute(
                 "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                             "--repeat", "2", "--delay", "80", "1"});
         }},
        {settle,
         [&] {
             Check("a double click on a button is one click", buttonPushes == 1,
                   std::to_string(buttonPushes) + " clicks");
             events.clear();
             Alert("An alert");
         }},
        {settle,
         [&] {
             Expect("after an alert", {}, &main);
             CloseSoon<QFileDialog>([](QFileDialog& d) { d.reject(); });
             SelectFolderDialog chooser;
             chooser.title = "Change Library Folder Location";
             chooser.ShowModal();
         }},
        {settle,
         [&] {
             Expect("after the folder chooser", {}, &main);
             CloseSoon<QMenu>([](QMenu& m) { m.close(); });
             MenuItem menu;
             menu.Append(std::make_shared<MenuItem>("LibraryRefresh", "Refresh List"));
             menu.PopUp();
         }},
        {settle,
         [&] {
             Expect("after a pop-up menu", {}, &main);
             auto& second = Open(new ProbeWindow("Second", QColor(40, 160, 40), 300, 200));
             second.SetLeft(300);
             second.SetTop(300);
             second.Show();
         }},
        {settle,
         [&] {
             Window* second = Window::OpenWindows().front();
             Expect("a second window", {"Main Deactivate", "Second Activate"}, second);
             second->Close();
         }},
        {settle,
         [&] {
             Expect("the second window closed", {"Main Activate"}, &main);
             auto& alerting = Open(new ProbeWindow("Alerting", QColor(200, 160, 40), 300, 200));
             alerting.onActivate = [&] {
                 ++alertsInActivation;
                 Alert("The 'FCP User Data Folder' didn't exist, and could not be created.");
             };
             alerting.SetLeft(300);
             alerting.SetTop(300);
             alerting.Show();
         }},
        {3 * settle,  // time enough for an alert that would come back again and again
         [&] {
             Window* alerting = Window::OpenWindows().front();
             Check("an alert during activation is shown once", alertsInActivation == 1,
                   std::to_string(alertsInActivation) + " shown");
             Expect("a window whose activation shows an alert",
                    {"Main Deactivate", "Alerting Activate"}, alerting);
             alerting->Close();
         }},
        {settle,
         [&] {
             Expect("that window closed", {"Main Activate"}, &main);
             sheet = new ProbeWindow("Sheet", QColor(220, 30, 30), 582, 212);
             sheet->SetFrame(Window::Frame::Sheet);
             sheet->Create();
             sheet->SetMinWidth(540);
             sheet->SetMinHeight(160);
             sheet->SetMaxWidth(540);
             sheet->SetMaxHeight(160);
             sheet->SetResizable(false);
             sheet->Show();  // waits for ShowWithin
             Check("a sheet does not show before it is attached", !sheet->Widget()->isVisible());
             sheet->ShowWithin(main);
         }},
        {settle,
         [&] {
             Expect("a sheet", {"Main Deactivate", "Sheet Activate"}, sheet);
             Check("the sheet keeps its designed size",
                   sheet->Width() == 582 && sheet->Height() == 212,
                   std::to_string(sheet->Width()) + " x " + std::to_string(sheet->Height()));
             main.Show();
         }},
        {settle,
         [&] {
             Expect("the window shown again under its sheet", {}, sheet);
             Screenshot("sheet-after-show.png");
             const QColor c = ColourAtCentre(*sheet);
             Check("the sheet stays in front", c == QColor(220, 30, 30),
                   "colour " + c.name().toStdString());
             QRect chooser;
             CloseSoon<QFileDialog>([&chooser](QFileDialog& d) {
                 chooser = d.frameGeometry();
                 d.reject();
             });
             SelectFolderDialog dialog;
             dialog.title = "Change Library Folder Location";
             dialog.ShowModal();
             const QPoint gap = chooser.center() - main.Widget()->frameGeometry().center();
             Check("the folder chooser of a sheet opens over the sheet's window",
                   chooser.isValid() && std::abs(gap.x()) <= 20 && std::abs(gap.y()) <= 20,
                   "at " + std::to_string(chooser.x()) + ", " + std::to_string(chooser.y()));
         }},
        {settle,
         [&] {
             Expect("after the sheet's folder chooser", {}, sheet);
             sheet->Close();
         }},
        {settle,
         [&] {
             Expect("the sheet closed", {"Main Activate"}, &main);
             QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--other"}, {},
                                     &otherId);
         }},
        {3 * settle,
         [&] {
             // However long the other application takes to start on a loaded machine, it has
             // come and gone before the check.
             QElapsedTimer clock;
             clock.start();
             while (otherId > 0 && ::kill(pid_t(otherId), 0) == 0 && clock.elapsed() < 60000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             clock.restart();
             while (clock.elapsed() < settle)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             // The other application took the focus, then quit. A window manager gives the
             // focus back; without one, the user's tool would (here xdotool, or the window
             // asks for it itself).
             if (!HasFocus(main) && (events.empty() || events.back() != "Main Activate") &&
                 QProcess::execute("xdotool", {"windowfocus", "--sync",
                                               QString::number(main.Widget()->winId())}) != 0)
                 main.Widget()->activateWindow();
         }},
        {settle,
         [&] {
             Expect("another application came and went", {"Main Deactivate", "Main Activate"},
                    &main);
             sheet = new ProbeWindow("Sheet", QColor(220, 30, 30), 582, 212);
             sheet->SetFrame(Window::Frame::Sheet);
             sheet->Create();
             sheet->ShowWithin(main);
         }},
        {settle,
         [&] {
             events.clear();
             main.Close();  // with its sheet open
             Check("closing a window closes its sheet", sheet->IsClosed());
         }},
        {settle,
         [&] {
             Check("no window is left", Window::OpenWindows().empty());
             // A window with the menu bar, and a sheet on it in front.
             last = &Open(new ProbeWindow("Last", QColor(40, 80, 200), 518, 542));
             last->SetMenuBar(&menuBar);
             last->SetLeft(40);
             last->SetTop(60);
             last->Show();
         }},
        {settle,
         [&] {
             sheet = new ProbeWindow("Sheet", QColor(220, 30, 30), 582, 212);
             sheet->SetFrame(Window::Frame::Sheet);
             sheet->Create();
             sheet->ShowWithin(*last);
         }},
        {settle,
         [&] {
             Check("the sheet has the focus", HasFocus(*sheet), "focus on " + FocusName());
             QProcess::execute("xdotool", {"key", "ctrl+q"});
         }},
        // Command-Q ended the run, unless it did nothing.
        {settle, [&] { QCoreApplication::exit(0); }},
    };

    std::function<void(size_t)> run = [&](size_t i) {
        if (i >= steps.size())
            return;
        QTimer::singleShot(steps[i].first, [&, i] {
            steps[i].second();
            run(i + 1);
        });
    };
    QTimer::singleShot(0, [&] { run(0); });
    QTimer::singleShot(60000, [] {
        Check("the run ends in time", false);
        QCoreApplication::exit(0);
    });
    toolkit.exec();
    Check("Command-Q quits from a sheet", app.QuitRequested() && Window::OpenWindows().empty());
    SetDialogHost(nullptr);
    std::printf("%d failed\n", failures);
    return failures;
}
