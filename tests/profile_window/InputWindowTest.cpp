/*
 * Drives the profile-name dialog through its four modes: store, create, duplicate and rename. Each
 * test opens the dialog with Open, types a name, presses OK, then checks the Profiles folder, the
 * settings file, the static Prefs fields and the alerts that the scripted dialog host captured.
 * SetUp points Prefs at the fixture's settings file and library parent and creates the Profiles
 * folder; TearDown discards every window and drops any forced keyboard modifiers, so neither
 * carries into the next test. Helpers wrap control lookup, key sending and the shared checks for
 * the idle state, a single alert and the last-action record. LongWork::SetWaiter hooks let a test
 * act while the long copy runs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Application.h"
#include "Controls.h"
#include "Exceptions.h"
#include "InputWindow.h"
#include "Keyboard.h"
#include "LongWork.h"
#include "Prefs.h"
#include "TransferFixture.h"

namespace fs = std::filesystem;

namespace {

// Prefix of the explanation given for failures with no specific message; tests build the full text
// with Report to compare against the alert.
constexpr const char* kReport =
    "If this occurs again, and you think it shouldn't, please report this to Harrowby Support "
    "(along with the precise circumstances) as:  ";

// Appends the label and a suffix, so Report("InputWindow.RenameProfile") is the prefix followed by
// "InputWindow.RenameProfile Error.".
std::string Report(const std::string& label) {
    return kReport + label + " Error.";
}

// The enumerator order must match the rows of kModeNames, because NameOf and LabelOf index that
// table by int(mode).
enum class Mode { Store, Create, Duplicate, Rename };

// One row per mode; name serves as the trace text and, in several tests, as the profile name
// typed.
struct ModeNames {
    const char* name;
    const char* label;  // of the support-report explanation
};
// The rows are in the enum's order: Store is 0, Create 1, Duplicate 2, Rename 3.
const ModeNames kModeNames[] = {
    {"store", "InputWindow.StoreActive"},
    {"create", "InputWindow.CreateNewProfile"},
    {"duplicate", "InputWindow.DuplicateProfile"},
    {"rename", "InputWindow.RenameProfile"},
};

// Example: Mode::Duplicate is index 2, so this gives "duplicate".
const char* NameOf(Mode mode) {
    return kModeNames[int(mode)].name;
}

// Returned as std::string so that it can be passed straight to Report.
std::string LabelOf(Mode mode) {
    return kModeNames[int(mode)].label;
}

// A socket at `path`, which no copy can carry.
const Mode kAllModes[] = {Mode::Store, Mode::Create, Mode::Duplicate, Mode::Rename};
// The modes that build a new profile folder; rename moves the existing folder instead, so it has
// no new-folder failure to test.
const Mode kCopyingModes[] = {Mode::Store, Mode::Create, Mode::Duplicate};

class InputWindowTest : public transfertest::TransferTest {
protected:
    // The base fixture is set up first, and the scripted host is installed before any dialog
    // opens, so every alert is recorded in host instead of being shown.
    void SetUp() override {
        TransferTest::SetUp();
        SetDialogHost(&host);
        // Tests check whether this file exists to tell whether an operation wrote the settings.
        settings = preferences / Prefs::kPrefsFileName;
        // The Profiles folder under the library in the shared folder; every operation under test
        // creates, renames or checks entries here.
        profiles = shared / "Harrowby Vantrell Library/Profiles";
        fs::create_directories(profiles);
        // These Prefs fields are static and outlive a test; setting them on each SetUp matters
        // because one test clears mLocationLibraryParent.
        Prefs::mAppPrefsFile = FolderItem(settings);
        Prefs::mLocationLibraryParent = FolderItem(shared);
    }

    void TearDown() override {
        // The dialog is reused while it is open, so discarding every window keeps one test's
        // dialog, and its typed text, out of the next test.
        Window::DiscardAll();
        // Undoes the forced modifiers set by the key-handler test, so later key handling reads the
        // real state.
        Keyboard::SetModifiersForTesting(std::nullopt);
        TransferTest::TearDown();
    }

    // Takes the dialog and puts it into the mode, as an opener does, then shows it. The
    // duplicate and rename modes act on the profile `source`.
    InputWindow& Open(Mode mode, const std::string& source = "Source") {
        // While a dialog is open this returns that same dialog (see
        // AnOpenDialogIsReusedWithItsField), so its field text carries over.
        InputWindow& w = TakeInputWindow();
        // Each Populate call sets the title, prompt, OK caption and proposed field text for its
        // mode.
        switch (mode) {
            case Mode::Store:
                w.PopulateStored();
                break;
            case Mode::Create:
                w.PopulateCreate();
                break;
            case Mode::Duplicate:
                // Duplicate and rename are given the folder under Profiles; the tests create it
                // first unless they are testing a missing source.
                w.PopulateDuplicate(FolderItem(profiles / source));
                break;
            case Mode::Rename:
                w.PopulateRename(FolderItem(profiles / source));
                break;
        }
        // Shown only after populating, as an opener would do.
        w.Show();
        return w;
    }

    // Opens the dialog, types the name and presses OK.
    InputWindow& Run(Mode mode, const std::string& name) {
        // Used where the default source "Source" is enough; tests that need another source call
        // Open themselves.
        InputWindow& w = Open(mode);
        // SetText puts the name straight into the control rather than typing it key by key.
        Field(w).SetText(name);
        // Every test reads the results right after this call, so the whole operation, alerts
        // included, has run by the time Push returns.
        PressOK(w);
        return w;
    }

    // Controls are looked up by name, so these names must match the ones listed in
    // WindowAndControls.
    static EditField& Field(InputWindow& w) { return w.Control<EditField>("FieldInput"); }
    // The underlying Qt line edit, needed to send real key events and to read the selection.
    static QLineEdit& Edit(InputWindow& w) { return *qobject_cast<QLineEdit*>(Field(w).Widget()); }
    static void PressOK(InputWindow& w) { w.Control<PushButton>("ButtonOK").Push(); }

    // Sends only a key press, with no release, and delivers it synchronously, so its effect can be
    // checked on the next line.
    static void SendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers,
                        const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(to, &press);
    }

    // Idle: the buttons work, nothing of the busy state shows, and the dialog may close.
    static void ExpectIdleAndOpen(InputWindow& w) {
        // Each check below is what every failure test expects afterwards: the dialog stays open
        // and usable with the typed name kept.
        EXPECT_FALSE(w.IsClosed());
        EXPECT_TRUE(w.Control<PushButton>("ButtonOK").Enabled());
        EXPECT_TRUE(w.Control<PushButton>("ButtonCancel").Enabled());
        EXPECT_FALSE(w.Control<StaticText>("StatusInput").Visible());
        EXPECT_FALSE(w.Control<ProgressWheel>("ProgressInput").Visible());
        // Event_CancelClose returning false means the dialog agrees to close; while busy it
        // refuses.
        EXPECT_FALSE(w.Event_CancelClose(false));
    }

    // ASSERT, not EXPECT, on the count, so the [0] lookups below never read an empty list.
    void ExpectOneAlert(const std::string& message, const std::string& explanation) {
        ASSERT_EQ(host.Dialogs().size(), 1u);
        EXPECT_EQ(host.Dialogs()[0].dialog.message, message);
        EXPECT_EQ(host.Dialogs()[0].dialog.explanation, explanation);
        EXPECT_EQ(host.Dialogs()[0].dialog.icon, MessageDialog::kIconCaution);
    }

    // The last-action record names the new profile as saved, in memory and in the file.
    void ExpectRecordedAsSaved(const std::string& name) {
        EXPECT_EQ(Prefs::mLastFolderCopied, name);
        EXPECT_TRUE(Prefs::mLastFolderCopiedWasStored);
        const std::string text = ReadFile(settings);
        // The text is streamed on failure so that the actual file content shows in the test log.
        EXPECT_NE(text.find("<lastcopied name=\"" + name + "\"/>"), std::string::npos) << text;
        EXPECT_NE(text.find("<stored value=\"T\"/>"), std::string::npos) << text;
    }

    // The Profiles folder made read-only. Taking write permission away is not enough: the
    // Profiles getter gives it back; only a read-only mount, which needs root, holds.
    bool MakeProfilesReadOnly() { return ::geteuid() == 0 && MakeReadOnly(profiles); }

    // Checks the folder itself and, recursively, every file and folder in it.
    static void ExpectAll777(const fs::path& folder) {
        EXPECT_EQ(ModeOf(folder), 0777) << folder;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(ModeOf(e.path()), 0777) << e.path();
    }

    // Final Cut Pro's user data: desired items, cache files, other entries, a nested tree.
    void MakeUserData() {
        WriteFile(userData / "Button Bars/Bar One.fcbtb", "bar");
        // A cache-named file inside a desired folder: Store keeps it with the folder, Create drops
        // it but keeps the folder Old.
        WriteFile(userData / "Button Bars/Old/deep.fcmch", "cache inside a desired folder");
        WriteFile(userData / "Edit.fcwnl", "window layout");
        WriteFile(userData / "Render.fcpch", "cache");
        WriteFile(userData / "notes.txt", "other");
        WriteFile(userData / "Extra/inner/keep.txt", "kept");
        // A nested excluded file that Create must skip however deep it lies.
        WriteFile(userData / "Extra/inner/skip.fcmch1", "excluded");
        WriteFile(userData / "Extra/com.apple.FinalCutPro.plist.bak", "excluded");
        // The plist lives at its own path, outside userData, and both copying modes add it to the
        // profile.
        WriteFile(plist, "plist");
    }

    // Records every alert in order; its onShow hook lets a test run code while an alert is up.
    testsupport::ScriptedDialogHost host;
    fs::path settings, profiles;
};

// ---- window and modes

TEST_F(InputWindowTest, WindowAndControls) {
    // Taken without Open, so this is the dialog before any mode has set its texts; title, prompt
    // and field are still empty.
    InputWindow& w = TakeInputWindow();
    EXPECT_EQ(w.GetFrame(), Window::Frame::MovableModal);
    EXPECT_FALSE(w.Resizable());
    EXPECT_EQ(w.Width(), 440);
    EXPECT_EQ(w.Height(), 114);
    EXPECT_EQ(w.MinWidth(), 440);
    EXPECT_EQ(w.MaxWidth(), 440);
    EXPECT_EQ(w.MinHeight(), 114);
    EXPECT_EQ(w.MaxHeight(), 114);
    EXPECT_EQ(w.Title(), "");

    // One expected control: its name, a kind check and its bounds.
    struct Row {
        const char* name;
        bool (*isKind)(Control*);
        Bounds bounds;
    };
    // Captureless lambdas convert to the function-pointer member isKind.
    const auto staticText = [](Control* c) { return dynamic_cast<StaticText*>(c) != nullptr; };
    const auto button = [](Control* c) { return dynamic_cast<PushButton*>(c) != nullptr; };
    // Listed in the order of w.Controls(), so the loop checks creation order as well as geometry.
    const Row rows[] = {
        {"LabelInput", staticText, {20, 14, 260, 20}},
        {"FieldInput",
         [](Control* c) { return dynamic_cast<EditField*>(c) != nullptr; },
         {20, 40, 400, 22}},
        {"ButtonCancel", button, {230, 74, 90, 20}},
        {"ButtonOK", button, {330, 74, 90, 20}},
        {"LabelLimit", staticText, {290, 14, 130, 20}},
        {"ProgressInput",
         [](Control* c) { return dynamic_cast<ProgressWheel*>(c) != nullptr; },
         {20, 76, 16, 16}},
        {"StatusInput", staticText, {42, 74, 178, 20}},
    };
    // The count is asserted first so the index loop below stays within Controls().
    ASSERT_EQ(w.Controls().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        Control* c = w.Controls()[i].get();
        EXPECT_EQ(c->Name(), rows[i].name);
        EXPECT_TRUE(rows[i].isKind(c));
        // Every control is expected to be a RectControl; that is asserted before its geometry is
        // read.
        auto* rc = dynamic_cast<RectControl*>(c);
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(rc->Left(), rows[i].bounds.left);
        EXPECT_EQ(rc->Top(), rows[i].bounds.top);
        EXPECT_EQ(rc->Width(), rows[i].bounds.width);
        EXPECT_EQ(rc->Height(), rows[i].bounds.height);
        EXPECT_EQ(rc->Locks(), kLockNone);
        EXPECT_TRUE(rc->Enabled());
    }

    const auto& prompt = w.Control<StaticText>("LabelInput");
    EXPECT_TRUE(prompt.Bold());
    EXPECT_EQ(prompt.Text(), "");
    EXPECT_EQ(prompt.TextAlign(), StaticText::kAlignLeft);
    EXPECT_EQ(w.Control<EditField>("FieldInput").LimitText(), 40);
    EXPECT_EQ(w.Control<EditField>("FieldInput").Text(), "");
    EXPECT_EQ(w.Control<PushButton>("ButtonCancel").Caption(), "Cancel");
    EXPECT_TRUE(w.Control<PushButton>("ButtonCancel").Cancel());
    EXPECT_EQ(w.Control<PushButton>("ButtonOK").Caption(), "OK");
    EXPECT_TRUE(w.Control<PushButton>("ButtonOK").Default());
    const auto& limit = w.Control<StaticText>("LabelLimit");
    EXPECT_EQ(limit.Text(), "40 Character Limit");
    EXPECT_EQ(limit.TextSize(), 11);
    EXPECT_EQ(limit.TextColor(), Color::RGB(51, 51, 51));
    EXPECT_EQ(limit.TextAlign(), StaticText::kAlignRight);
    EXPECT_FALSE(w.Control<ProgressWheel>("ProgressInput").Visible());
    const auto& status = w.Control<StaticText>("StatusInput");
    EXPECT_FALSE(status.Visible());
    EXPECT_TRUE(status.Bold());
    EXPECT_EQ(status.TextColor(), Color::Hex(0x003399));
    EXPECT_EQ(status.Text(), "");
}

TEST_F(InputWindowTest, EachModeSetsItsTexts) {
    // Duplicate and rename need an existing source to propose from.
    fs::create_directory(profiles / "Studio Layout");
    struct Case {
        Mode mode;
        const char* title;
        const char* prompt;
        const char* caption;
        const char* field;
    };
    const Case cases[] = {
        {Mode::Store, "Save FCP's current configuration to a Vantrell Profile",
         "Name Your New Profile", "Save", ""},
        {Mode::Create, "Create/Save New Profile", "Name Your New Profile", "Create", ""},
        {Mode::Duplicate, "Duplicate Profile", "Name Your Duplicated Profile", "Create",
         "Studio Layout Copy"},
        {Mode::Rename, "Rename Profile", "Rename Profile", "Rename", "Studio Layout"},
    };
    // Each case closes its dialog, so the next Open gets a fresh one instead of the reused dialog
    // with the previous mode's field text.
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.mode));
        InputWindow& w = Open(c.mode, "Studio Layout");
        EXPECT_EQ(w.Title(), c.title);
        EXPECT_EQ(w.Control<StaticText>("LabelInput").Text(), c.prompt);
        EXPECT_EQ(w.Control<PushButton>("ButtonOK").Caption(), c.caption);
        EXPECT_EQ(Field(w).Text(), c.field);
        ExpectIdleAndOpen(w);
        w.Close();
    }
}

// The proposal keeps the first 35 characters of the name, whole characters however many
// bytes each takes, and is selected, so that typing replaces it.
TEST_F(InputWindowTest, DuplicateProposesACopyNameSelected) {
    // Strings of multi-byte characters check that the proposal is cut by characters, not by bytes.
    const std::string e = "\xc3\xa9";        // é, two bytes
    const std::string ni = "\xe6\x97\xa5";   // 日, three bytes
    const std::string hon = "\xe6\x9c\xac";  // 本
    std::string accented, accentedKept;
    // 36 two-byte characters, 72 bytes; the proposal must keep 35 of them, 70 bytes.
    for (int i = 0; i < 36; ++i) accented += e;
    for (int i = 0; i < 35; ++i) accentedKept += e;
    // Exactly 35 single-byte characters, the most the proposal keeps before " Copy".
    const std::string first35 = "abcdefghijklmnopqrstuvwxyz012345678";
    struct Case {
        std::string name;
        std::string proposal;
    };
    // The last case has 34 + 2 = 36 characters: the first 35 end with the three-byte ni, so hon is
    // dropped whole, never split.
    const Case cases[] = {
        {"Studio Layout", "Studio Layout Copy"},
        {first35, first35 + " Copy"},
        {first35 + "9AB", first35 + " Copy"},  // 38 characters: 40 with " Copy"
        {accented, accentedKept + " Copy"},
        {first35.substr(0, 34) + ni + hon, first35.substr(0, 34) + ni + " Copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Profiles are not cleared between cases; the names differ, so each case's folder is new.
        fs::create_directory(profiles / c.name);
        InputWindow& w = Open(Mode::Duplicate, c.name);
        EXPECT_EQ(Field(w).Text(), c.proposal);
        // The whole proposal is selected, which is why the next key replaces it instead of
        // appending.
        EXPECT_EQ(Edit(w).selectedText().toStdString(), c.proposal);
        // Typing one key over the selection leaves just "N" in the field.
        SendKey(&Edit(w), Qt::Key_N, Qt::NoModifier, "N");
        EXPECT_EQ(Field(w).Text(), "N");
        w.Close();
    }
}

TEST_F(InputWindowTest, RenameProposesTheNameSelected) {
    // Rename proposes the current name, fully selected.
    fs::create_directory(profiles / "Studio Layout");
    InputWindow& w = Open(Mode::Rename, "Studio Layout");
    EXPECT_EQ(Edit(w).selectedText().toStdString(), "Studio Layout");
    SendKey(&Edit(w), Qt::Key_N, Qt::NoModifier, "N");
    EXPECT_EQ(Field(w).Text(), "N");
}

// The limit of 40 characters is on typing; a longer name of an existing profile is shown
// whole for renaming.
TEST_F(InputWindowTest, RenameProposesALongNameWhole) {
    // 52 characters, over the 40-character limit, yet the field shows it unshortened.
    const std::string name = "A profile whose name is longer than forty characters";
    fs::create_directory(profiles / name);
    InputWindow& w = Open(Mode::Rename, name);
    EXPECT_EQ(Field(w).Text(), name);
}

TEST_F(InputWindowTest, AnOpenDialogIsReusedWithItsField) {
    // Text typed in one mode must survive reopening in another while the dialog is still open.
    InputWindow& first = Open(Mode::Create);
    Field(first).SetText("Typed");
    // The same window comes back, with the store mode's title but the earlier field text.
    InputWindow& again = Open(Mode::Store);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.Title(), "Save FCP's current configuration to a Vantrell Profile");
    EXPECT_EQ(Field(again).Text(), "Typed");
    // Counts the dialogs among all open windows to confirm that no second one was made.
    std::vector<InputWindow*> dialogs;
    for (Window* w : Window::OpenWindows())
        if (auto* d = dynamic_cast<InputWindow*>(w))
            dialogs.push_back(d);
    EXPECT_EQ(dialogs.size(), 1u);

    // After a close, Open makes a new window whose field starts empty.
    first.Close();
    InputWindow& fresh = Open(Mode::Store);
    EXPECT_NE(&fresh, &first);
    EXPECT_EQ(Field(fresh).Text(), "");
}

// Cancel, Escape, the close box and Command-W (with or without Shift) close the dialog and
// change nothing on disk or in the settings.
TEST_F(InputWindowTest, ClosingChangesNothing) {
    // User data exists, so a store that did run would have made a profile; the empty folder
    // afterwards proves it did not.
    MakeUserData();
    // A sentinel value that must survive every way of closing.
    Prefs::mLastFolderCopied = "Before";
    struct Case {
        const char* how;
        void (*close)(InputWindow& w);
    };
    // Each case closes by a different route: the Cancel button, a key event, or closing the widget
    // itself.
    const Case cases[] = {
        {"Cancel", [](InputWindow& w) { w.Control<PushButton>("ButtonCancel").Push(); }},
        {"Escape", [](InputWindow& w) { SendKey(&Edit(w), Qt::Key_Escape, Qt::NoModifier); }},
        {"close box", [](InputWindow& w) { w.Widget()->close(); }},
        {"Command-W",
         [](InputWindow& w) { SendKey(&Edit(w), Qt::Key_W, Qt::ControlModifier, "\x17"); }},
        {"Command-Shift-W",
         [](InputWindow& w) {
             SendKey(&Edit(w), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, "\x17");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        InputWindow& w = Open(Mode::Store);
        Field(w).SetText("Studio");
        c.close(w);
        // Every route must actually close the dialog before the next case opens a new one.
        EXPECT_TRUE(w.IsClosed());
    }
    // After all five cases: no profile, no settings file, the sentinel unchanged and no alert.
    EXPECT_TRUE(Entries(profiles).empty());
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_EQ(Prefs::mLastFolderCopied, "Before");
    EXPECT_TRUE(host.Dialogs().empty());
}

TEST_F(InputWindowTest, KeyHandlerClosesOnlyWithTheCommandKey) {
    InputWindow& w = Open(Mode::Store);
    Field(w).SetText("Studi");
    // A plain w is text for the field, not a close command.
    SendKey(&Edit(w), Qt::Key_W, Qt::NoModifier, "w");  // typed into the field
    EXPECT_EQ(Field(w).Text(), "Studiw");
    EXPECT_FALSE(w.IsClosed());

    // The forced modifiers make Event_KeyDown see the given state whatever the real keyboard is
    // doing.
    Keyboard::SetModifiersForTesting(Qt::NoModifier);
    EXPECT_FALSE(w.Event_KeyDown("w"));
    EXPECT_FALSE(w.IsClosed());
    Keyboard::SetModifiersForTesting(Qt::ControlModifier);
    // Even when it closes the window the handler returns false, so the key is not reported as
    // handled.
    EXPECT_FALSE(w.Event_KeyDown("W"));  // no key is consumed
    EXPECT_TRUE(w.IsClosed());
}

TEST_F(InputWindowTest, ReturnPressesOK) {
    MakeUserData();
    InputWindow& w = Open(Mode::Store);
    Field(w).SetText("Studio");
    // Return activates the default OK button, so the store runs and the dialog closes.
    SendKey(&Edit(w), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(fs::is_directory(profiles / "Studio"));
}

// ---- the name

TEST_F(InputWindowTest, EmptyOrOneBlankNameIsRefused) {
    MakeUserData();
    // Duplicate and rename need a source to reach the name check at all.
    fs::create_directory(profiles / "Source");
    for (const Mode mode : kAllModes) {
        // Both the empty name and a single blank are refused; two blanks are accepted (see
        // TypedNamesAreCleaned).
        for (const char* name : {"", " "}) {
            SCOPED_TRACE(std::string(NameOf(mode)) + " '" + name + "'");
            // The host is cleared on each pass so ExpectOneAlert sees only this pass's alert.
            host.Clear();
            InputWindow& w = Run(mode, name);
            ExpectOneAlert("You must assign a name to your profile.",
                           "Please enter a profile name in the text field.");
            ExpectIdleAndOpen(w);
            EXPECT_EQ(Field(w).Text(), name);
            // The refusal comes before any copy: only the source is in Profiles.
            EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Source"});
            w.Close();
        }
    }
}

TEST_F(InputWindowTest, TypedNamesAreCleaned) {
    MakeUserData();
    struct Case {
        const char* typed;
        const char* stored;
    };
    // A leading dot becomes "_" but only the first character is changed ("..two" gives "_.two");
    // ":", "/", "\\" and "*" anywhere become "_"; blanks are kept.
    const Case cases[] = {
        {"  ", "  "},  // two blanks are a name
        {".hidden", "_hidden"},
        {"..two", "_.two"},
        {"a:b/c\\d*e", "a_b_c_d_e"},
        {" padded ", " padded "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        InputWindow& w = Run(Mode::Store, c.typed);
        EXPECT_TRUE(w.IsClosed());
        EXPECT_TRUE(fs::is_directory(profiles / c.stored));
        // The record holds the cleaned name, not the typed one.
        EXPECT_EQ(Prefs::mLastFolderCopied, c.stored);
    }
    EXPECT_TRUE(host.Dialogs().empty());
    // One folder per case, so every cleaned name was distinct and none was refused as taken.
    EXPECT_EQ(Entries(profiles).size(), std::size(cases));
}

// An entry of the name, whatever it is, or of the name in other letter case, takes it; the
// cleaned name is the one tested.
TEST_F(InputWindowTest, TakenNamesAreRefused) {
    MakeUserData();
    // The source has a file, so a duplicate would have something to copy.
    WriteFile(profiles / "Source/x.fcset");
    struct Existing {
        const char* what;
        const char* typed;
        void (*make)(const fs::path& profiles);
    };
    // Any directory entry takes the name, even a file or a link whose target does not exist; a
    // match in other letter case counts too.
    const Existing existing[] = {
        {"folder", "Alpha", [](const fs::path& p) { fs::create_directory(p / "Alpha"); }},
        {"file", "Alpha", [](const fs::path& p) { WriteFile(p / "Alpha"); }},
        {"dangling link", "Alpha",
         [](const fs::path& p) { fs::create_symlink("gone", p / "Alpha"); }},
        {"case variant", "alpha", [](const fs::path& p) { fs::create_directory(p / "ALPHA"); }},
        {"cleaned name", ".x:y", [](const fs::path& p) { fs::create_directory(p / "_x_y"); }},
    };
    for (const Existing& e : existing) {
        // Clears what the previous case made; remove_all removes a symlink itself, not its missing
        // target.
        fs::remove_all(profiles / "Alpha");
        fs::remove_all(profiles / "ALPHA");
        fs::remove_all(profiles / "_x_y");
        e.make(profiles);
        // A snapshot to show that no refused attempt changed Profiles.
        const auto before = Entries(profiles);
        for (const Mode mode : kAllModes) {
            SCOPED_TRACE(std::string(e.what) + ", " + NameOf(mode));
            host.Clear();
            InputWindow& w = Run(mode, e.typed);
            ExpectOneAlert("A Profile with the same name already exists.",
                           "Please enter a different profile name.");
            ExpectIdleAndOpen(w);
            // The field keeps the typed text, not the cleaned name.
            EXPECT_EQ(Field(w).Text(), e.typed);
            EXPECT_EQ(Entries(profiles), before);
            w.Close();
        }
    }
    EXPECT_FALSE(fs::exists(settings));
}

// The profile being renamed counts too: its own name, or its name in other letter case.
TEST_F(InputWindowTest, RenameToItsOwnNameIsRefused) {
    // The profile is both the rename source and the holder of the name typed.
    WriteFile(profiles / "Alpha/x.fcset");
    InputWindow& w = Open(Mode::Rename, "Alpha");
    Field(w).SetText("Alpha");
    PressOK(w);
    ExpectOneAlert("A Profile with the same name already exists.",
                   "Please enter a different profile name.");
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Alpha"});
    w.Close();
}

// Its own name in other letters is no other profile's name; another profile's is.
TEST_F(InputWindowTest, RenameChangesTheLetterCaseOfItsOwnName) {
    WriteFile(profiles / "Alpha/x.fcset");
    WriteFile(profiles / "Beta/y.fcset");
    InputWindow& w = Open(Mode::Rename, "Alpha");
    // Another profile's name in other letter case is refused.
    Field(w).SetText("BETA");
    PressOK(w);
    ExpectOneAlert("A Profile with the same name already exists.",
                   "Please enter a different profile name.");
    host.Clear();
    // The profile's own name in other letter case is allowed, and the folder takes the new
    // spelling.
    Field(w).SetText("ALPHA");
    PressOK(w);
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_TRUE(w.IsClosed());
    EXPECT_EQ(Entries(profiles), (std::vector<std::string>{"ALPHA", "Beta"}));
    // The contents move with the folder unchanged.
    EXPECT_EQ(ReadFile(profiles / "ALPHA/x.fcset"), "x");
}

// A folder's name is bytes, also when they are not UTF-8: the field shows it as the profile
// list does, and a proposal the user does not edit is the folder's own name byte for byte; an
// edit keeps the bytes that the marks it left alone stand for.
TEST_F(InputWindowTest, NamesThatAreNotUtf8KeepTheirBytes) {
    // A folder name whose bytes are not valid UTF-8; the field shows the byte as the escape text.
    const std::string latin1 = "caf\xE9";  // é in Latin-1
    WriteFile(profiles / latin1 / "x.fcset");
    WriteFile(profiles / "Edit\\Mix/y.fcset");

    // The profile's own name, unedited, is its own name.
    InputWindow& rename = Open(Mode::Rename, latin1);
    // The field shows the byte as the four characters of the escape text, and selects it all.
    EXPECT_EQ(Field(rename).Text(), "caf\\xE9");
    EXPECT_EQ(Edit(rename).selectedText().toStdString(), "caf\\xE9");
    // The unedited proposal maps back to the same bytes, so it is the profile's own name and is
    // refused.
    PressOK(rename);
    ExpectOneAlert("A Profile with the same name already exists.",
                   "Please enter a different profile name.");
    EXPECT_EQ(Entries(profiles), (std::vector<std::string>{"Edit\\Mix", latin1}));
    host.Clear();
    // The typed escape text maps back to the original byte followed by " 2", and the folder is
    // renamed under those bytes.
    Field(rename).SetText("caf\\xE9 2");
    PressOK(rename);
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_TRUE(rename.IsClosed());
    EXPECT_EQ(Entries(profiles), (std::vector<std::string>{"Edit\\Mix", latin1 + " 2"}));

    // Duplicating proposes from the bytes and makes the copy under them.
    InputWindow& duplicate = Open(Mode::Duplicate, latin1 + " 2");
    // The copy name is proposed from the escaped form, and OK maps it back to the bytes plus "
    // Copy".
    EXPECT_EQ(Field(duplicate).Text(), "caf\\xE9 2 Copy");
    PressOK(duplicate);
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_EQ(Entries(profiles),
              (std::vector<std::string>{"Edit\\Mix", latin1 + " 2", latin1 + " 2 Copy"}));
    EXPECT_EQ(ReadFile(profiles / (latin1 + " 2 Copy") / "x.fcset"), "x");

    // Another byte is another name: "caf\xE8" is free beside "caf\xE9".
    InputWindow& other = Open(Mode::Duplicate, latin1 + " 2");
    // A different escaped byte is a different name, so it does not clash with the existing folder.
    Field(other).SetText("caf\\xE8 2");
    PressOK(other);
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_TRUE(fs::exists(profiles / "caf\xE8 2/x.fcset"));

    // A name that is UTF-8 shows as it is, its backslash included.
    InputWindow& utf8 = Open(Mode::Rename, "Edit\\Mix");
    // A backslash in a valid UTF-8 name is shown unchanged, not as an escape.
    EXPECT_EQ(Field(utf8).Text(), "Edit\\Mix");
    utf8.Close();
}

// ---- the four operations

TEST_F(InputWindowTest, StoreCopiesTheDesiredItemsAndThePlist) {
    MakeUserData();
    InputWindow& w = Run(Mode::Store, "Studio");
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(host.Dialogs().empty());
    const fs::path p = profiles / "Studio";
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Studio"});
    // Only the desired items and the plist; notes.txt, Extra and the cache files are left out.
    EXPECT_EQ(Entries(p), (std::vector<std::string>{"Button Bars", "Edit.fcwnl",
                                                    "com.apple.FinalCutPro.plist"}));
    // The desired folder is copied whole, the cache file inside it included.
    EXPECT_EQ(Tree(p / "Button Bars"), Tree(userData / "Button Bars"));
    EXPECT_EQ(ReadFile(p / "Edit.fcwnl"), "window layout");
    EXPECT_EQ(ReadFile(p / "com.apple.FinalCutPro.plist"), "plist");
    // The new folder and each copied item are set to mode 0777.
    for (const fs::path& item :
         {p, p / "Button Bars", p / "Edit.fcwnl", p / "com.apple.FinalCutPro.plist"})
        EXPECT_EQ(ModeOf(item), 0777) << item;
    ExpectRecordedAsSaved("Studio");
    // The source stays as it was.
    EXPECT_TRUE(fs::exists(userData / "Render.fcpch"));
    EXPECT_TRUE(fs::exists(plist));
}

TEST_F(InputWindowTest, StoreAndCreateWithoutAPlist) {
    // No plist is written, so the copy has no plist entry and still succeeds without an alert.
    WriteFile(userData / "Edit.fcwnl", "window layout");
    for (const Mode mode : {Mode::Store, Mode::Create}) {
        SCOPED_TRACE(NameOf(mode));
        // The mode's name doubles as the profile name, so the two passes make different folders.
        InputWindow& w = Run(mode, NameOf(mode));
        EXPECT_TRUE(w.IsClosed());
        EXPECT_EQ(Entries(profiles / NameOf(mode)), std::vector<std::string>{"Edit.fcwnl"});
        ExpectRecordedAsSaved(NameOf(mode));
    }
    EXPECT_TRUE(host.Dialogs().empty());
}

TEST_F(InputWindowTest, CreateCopiesEverythingButExcludedFiles) {
    MakeUserData();
    InputWindow& w = Run(Mode::Create, "Everything");
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(host.Dialogs().empty());
    const fs::path p = profiles / "Everything";
    // The Tree format is "path=content" for a file and the bare path for a folder; Button Bars/Old
    // stays though its only file is excluded.
    const std::vector<std::string> expected = {
        "Button Bars",
        "Button Bars/Bar One.fcbtb=bar",
        "Button Bars/Old",
        "Edit.fcwnl=window layout",
        "Extra",
        "Extra/inner",
        "Extra/inner/keep.txt=kept",
        "com.apple.FinalCutPro.plist=plist",
        "notes.txt=other",
    };
    EXPECT_EQ(Tree(p), expected);
    ExpectAll777(p);
    ExpectRecordedAsSaved("Everything");
}

TEST_F(InputWindowTest, DuplicateCopiesEverything) {
    // The source holds cache-named files that Create would skip, and an empty folder.
    const fs::path source = profiles / "Source";
    WriteFile(source / "Button Bars/Old/deep.fcmch", "cache");
    WriteFile(source / "Render.fcpch", "cache");
    WriteFile(source / "com.apple.FinalCutPro.plist", "plist");
    WriteFile(source / "Extra/inner/notes.txt", "other");
    fs::create_directory(source / "Empty");
    ::chmod(source.c_str(), 0755);
    // Duplicating must leave the last-action record and the settings file as they were.
    Prefs::mLastFolderCopied = "Source";
    Prefs::mLastFolderCopiedWasStored = false;

    InputWindow& w = Run(Mode::Duplicate, "Source Copy");
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(host.Dialogs().empty());
    // Everything is copied, the cache files and the empty folder included.
    EXPECT_EQ(Tree(profiles / "Source Copy"), Tree(source));
    ExpectAll777(profiles / "Source Copy");
    EXPECT_EQ(Entries(profiles), (std::vector<std::string>{"Source", "Source Copy"}));
    // The copy is set to 0777 throughout, but the source keeps its 0755.
    EXPECT_EQ(ModeOf(source), 0755);  // the source is left alone
    EXPECT_EQ(Prefs::mLastFolderCopied, "Source");
    EXPECT_FALSE(Prefs::mLastFolderCopiedWasStored);
    EXPECT_FALSE(fs::exists(settings));
}

// The folder takes the new name with its contents; the last-action record keeps the old
// name, and the settings file is not written.
TEST_F(InputWindowTest, RenameRenamesInPlace) {
    // A nested file and mode 0750 show whether the folder is moved intact.
    WriteFile(profiles / "Alpha/Button Bars/bar.fcbtb", "bar");
    ::chmod((profiles / "Alpha").c_str(), 0750);
    const auto before = Tree(profiles / "Alpha");
    Prefs::mLastFolderCopied = "Alpha";
    Prefs::mLastFolderCopiedWasStored = true;

    InputWindow& w = Open(Mode::Rename, "Alpha");
    Field(w).SetText("Beta");
    PressOK(w);
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(host.Dialogs().empty());
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Beta"});
    EXPECT_EQ(Tree(profiles / "Beta"), before);
    // The mode is unchanged, which shows that the folder was renamed, not copied.
    EXPECT_EQ(ModeOf(profiles / "Beta"), 0750);
    // Rename leaves the record on the old name and does not write settings, even though it
    // recorded that name.
    EXPECT_EQ(Prefs::mLastFolderCopied, "Alpha");
    EXPECT_FALSE(fs::exists(settings));
}

TEST_F(InputWindowTest, RenameRefusedByTheFileSystem) {
    WriteFile(profiles / "Alpha/x.fcset");
    // Only a read-only mount can stop the rename; without one the test is skipped.
    if (!MakeProfilesReadOnly())
        GTEST_SKIP() << "a read-only Profiles folder needs a read-only mount: run as root";
    InputWindow& w = Open(Mode::Rename, "Alpha");
    Field(w).SetText("Beta");
    PressOK(w);
    // This failure has no specific explanation, so the generic report text with the rename label
    // is shown.
    ExpectOneAlert("The Selected Profile could not be renamed.",
                   Report("InputWindow.RenameProfile"));
    ExpectIdleAndOpen(w);
    EXPECT_EQ(Field(w).Text(), "Beta");
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Alpha"});
}

// ---- missing folders

TEST_F(InputWindowTest, MissingSourceIsReported) {
    // Each mode loses its own source: userData for store and create, the selected folder for
    // duplicate and rename.
    for (const Mode mode : kAllModes) {
        SCOPED_TRACE(NameOf(mode));
        host.Clear();
        fs::remove_all(userData);
        // Created so that Open for duplicate and rename has a folder to populate from.
        fs::create_directory(profiles / "Source");
        InputWindow& w = Open(mode);
        // Removed after Open, so the dialog holds a folder that no longer exists when OK is
        // pressed.
        fs::remove(profiles / "Source");  // gone since the list was built
        Field(w).SetText("New");
        PressOK(w);
        // Store and create read from the user data, the others from the selected profile, so the
        // message differs.
        const bool fromFCP = mode == Mode::Store || mode == Mode::Create;
        ExpectOneAlert(fromFCP ? "The Final Cut Pro User Data folder could not be found."
                               : "The Selected Profile folder could not be found.",
                       Report(LabelOf(mode)));
        ExpectIdleAndOpen(w);
        EXPECT_TRUE(Entries(profiles).empty());
        w.Close();
    }
}

TEST_F(InputWindowTest, MissingProfilesFolderIsReported) {
    MakeUserData();
    WriteFile(profiles / "Source/x.fcset");
    for (const Mode mode : kAllModes) {
        SCOPED_TRACE(NameOf(mode));
        host.Clear();
        // Set again on each pass; with no library parent the getters cannot find or make the
        // Profiles folder.
        Prefs::mLocationLibraryParent = {};  // no library anywhere
        InputWindow& w = Run(mode, "New");
        ExpectOneAlert("The Profiles folder could not be found.", Report(LabelOf(mode)));
        ExpectIdleAndOpen(w);
        w.Close();
    }
    // No mode wrote anything into the real Profiles folder.
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Source"});
}

// A library that has gone is made again by the getters, and the profile goes into it.
TEST_F(InputWindowTest, MissingLibraryIsMadeAgain) {
    MakeUserData();
    // The whole library, Profiles included, is removed before the store.
    fs::remove_all(shared / "Harrowby Vantrell Library");
    InputWindow& w = Run(Mode::Store, "Studio");
    EXPECT_TRUE(w.IsClosed());
    EXPECT_TRUE(fs::exists(profiles / "Studio/Edit.fcwnl"));
}

TEST_F(InputWindowTest, NewFolderThatCannotBeMadeIsReported) {
    MakeUserData();
    WriteFile(profiles / "Source/x.fcset");
    if (!MakeProfilesReadOnly())
        GTEST_SKIP() << "a read-only Profiles folder needs a read-only mount: run as root";
    // Rename is absent because it makes no new folder; the explanation is the same for all three.
    const std::map<Mode, const char*> messages = {
        {Mode::Store, "Data could not be saved into a New Profile."},
        {Mode::Create, "New Profile could not be created."},
        {Mode::Duplicate, "Data could not be duplicated into a New Profile."},
    };
    for (const Mode mode : kCopyingModes) {
        SCOPED_TRACE(NameOf(mode));
        host.Clear();
        InputWindow& w = Run(mode, "New");
        ExpectOneAlert(messages.at(mode), "Make sure Profiles folder is valid and writeable.");
        ExpectIdleAndOpen(w);
        w.Close();
    }
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Source"});
    // Nothing was recorded, since no profile was made.
    EXPECT_FALSE(fs::exists(settings));
}

// ---- busy state and failures

// A copy that fails (a FIFO cannot be copied) raises an alert while the dialog is busy:
// the operation's own error check, or the transfer engine's alert for a store (the store
// shows no second one). Meanwhile the dialog refuses to close and the application to quit;
// afterwards the operation finishes.
TEST_F(InputWindowTest, BusyDialogRefusesToCloseAndQuit) {
    MakeUserData();
    WriteFile(profiles / "Source/x.fcset");
    // Sockets cannot be copied: each copy meets a failure, and alerts while it is busy. The
    // new profile then takes no name, and the dialog stays open with the name typed.
    MakeSocket(userData / "pipe.fcset");
    MakeSocket(profiles / "Source/pipe");
    struct Case {
        Mode mode;
        const char* status;
        std::vector<std::string> messages;
        const char* explanation;
    };
    // Store shows two alerts and the others one; only the last alert's explanation is checked
    // below.
    const Case cases[] = {
        {Mode::Store,
         "Storing Files...",
         {"Error: Operation may be incomplete.", "Data could not be saved into a New Profile."},
         "An error occurred when storing the Final Cut Pro User Data in the New Profile."},
        {Mode::Create,
         "Creating Files...",
         {"New Profile could not be created."},
         "An error occurred when copying the Final Cut Pro User Data into the New Profile."},
        {Mode::Duplicate,
         "Duplicating Files...",
         {"Data could not be duplicated into a New Profile."},
         "An error occurred when duplicating the Selected Profile into the New Profile."},
    };
    // A live Application so that Quit can be asked while the dialog is busy.
    Application app;
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.mode));
        host.Clear();
        InputWindow& w = Open(c.mode);
        Field(w).SetText(NameOf(c.mode));
        int busyChecks = 0;
        // Runs as each alert is shown, in the middle of the operation: the busy state must be
        // fully visible and every way out refused.
        host.onShow = [&](const MessageDialog&) {
            ++busyChecks;
            const auto& status = w.Control<StaticText>("StatusInput");
            EXPECT_TRUE(status.Visible());
            EXPECT_EQ(status.Text(), c.status);
            EXPECT_TRUE(w.Control<ProgressWheel>("ProgressInput").Visible());
            EXPECT_FALSE(w.Control<PushButton>("ButtonOK").Enabled());
            EXPECT_FALSE(w.Control<PushButton>("ButtonCancel").Enabled());
            // The field stays enabled; only the buttons are disabled.
            EXPECT_TRUE(Field(w).Enabled());
            EXPECT_FALSE(w.Close());
            // Closing the widget directly, as the close box does, must also leave the dialog open.
            w.Widget()->close();  // the close box
            EXPECT_FALSE(app.Quit(0));
            EXPECT_FALSE(w.IsClosed());
        };
        PressOK(w);
        // Cleared before the checks, so that closing the dialog later runs no busy checks.
        host.onShow = nullptr;
        // One busy check per alert proves that every alert came while the dialog was busy.
        EXPECT_EQ(busyChecks, int(c.messages.size()));
        ASSERT_EQ(host.Dialogs().size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(host.Dialogs()[i].dialog.message, c.messages[i]);
        EXPECT_EQ(host.Dialogs().back().dialog.explanation, c.explanation);
        ExpectIdleAndOpen(w);
        // A failed copy leaves no folder under the typed name.
        EXPECT_FALSE(fs::exists(profiles / NameOf(c.mode)));
        w.Close();
    }
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Source"});
    // No failed operation touched the last-action record.
    EXPECT_TRUE(Prefs::mLastFolderCopied.empty());
    // The refused Quit calls left no pending quit request.
    EXPECT_FALSE(app.QuitRequested());
}

// The dialog's busy state is on the screen, whole, before the copy starts: the status and the
// wheel shown, OK and Cancel disabled.
TEST_F(InputWindowTest, BusyStateIsOnTheScreenBeforeTheCopyStarts) {
    MakeUserData();
    InputWindow& w = Open(Mode::Create);
    Field(w).SetText("Painted");
    w.Show();
    // Lets the window paint before the idle image is taken.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* window = w.Widget();
    // Grabs the window as shown on screen, not as drawn off screen, so only what has really been
    // painted counts.
    const auto onScreen = [window] {
        return window->screen()->grabWindow(window->winId()).toImage();
    };
    // Cuts out one control's area, mapped into window coordinates, from a grabbed image.
    const auto part = [&](const QImage& image, const char* control) {
        const QWidget* c = w.Control<RectControl>(control).Widget();
        return image.copy(QRect(c->mapTo(window, QPoint(0, 0)), c->size()));
    };
    const QImage idle = onScreen();
    ASSERT_FALSE(idle.isNull());
    QImage atWork;
    // The waiter receives the long work; the first call grabs the screen before running the work,
    // so the image shows the state just before the copy.
    LongWork::SetWaiter([&](const std::function<void()>& work) {
        if (atWork.isNull())
            atWork = onScreen();
        work();
    });
    PressOK(w);
    // Restores the default waiter so later tests do not grab the screen.
    LongWork::SetWaiter({});
    // If the waiter never ran, the operation had no long work and the comparison would prove
    // nothing.
    ASSERT_FALSE(atWork.isNull()) << "no long work";
    for (const char* control : {"ButtonOK", "ButtonCancel", "StatusInput", "ProgressInput"})
        EXPECT_FALSE(part(atWork, control) == part(idle, control)) << control;
    EXPECT_TRUE(w.IsClosed());
}

// An item that appeared under the name while the profile was being built is left alone,
// reported as the name being taken, and the copy goes away.
TEST_F(InputWindowTest, NameTakenMeanwhileIsReported) {
    MakeUserData();
    InputWindow& w = Open(Mode::Create);
    Field(w).SetText("Race");
    // Another user's new folder appears while the profile is being copied.
    bool made = false;
    // Runs the copy, then makes the folder once; std::exchange returns false only on the first
    // call, so later long work is left alone.
    LongWork::SetWaiter([&](const std::function<void()>& work) {
        work();
        if (!std::exchange(made, true))
            fs::create_directory(profiles / "Race");
    });
    PressOK(w);
    LongWork::SetWaiter({});
    ASSERT_EQ(host.Dialogs().size(), 1u);
    EXPECT_EQ(host.Dialogs()[0].dialog.message, "A Profile with the same name already exists.");
    EXPECT_EQ(host.Dialogs()[0].dialog.explanation, "Please enter a different profile name.");
    ExpectIdleAndOpen(w);
    // The other folder stays, empty, and the dialog's own copy is gone.
    EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Race"});
    EXPECT_TRUE(fs::is_empty(profiles / "Race"));
    // Nothing was recorded or written, since the profile was not made.
    EXPECT_TRUE(Prefs::mLastFolderCopied.empty());
    EXPECT_FALSE(fs::exists(settings));
}

// An unexpected failure in the middle of the operation (here the platform fails while it
// shows the copy's failure alert) leaves no half-made profile: the name stays free, and OK
// fails the same way again.
TEST_F(InputWindowTest, UnexpectedFailureLeavesNoProfile) {
    WriteFile(profiles / "Source/a.fcset");
    // The socket sits between two plain files, so the copy fails partway.
    MakeSocket(profiles / "Source/b-socket");
    WriteFile(profiles / "Source/c.fcset");
    InputWindow& w = Open(Mode::Duplicate);
    Field(w).SetText("Copy");
    // Two passes show that after a failure the name is still free and OK fails the same way again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        host.Clear();
        // Throws only for the copy's own failure alert; the report alert that follows is shown
        // normally.
        host.onShow = [&](const MessageDialog& d) {
            if (d.explanation ==
                "An error occurred when duplicating the Selected Profile into the New Profile.")
                throw RuntimeException("the alert could not be shown");
        };
        PressOK(w);
        // The alert that threw is not among the recorded dialogs; only the report alert is.
        ASSERT_EQ(host.Dialogs().size(), 1u);
        EXPECT_EQ(host.Dialogs()[0].dialog.message,
                  "Data could not be duplicated into a New Profile.");
        EXPECT_EQ(host.Dialogs()[0].dialog.explanation, Report("InputWindow.DuplicateProfile"));
        ExpectIdleAndOpen(w);
        // No part of the copy is left in Profiles after either pass.
        EXPECT_EQ(Entries(profiles), std::vector<std::string>{"Source"});
    }
}

}  // namespace
