/*
 * Drives the desktop's message-box host against real Qt message boxes. Each test builds a
 * MessageDialog and queues a zero-delay timer. The timer finds the visible QMessageBox, records
 * its icon, buttons, texts and text formats into a Seen, and answers it with a caption click or a
 * Return or Escape key event. QtDialogHost::ShowMessageDialog blocks while the box is up, so the
 * timer has to be queued before that call. The Pressed value it returns is then checked against
 * what each answer should give for each kind of alert that Kind builds.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Dialogs.h"
#include "MessageDialog.h"

namespace {

// What the desktop's message box showed.
struct Seen {
    // NoIcon by default, so a Seen the timer never filled records no icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::string> buttons;  // captions, in the box's order
    std::string defaultButton;
    std::string escapeButton;
    std::string message;
    std::string explanation;
    // Stays AutoText when the label is not found, so a missing label fails the PlainText checks
    // instead of passing them.
    Qt::TextFormat messageFormat = Qt::AutoText;
    Qt::TextFormat explanationFormat = Qt::AutoText;
};

// Returns the first visible QMessageBox among the top-level widgets, or nullptr when none is
// visible. ShowAndAnswer uses it to find the box and, after the answer, to check the box is gone.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// A null button gives an empty caption, so a box with no default or escape button records "", as
// the table's empty entries expect.
std::string Caption(const QAbstractButton* b) {
    return b ? b->text().toStdString() : std::string();
}

Seen Inspect(QMessageBox& box) {
    Seen s;
    s.icon = box.icon();
    for (QAbstractButton* b : box.buttons()) s.buttons.push_back(Caption(b));
    // Sorting makes the button comparison independent of the order the box lays its buttons out
    // in.
    std::sort(s.buttons.begin(), s.buttons.end());
    s.defaultButton = Caption(box.defaultButton());
    s.escapeButton = Caption(box.escapeButton());
    s.message = box.text().toStdString();
    s.explanation = box.informativeText().toStdString();
    // The labels are looked up by their Qt object names; when one is absent its format keeps the
    // AutoText default.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        s.messageFormat = label->textFormat();
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        s.explanationFormat = label->textFormat();
    return s;
}

// Shows the dialog through the desktop's host; once the box is up, records it and answers it
// with `answer`: a button's caption, "Return" or "Escape".
MessageDialog::Pressed ShowAndAnswer(const MessageDialog& d, const std::string& answer,
                                     Seen& seen) {
    // Stays false when the timer finds no visible box; the EXPECT after the call reports that
    // case.
    bool answered = false;
    // A zero-delay timer fires from the event loop, which is only running once the blocking call
    // below shows the box. That is why the timer is queued first.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = OpenBox();
        if (!box)
            return;
        answered = true;
        seen = Inspect(*box);
        // Keys go through the box's own key handling, so they test which button the box maps
        // Return and Escape to, not a direct click.
        if (answer == "Return" || answer == "Escape") {
            QKeyEvent key(QEvent::KeyPress, answer == "Return" ? Qt::Key_Return : Qt::Key_Escape,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(box, &key);
            return;
        }
        // Every button whose caption matches is clicked; an unknown caption clicks nothing and
        // leaves the box open.
        for (QAbstractButton* b : box->buttons())
            if (Caption(b) == answer)
                b->click();
    });
    QtDialogHost host;
    const MessageDialog::Pressed pressed = host.ShowMessageDialog(d);
    EXPECT_TRUE(answered) << "no message box was shown";
    // After the answer, no message box may still be visible.
    EXPECT_EQ(OpenBox(), nullptr);
    return pressed;
}

// The alerts' kinds: one OK button with the caution or the note icon; "Delete" and
// "Cancel" with the caution icon; "Selected Profile", "Create New Profile" and "Cancel"
// with the note icon; one OK button without an icon of its own.
MessageDialog Kind(const std::string& kind) {
    // Every kind gets the same message and explanation, so the table test can check them with
    // fixed strings.
    MessageDialog d;
    d.message = "Message";
    d.explanation = "Explanation";
    if (kind == "warning") {
        d.SetIcon(MessageDialog::kIconCaution);
    } else if (kind == "notice") {
        d.SetIcon(MessageDialog::kIconNote);
    } else if (kind == "delete") {
        d.SetIcon(MessageDialog::kIconCaution);
        d.actionButton.caption = "Delete";
        d.cancelButton = {"Cancel", true};
    } else if (kind == "three") {
        d.SetIcon(MessageDialog::kIconNote);
        d.actionButton.caption = "Selected Profile";
        d.cancelButton = {"Cancel", true};
        d.alternateActionButton = {"Create New Profile", true};
    }
    return d;
}

TEST(QtDialogHostTest, EachKindShowsItsIconAndButtonsAndAnswersAsPressed) {
    using P = MessageDialog::Pressed;
    struct Case {
        const char* kind;
        QMessageBox::Icon icon;
        std::vector<std::string> buttons;  // sorted
        const char* defaultButton;
        const char* escapeButton;  // "" when the box has none set
        std::vector<std::pair<const char*, P>> answers;
    };
    const Case cases[] = {
        {"warning",
         QMessageBox::Warning,
         {"OK"},
         "OK",
         "",
         {{"OK", P::Action}, {"Return", P::Action}, {"Escape", P::Action}}},
        {"notice",
         QMessageBox::Information,
         {"OK"},
         "OK",
         "",
         {{"OK", P::Action}, {"Return", P::Action}, {"Escape", P::Action}}},
        {"other",
         QMessageBox::NoIcon,
         {"OK"},
         "OK",
         "",
         {{"OK", P::Action}, {"Escape", P::Action}}},
        {"delete",
         QMessageBox::Warning,
         {"Cancel", "Delete"},
         "Delete",
         "Cancel",
         {{"Delete", P::Action},
          {"Cancel", P::Cancel},
          {"Return", P::Action},
          {"Escape", P::Cancel}}},
        {"three",
         QMessageBox::Information,
         {"Cancel", "Create New Profile", "Selected Profile"},
         "Selected Profile",
         "Cancel",
         {{"Selected Profile", P::Action},
          {"Create New Profile", P::Alternate},
          {"Cancel", P::Cancel},
          {"Return", P::Action},
          {"Escape", P::Cancel}}},
    };
    // Each kind and answer pair opens a fresh box: 3 + 3 + 2 + 4 + 5 gives 17 boxes in all.
    for (const Case& c : cases) {
        for (const auto& [answer, expected] : c.answers) {
            // Names the kind and the answer in any failure inside this iteration.
            SCOPED_TRACE(std::string(c.kind) + " answered with " + answer);
            Seen seen;
            EXPECT_EQ(ShowAndAnswer(Kind(c.kind), answer, seen), expected);
            EXPECT_EQ(seen.icon, c.icon);
            EXPECT_EQ(seen.buttons, c.buttons);
            EXPECT_EQ(seen.defaultButton, c.defaultButton);
            EXPECT_EQ(seen.escapeButton, c.escapeButton);
            EXPECT_EQ(seen.message, "Message");
            EXPECT_EQ(seen.explanation, "Explanation");
        }
    }
}

// File names in an archiver's output, say, are shown as they are: no markup, no links.
TEST(QtDialogHostTest, MessageAndExplanationArePlainText) {
    MessageDialog d = Kind("warning");
    // The text carries tags, a link and an ampersand. The box must show it byte for byte, and both
    // labels must be in PlainText so none of it is rendered.
    d.message = "<b>Your Backup could not be completed.</b>";
    d.explanation =
        "Error Code: 12, Result: <a href=\"file:///etc\">AllUserProfiles.zip</a> & <i>x</i>\n\n"
        "second part";
    Seen seen;
    ShowAndAnswer(d, "OK", seen);
    EXPECT_EQ(seen.message, d.message);
    EXPECT_EQ(seen.explanation, d.explanation);
    EXPECT_EQ(seen.messageFormat, Qt::PlainText);
    EXPECT_EQ(seen.explanationFormat, Qt::PlainText);
}

}  // namespace
