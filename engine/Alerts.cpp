/*
 * Shows one-off modal alerts through MessageDialog. Every alert beeps, then sets the icon, message
 * and explanation before running the dialog modally. Warnings and notices share a one-button path
 * and differ only in icon. AlertChoice adds buttons for kinds 1 and 3 and turns the pressed button
 * into a small integer.
 */
#include "Alerts.h"

#include "MessageDialog.h"

namespace Globals {

namespace {

void ShowSingleButtonAlert(int icon, const std::string& message, const std::string& explanation) {
    MessageDialog d;
    Beep();
    d.SetIcon(icon);
    d.message = message;
    d.explanation = explanation;
    d.ShowModal();
}

}  // namespace

std::string SupportReport(const std::string& label) {
    return std::string(kSupportReport) + label + " Error.";
}

void AlertWarning(const std::string& message, const std::string& explanation) {
    ShowSingleButtonAlert(MessageDialog::kIconCaution, message, explanation);
}

void AlertNotice(const std::string& message, const std::string& explanation) {
    ShowSingleButtonAlert(MessageDialog::kIconNote, message, explanation);
}

int AlertChoice(const std::string& message, const std::string& explanation, int kind) {
    MessageDialog d;
    Beep();
    // Any other kind keeps the dialog's own default icon and buttons. Kind 1 gives a caution icon
    // with Cancel and Delete. Kind 3 gives a note icon with Cancel, "Selected Profile" and "Create
    // New Profile".
    if (kind == 1 || kind == 3) {
        d.SetIcon(kind == 1 ? MessageDialog::kIconCaution : MessageDialog::kIconNote);
        d.cancelButton = {"Cancel", true};
        d.actionButton.caption = kind == 1 ? "Delete" : "Selected Profile";
        if (kind == 3)
            d.alternateActionButton = {"Create New Profile", true};
    }
    d.message = message;
    d.explanation = explanation;
    switch (d.ShowModal()) {
        case MessageDialog::Pressed::Action:
            return 1;
        case MessageDialog::Pressed::Cancel:
            return 2;
        case MessageDialog::Pressed::Alternate:
            return 3;
        // Any other Pressed value gives 0, as does every result of a kind whose buttons were not
        // set here.
        default:
            return 0;
    }
}

}  // namespace Globals
