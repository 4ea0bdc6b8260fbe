/*
 * Routes dialogs and the alert sound through one process-wide host pointer. SetDialogHost stores
 * the pointer, CurrentDialogHost falls back to a console host while none is stored, and ShowModal
 * and Beep forward to whichever host is current.
 */
#include "MessageDialog.h"

#include <iostream>

namespace {

class ConsoleDialogHost : public DialogHost {
public:
    MessageDialog::Pressed ShowMessageDialog(const MessageDialog& d) override {
        std::cerr << d.message;
        if (!d.explanation.empty())
            std::cerr << "\n" << d.explanation;
        std::cerr << std::endl;
        // The console host answers every dialog with the action button, whatever buttons are
        // visible.
        return MessageDialog::Pressed::Action;
    }
    void Beep() override { std::cerr << '\a' << std::flush; }
};

DialogHost*& Installed() {
    static DialogHost* host = nullptr;
    return host;
}

}  // namespace

void SetDialogHost(DialogHost* host) {
    Installed() = host;
}

DialogHost& CurrentDialogHost() {
    static ConsoleDialogHost console;
    return Installed() ? *Installed() : console;
}

MessageDialog::Pressed MessageDialog::ShowModal() const {
    return CurrentDialogHost().ShowMessageDialog(*this);
}

void Beep() {
    CurrentDialogHost().Beep();
}
