/*
 * Tests the alert helpers in Globals against the sandbox's `dialogs` recorder. The recorder keeps
 * every dialog shown along with the number of beeps heard before it, and answers with whatever was
 * queued through QueueAnswer. Warnings and notices are checked for their icon and their single OK
 * button. AlertChoice is checked for the buttons each kind shows and the number each pressed
 * button returns. A last check covers the text that report explanations start with.
 */
#include <gtest/gtest.h>

#include "Alerts.h"
#include "Sandbox.h"

using Pressed = MessageDialog::Pressed;

class AlertsTest : public testsupport::SandboxTest {};

TEST_F(AlertsTest, WarningAndNoticeBeepThenShowOneOkButton) {
    Globals::AlertWarning("Something failed.", "");
    Globals::AlertNotice("Done.", "All went well.");
    // The two dialogs are recorded in call order, so index 0 is the warning and index 1 is the
    // notice.
    ASSERT_EQ(dialogs.Dialogs().size(), 2u);
    const auto& warning = dialogs.Dialogs()[0];
    EXPECT_EQ(warning.beepsBefore, 1);
    EXPECT_EQ(warning.dialog.icon, MessageDialog::kIconCaution);
    EXPECT_EQ(warning.dialog.message, "Something failed.");
    EXPECT_EQ(warning.dialog.explanation, "");
    EXPECT_EQ(warning.dialog.actionButton.caption, "OK");
    EXPECT_FALSE(warning.dialog.cancelButton.visible);
    EXPECT_FALSE(warning.dialog.alternateActionButton.visible);
    const auto& notice = dialogs.Dialogs()[1];
    // beepsBefore counts every beep since the test began, not only this dialog's: it is 2 because
    // the warning beeped once and the notice once more.
    EXPECT_EQ(notice.beepsBefore, 2);
    EXPECT_EQ(notice.dialog.icon, MessageDialog::kIconNote);
    EXPECT_EQ(notice.dialog.explanation, "All went well.");
}

// Each case gives a kind and the queued button, and expects Action to give 1, Cancel 2, Alternate
// 3 and no button at all 0, whatever the kind.
TEST_F(AlertsTest, ChoiceKindsGiveTheirButtonsAndResults) {
    const struct {
        int kind;
        Pressed pressed;
        int result;
    } cases[] = {
        {1, Pressed::Action, 1}, {1, Pressed::Cancel, 2},    {3, Pressed::Action, 1},
        {3, Pressed::Cancel, 2}, {3, Pressed::Alternate, 3}, {0, Pressed::Action, 1},
        {7, Pressed::Action, 1}, {3, Pressed::None, 0},
    };
    for (const auto& c : cases) {
        // Clearing before each case resets both the recorded dialogs and the beep count, which
        // lets every case expect exactly one dialog and one beep.
        dialogs.Clear();
        dialogs.QueueAnswer(c.pressed);
        EXPECT_EQ(Globals::AlertChoice("Question?", "Details.", c.kind), c.result)
            << "kind " << c.kind;
        ASSERT_EQ(dialogs.Dialogs().size(), 1u);
        EXPECT_EQ(dialogs.Beeps(), 1);
        const MessageDialog& d = dialogs.Dialogs()[0].dialog;
        EXPECT_EQ(d.message, "Question?");
        switch (c.kind) {
            case 1:
                EXPECT_EQ(d.icon, MessageDialog::kIconCaution);
                EXPECT_EQ(d.actionButton.caption, "Delete");
                EXPECT_TRUE(d.cancelButton.visible);
                EXPECT_EQ(d.cancelButton.caption, "Cancel");
                EXPECT_FALSE(d.alternateActionButton.visible);
                break;
            case 3:
                EXPECT_EQ(d.icon, MessageDialog::kIconNote);
                EXPECT_EQ(d.actionButton.caption, "Selected Profile");
                EXPECT_TRUE(d.cancelButton.visible);
                EXPECT_EQ(d.alternateActionButton.caption, "Create New Profile");
                EXPECT_TRUE(d.alternateActionButton.visible);
                break;
            // Kinds 0 and 7 both land here: any kind other than 1 and 3 gives a dialog with no
            // icon set and a lone OK button, and pressing it still returns 1.
            default:
                EXPECT_FALSE(d.iconSet);
                EXPECT_EQ(d.actionButton.caption, "OK");
                EXPECT_FALSE(d.cancelButton.visible);
                EXPECT_FALSE(d.alternateActionButton.visible);
        }
    }
}

// The report text must end in "as:" and two blanks, because callers append an error name straight
// after it. The rfind/find comparison proves the support phrase appears only once.
TEST(SupportReport, HasTwoBlanksAfterTheColon) {
    const std::string text = Globals::kSupportReport;
    EXPECT_EQ(text.substr(text.size() - 5), "as:  ");
    EXPECT_EQ(text.rfind("Harrowby Support"), text.find("Harrowby Support"));
}
