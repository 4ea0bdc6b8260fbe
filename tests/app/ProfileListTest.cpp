#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include "Child.h"
#include "Globals.h"
#include "Images.h"
#include "MainWindowFixture.h"
#include "Prefs.h"

namespace fs = std::filesystem;

namespace {

using mainwindowtest::MainWindowFixture;

// Counts how often a folder is opened (listed) from now on. Its closings are watched too: the
// kernel merges an event into an unread one just like it, so only the alternation of openings
// and closings keeps each opening apart.
class FolderOpenings {
public:
    explicit FolderOpenings(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~FolderOpenings() { ::close(fd_); }
    FolderOpenings(const FolderOpenings&) = delete;
    FolderOpenings& operator=(const FolderOpenings&) = delete;

    int Count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
                    ++count_;  // the folder itself, not an entry in it
                p += sizeof(inotify_event) + event->len;
            }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

class ProfileListTest : public MainWindowFixture {
protected:
    // A press of the mouse's secondary button on a row, as the user gives it.
    void ContextualClick(int row) {
        auto* tree = static_cast<QTreeWidget*>(List().Widget());
        const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &release);
    }
};

// Only visible folders are profiles; a link is one only when it is the user's own and leads
// to a folder of the user's (another account's link: tests/shared_library), not when its
// target is gone. Sorting ignores case; names that differ only in case keep one fixed order.
TEST_F(ProfileListTest, ListsVisibleFoldersSortedIgnoringCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "alpha", ".hidden"}) MakeProfile(name);
    WriteFile(profiles / "notes.txt");
    fs::create_directories(root / "elsewhere/Target");
    fs::create_directory_symlink(root / "elsewhere/Target", profiles / "Linked");
    fs::create_directory_symlink(root / "unmounted/Share", profiles / "Dangling");

    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma", "Linked"}));
    EXPECT_EQ(List().ColumnCount(), 1);
    EXPECT_TRUE(List().HasHeading());
    EXPECT_EQ(List().Heading(0), "Profiles");
    EXPECT_EQ(List().SelCount(), 0);
    EXPECT_TRUE(Messages().empty());
}

// Names are bytes: folders whose names differ only in bytes that are not UTF-8 are different
// profiles, shown apart, and each row's commands act on its own folder. A name that is valid
// UTF-8 shows as it is; in one that is not, the bytes outside UTF-8 show as \xNN and a
// backslash as two.
TEST_F(ProfileListTest, NamesThatAreNotUtf8StayApart) {
    const std::string e9 = "caf\xE9";       // Latin-1 "café"
    const std::string e8 = "caf\xE8";       // Latin-1 "cafè"
    const std::string utf8 = "Edit\\Mix";   // valid UTF-8 with a backslash
    const std::string marked = "a\\b\xE9";  // not UTF-8, with a backslash
    for (const std::string& name : {e9, e8, utf8, marked})
        WriteFile(profiles / name / Globals::kPlistFCPName, name + " plist");
    Prefs::mLastFolderCopied = e9;
    Window();

    EXPECT_EQ(Rows(), (std::vector<std::string>{marked, e8, e9, utf8}));
    auto* tree = static_cast<QTreeWidget*>(List().Widget());
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("a\\\\b\\xE9"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("caf\\xE8"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("caf\\xE9"));
    EXPECT_EQ(tree->topLevelItem(3)->text(0), QStringLiteral("Edit\\Mix"));
    EXPECT_EQ(List().RowPicture(0), iconuser());
    EXPECT_EQ(List().RowPicture(1), iconuser());
    EXPECT_EQ(List().RowPicture(2), iconuserlast());
    EXPECT_EQ(List().RowPicture(3), iconuser());

    for (int row = 0; row < 4; ++row) {
        List().SetListIndex(row);
        const std::string name = List().Text();
        EXPECT_EQ(name, Rows()[size_t(row)]);
        Window().RecallProfile(name);
        EXPECT_EQ(ReadFile(preferences / Globals::kPlistFCPName), name + " plist");
        fs::remove(preferences / Globals::kPlistFCPName);  // trashed again: nothing set aside
    }
    EXPECT_TRUE(Messages().empty());
}

// A name too long for the list shows its end: a name and its copy look different.
TEST_F(ProfileListTest, LongNamesShowTheirEnds) {
    const std::string name =
        "Documentary on the northern coast, second edit with the colourist's layouts";
    for (const std::string& profile : {name, name + " B", name + " Copy"}) MakeProfile(profile);
    Window().Show();
    auto* tree = static_cast<QTreeWidget*>(List().Widget());
    ASSERT_EQ(Rows()[2], name + " Copy");
    ASSERT_GT(tree->fontMetrics().horizontalAdvance(QString::fromStdString(name)),
              tree->viewport()->width());
    tree->setCurrentIndex(QModelIndex());
    const QImage shot = tree->viewport()->grab().toImage();
    // Rows 0 and 2 share a stripe and a picture: only their texts can tell them apart.
    const QRect first = tree->visualItemRect(tree->topLevelItem(0));
    const QRect copy = tree->visualItemRect(tree->topLevelItem(2));
    EXPECT_NE(shot.copy(first), shot.copy(copy));
}

// Down after a rebuild selects the first profile, not the second.
TEST_F(ProfileListTest, DownAfterARebuildSelectsTheFirstProfile) {
    for (const char* name : {"Alpha", "Beta", "Gamma"}) MakeProfile(name);
    Window().Show();
    auto* tree = static_cast<QTreeWidget*>(List().Widget());
    const auto down = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    };
    for (const bool sameRows : {true, false}) {
        Select("Beta");
        if (!sameRows)
            MakeProfile("Delta");
        Window().PopulateData();
        ASSERT_EQ(List().SelCount(), 0);
        // The focus comes back to the list, as it does after a command.
        QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(tree, &focus);
        down();
        EXPECT_EQ(List().Text(), "Alpha") << sameRows;
    }
}

// At start the list is built once and Final Cut Pro's user data folder is listed once, for the
// window's opening and its first activation together; what they set is what separate listings
// set.
TEST_F(ProfileListTest, StartBuildsTheListOnceAndListsTheUserDataFolderOnce) {
    struct Case {
        const char* what;
        std::vector<fs::path> items;  // in the user data folder, or the Preferences folder
        bool trashed;
        bool worthStoring;
    };
    const std::vector<Case> cases{
        {"desired item", {"Final Cut Pro User Data/Window Layouts"}, false, true},
        {"cache file only", {"Final Cut Pro User Data/Render.fcpch"}, false, false},
        {"plist only", {Globals::kPlistFCPName}, false, true},
        {"nothing", {}, true, false},
    };
    MakeProfile("Alpha");
    MakeProfile("Beta");
    for (const Case& c : cases) {
        fs::remove_all(userData);
        fs::remove(preferences / Globals::kPlistFCPName);
        fs::create_directories(userData);
        for (const fs::path& item : c.items) WriteFile(preferences / item);
        Window::DiscardAll();
        FolderOpenings listings(userData);

        Window();
        const QTreeWidgetItem* row = static_cast<QTreeWidget*>(List().Widget())->topLevelItem(0);
        Window().Event_Activate();

        EXPECT_EQ(listings.Count(), 1) << c.what;
        EXPECT_EQ(static_cast<QTreeWidget*>(List().Widget())->topLevelItem(0), row) << c.what;
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(Globals::mAreActivePrefsTrashed, c.trashed) << c.what;
        EXPECT_EQ(Globals::mAnythingInFCPWorthStoring, c.worthStoring) << c.what;
        // (A program named Final Cut Pro running on the machine disables both.)
        const bool running = Globals::mIsHostAppRunning;
        EXPECT_EQ(Enabled("ButtonStore"), c.worthStoring && !running) << c.what;
        EXPECT_EQ(Enabled("ButtonTrash"), !c.trashed && !running) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
    }
}

// What the opening found is not taken again once a refresh came in between (a command ends
// with one): the activation looks again.
TEST_F(ProfileListTest, RefreshBeforeTheFirstActivationMakesItLookAgain) {
    MakeProfile("Alpha");
    WriteFile(userData / "Window Layouts");
    Window();
    ASSERT_FALSE(Globals::mAreActivePrefsTrashed);
    fs::remove(userData / "Window Layouts");
    Window().PopulateData();
    Window().Event_Activate();
    EXPECT_TRUE(Globals::mAreActivePrefsTrashed);
    EXPECT_FALSE(Enabled("ButtonTrash"));
}

// What changed between the opening and the first activation counts: the first activation
// looks again where the folder changed since the opening listed it.
TEST_F(ProfileListTest, WhatChangedBeforeTheFirstActivationCounts) {
    MakeProfile("Alpha");
    WriteFile(userData / "Render.fcpch");  // a cache file alone: nothing worth saving
    Window();
    ASSERT_FALSE(Globals::mAnythingInFCPWorthStoring);
    ASSERT_FALSE(Enabled("ButtonStore"));
    WriteFile(userData / "Window Layouts");  // a desired item
    MakeProfile("Beta");
    Window().Event_Activate();
    EXPECT_TRUE(Globals::mAnythingInFCPWorthStoring);
    // (A program named Final Cut Pro running on the machine disables it.)
    EXPECT_EQ(Enabled("ButtonStore"), !Globals::mIsHostAppRunning);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(Messages().empty());
}

// At start, the window's opening and its first activation together read the Profiles folder
// once (counted as the kernel's reads of the folder, getdents64); a later activation reads it
// again.
TEST_F(ProfileListTest, StartReadsTheProfilesFolderOnce) {
    for (int i = 0; i < 300; ++i) MakeProfile("Profile " + std::to_string(i));
    if (testsupport::InTracedRun()) {
        ::getppid();  // marks the start in the trace
        Window();
        Window().Event_Activate();
        ::getppid();  // and the later activation
        Window().Event_Activate();
        ::getppid();
        return;
    }
    std::string skip;
    const auto lines = testsupport::TraceThisTest("getdents64,getppid", skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // A listing is a run of reads that ends with one that finds nothing more (= 0).
    std::vector<int> listings(1, 0);
    for (const std::string& line : lines) {
        if (line.find("getppid(") != std::string::npos)
            listings.push_back(0);
        else if (line.find("/Profiles>") != std::string::npos && line.size() >= 4 &&
                 line.compare(line.size() - 4, 4, " = 0") == 0)
            ++listings.back();
    }
    ASSERT_EQ(listings.size(), 4u);
    EXPECT_EQ(listings[1], 1) << "at start";
    EXPECT_EQ(listings[2], 1) << "at a later activation";
}

TEST_F(ProfileListTest, LastUsedProfileCarriesItsOwnPicture) {
    for (const char* name : {"Alpha", "Beta"}) MakeProfile(name);
    Prefs::mLastFolderCopied = "alpha";
    Window();
    EXPECT_EQ(List().RowPicture(0), iconuserlast());
    EXPECT_EQ(List().RowPicture(1), iconuser());

    Prefs::mLastFolderCopied.clear();
    Window().PopulateData();
    EXPECT_EQ(List().RowPicture(0), iconuser());
    EXPECT_EQ(List().RowPicture(1), iconuser());
}

TEST_F(ProfileListTest, EmptyListShowsTheWelcomeLayout) {
    auto& welcome = Get<Canvas>("WelcomeOrientationGfx");
    EXPECT_TRUE(welcome.IsShown());
    EXPECT_EQ(welcome.Left(), 0);
    EXPECT_EQ(welcome.Top(), 0);
    EXPECT_FALSE(Get<StaticText>("MoreControlsText").Visible());
    EXPECT_EQ(Window().Height(), 542);
    EXPECT_EQ(Window().MinHeight(), 542);
    EXPECT_EQ(Window().MaxHeight(), 542);
    Window().SetHeight(400);
    EXPECT_EQ(Window().Height(), 542);

    // The first profile leaves it; the user's height then survives rebuilds with rows.
    MakeProfile("First");
    Window().PopulateData();
    EXPECT_FALSE(welcome.Visible());
    EXPECT_EQ(Window().MinHeight(), 362);
    EXPECT_EQ(Window().MaxHeight(), 1000);
    EXPECT_EQ(Window().Height(), 542);
    Window().SetHeight(400);
    Window().PopulateData();
    EXPECT_EQ(Window().Height(), 400);

    // Deleting the last profile brings it back at 542.
    fs::remove_all(profiles / "First");
    Window().PopulateData();
    EXPECT_TRUE(welcome.IsShown());
    EXPECT_EQ(Window().Height(), 542);
}

TEST_F(ProfileListTest, HeadingClickNeverSorts) {
    for (const char* name : {"b", "A", "c"}) MakeProfile(name);
    Window();
    List().SetHeadingIndex(-1);
    List().ClickHeading(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(List().HeadingIndex(), -1);
}

TEST_F(ProfileListTest, EvenRowsAreStriped) {
    Window();
    for (int row = 0; row < 4; ++row) {
        QImage cell(50, 20, QImage::Format_RGB32);
        cell.fill(Qt::white);
        {
            QPainter p(&cell);
            Graphics g(p, cell.width(), cell.height());
            EXPECT_FALSE(Window().ProfilesListbox_CellBackgroundPaint(g, row, 0));
            EXPECT_EQ(g.ForeColor(), Color::RGB(0, 0, 0));
        }
        const QColor expected = row % 2 == 0 ? QColor(237, 243, 255) : QColor(Qt::white);
        EXPECT_EQ(cell.pixelColor(25, 10), expected) << row;
        EXPECT_EQ(cell.pixelColor(0, 0), expected) << row;
    }
}

// A rebuild starts from an empty list: the selection is gone even when the same profiles are
// listed again.
TEST_F(ProfileListTest, RebuildClearsTheSelection) {
    MakeProfile("Alpha");
    Select("Alpha");
    ASSERT_EQ(List().SelCount(), 1);
    Window().PopulateData();
    EXPECT_EQ(List().SelCount(), 0);
}

TEST_F(ProfileListTest, SaveButtonFollowsWhatIsWorthStoring) {
    MakeProfile("Alpha");
    Window();
    EXPECT_FALSE(Enabled("ButtonStore"));
    WriteFile(userData / "Window Layouts");
    Window().PopulateData();
    EXPECT_TRUE(Enabled("ButtonStore"));
    // Cache files alone are not worth storing.
    fs::remove(userData / "Window Layouts");
    WriteFile(userData / "x.fcpch");
    Window().PopulateData();
    EXPECT_FALSE(Enabled("ButtonStore"));
}

TEST_F(ProfileListTest, UserDataFolderIsCreatedForTheList) {
    MakeProfile("Alpha");
    ASSERT_FALSE(fs::exists(userData));
    Window();
    EXPECT_TRUE(fs::is_directory(userData));
    // The user's own folder, made as any folder the user makes.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModeOf(userData), int(0777 & ~mask));
}

// Neither the user data folder nor the Profiles folder can be made: each refresh reports it and
// what the list showed stays.
TEST_F(ProfileListTest, MissingFoldersAreReported) {
    MakeProfile("Alpha");
    Window();
    ASSERT_EQ(Rows(), std::vector<std::string>{"Alpha"});

    fs::remove_all(userData);
    if (!MakeReadOnly(preferences))
        GTEST_SKIP() << "cannot make a folder read-only here";
    dialogs.Clear();
    Window().PopulateData();
    ASSERT_EQ(Messages(),
              std::vector<std::string>{
                  "The 'FCP User Data Folder' didn't exist, and could not be created."});
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation,
              "If this occurs again, and you think it shouldn't, please report this to Harrowby "
              "Support (along with the precise circumstances) as:  MainWindow.PopulateData "
              "Error.");
    EXPECT_EQ(Rows(), std::vector<std::string>{"Alpha"});
}

TEST_F(ProfileListTest, MissingProfilesFolderIsReported) {
    MakeProfile("Alpha");
    Window();
    fs::remove_all(profiles);
    if (!MakeReadOnly(library))
        GTEST_SKIP() << "cannot make a folder read-only here";
    dialogs.Clear();
    Window().PopulateData();
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Error: the Profiles list could not be populated."});
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation,
              "The Profiles folder could not be found. If this occurs again, and you think it "
              "shouldn't, please report this to Harrowby Support (along with the precise "
              "circumstances) as:  ListProfiles Error.");
    EXPECT_EQ(Rows(), std::vector<std::string>{"Alpha"});
}

// ---- selection, contextual menu, manage buttons

TEST_F(ProfileListTest, ManageButtonsFollowTheSelection) {
    MakeProfile("Alpha");
    Window();
    const char* const manage[] = {"ButtonRename", "ButtonDuplicate", "ButtonDelete",
                                  "ButtonOptions"};
    for (const char* name : manage) EXPECT_FALSE(Enabled(name)) << name;
    Select("Alpha");
    for (const char* name : manage) EXPECT_TRUE(Enabled(name)) << name;
    Select("");
    for (const char* name : manage) EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(ProfileListTest, ContextualClickSelectsTheRowAndPopsUpTheLibraryCommands) {
    for (const char* name : {"Alpha", "Beta"}) MakeProfile(name);
    Window().Show();
    std::vector<std::string> shown;
    bool buttonsEnabledFirst = false;
    MenuItem::SetPopUpResponderForTesting([&](MenuItem& menu) -> MenuItem* {
        for (int i = 0; i < menu.Count(); ++i) shown.push_back(menu.Item(i)->Text());
        buttonsEnabledFirst = Enabled("ButtonRename");
        return nullptr;
    });

    ContextualClick(1);
    EXPECT_EQ(List().Text(), "Beta");
    EXPECT_TRUE(buttonsEnabledFirst);
    EXPECT_EQ(shown, (std::vector<std::string>{"Rename Profile", "Duplicate Profile", "-",
                                               "Delete Profile", "-", "Refresh List"}));
    // The entries are the menu bar's own items.
    for (const char* name : {"LibraryRename", "LibraryDuplicate", "LibraryDelete"})
        EXPECT_NE(Window().cMenuOptions->Child(name), nullptr) << name;
    EXPECT_EQ(Window().cMenuOptions->Item(5), Window().MenuBarItem("LibraryRefresh"));

    // A contextual click on the row already selected changes nothing and shows no menu.
    shown.clear();
    ContextualClick(1);
    EXPECT_TRUE(shown.empty());

    // A plain selection shows no menu.
    Select("Alpha");
    EXPECT_TRUE(shown.empty());
}

// A command chosen in the contextual menu that selects the row again (the delete question
// does) raises a plain selection change: the menu never pops up a second time.
TEST_F(ProfileListTest, ContextualMenuShowsOncePerClick) {
    for (const char* name : {"Alpha", "Beta"}) MakeProfile(name);
    Window().Show();
    int popUps = 0;
    MenuItem::SetPopUpResponderForTesting([&](MenuItem& menu) -> MenuItem* {
        ++popUps;
        return popUps == 1 ? menu.Item(3) : nullptr;  // "Delete Profile"
    });
    dialogs.QueueAnswer(MessageDialog::Pressed::Cancel);
    ContextualClick(0);
    EXPECT_EQ(popUps, 1);
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Are you sure you want to Delete the Selected Profile?"});
    EXPECT_EQ(List().Text(), "Alpha");
}

// ---- the MORE indicator

TEST_F(ProfileListTest, MoreIndicatorFollowsTheHeight) {
    MakeProfile("Alpha");
    auto& more = Get<StaticText>("MoreControlsText");
    auto& arrows = Get<Canvas>("MoreControlsArrows");
    Window().Show();
    Window().SetHeight(515);
    EXPECT_TRUE(more.IsShown());
    EXPECT_TRUE(arrows.IsShown());
    Window().SetHeight(516);
    EXPECT_FALSE(more.Visible());
    EXPECT_FALSE(arrows.Visible());
}

TEST_F(ProfileListTest, MoreClickGivesTheFullHeightAndStoresThePlacement) {
    MakeProfile("Alpha");
    Window().Show();
    Window().SetHeight(400);
    ASSERT_TRUE(Get<StaticText>("MoreControlsText").Visible());
    EXPECT_FALSE(Window().MoreControlsText_MouseDown(5, 5));
    EXPECT_EQ(Window().Height(), 542);
    EXPECT_FALSE(Get<StaticText>("MoreControlsText").Visible());
    EXPECT_FALSE(Get<Canvas>("MoreControlsArrows").Visible());
    EXPECT_EQ(Prefs::mWindowHeight, 542);
    EXPECT_EQ(Prefs::mWindowWidth, 518);
    EXPECT_EQ(Prefs::mWindowTop, Window().Top());
    EXPECT_EQ(Prefs::mWindowLeft, Window().Left());

    Window().MoreControlsText_MouseEnter();
    EXPECT_TRUE(Get<StaticText>("MoreControlsText").Underline());
    Window().MoreControlsText_MouseExit();
    EXPECT_FALSE(Get<StaticText>("MoreControlsText").Underline());
}

}  // namespace
