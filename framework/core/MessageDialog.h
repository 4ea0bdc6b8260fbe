#pragma once

#include <string>

// A modal alert: icon, message, explanation and up to three buttons. Showing it goes
// through the current DialogHost: the desktop's message box in the running program, a
// scripted host in tests.
class MessageDialog {
public:
    enum Icon { kIconNote = 0, kIconCaution = 1, kIconStop = 2, kIconQuestion = 3 };

    struct Button {
        std::string caption;
        bool visible = false;
    };

    // Which of the three buttons was pressed.
    enum class Pressed { None, Action, Cancel, Alternate };

    int icon = kIconNote;
    bool iconSet = false;  // false: the dialog's default icon
    std::string title;
    std::string message;
    std::string explanation;
    Button actionButton{"OK", true};
    Button cancelButton{"Cancel", false};
    Button alternateActionButton{"Don't Save", false};

    void SetIcon(int i) {
        icon = i;
        iconSet = true;
    }

    Pressed ShowModal() const;
};

// Shows dialogs and plays the alert sound for the running program.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual MessageDialog::Pressed ShowMessageDialog(const MessageDialog& dialog) = 0;
    virtual void Beep() = 0;
};

// Installs the host (not owned); nullptr restores the built-in one, which writes the
// dialog to standard error and answers with its action button.
void SetDialogHost(DialogHost* host);
DialogHost& CurrentDialogHost();

// The system alert sound.
void Beep();
