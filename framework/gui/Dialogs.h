#pragma once

#include <functional>
#include <string>

#include "FolderItem.h"
#include "MessageDialog.h"

// The desktop's message box for MessageDialog and the alert sound; the program installs it
// with SetDialogHost (tests install a scripted host instead).
class QtDialogHost : public DialogHost {
public:
    MessageDialog::Pressed ShowMessageDialog(const MessageDialog& dialog) override;
    void Beep() override;
};

// A simple message box with the text and one OK button.
void MsgBox(const std::string& text);

// The desktop's folder chooser. It opens over the window in front (over a sheet's window for a
// sheet), made smaller where that window is smaller than the chooser.
class SelectFolderDialog {
public:
    std::string title;
    std::string promptText;
    std::string actionButtonCaption;
    std::string cancelButtonCaption;
    FolderItem initialDirectory;

    // The chosen folder, or a Nil item when the user cancelled.
    FolderItem ShowModal() const;

    // Test seam: ShowModal returns what the responder returns for the dialog instead of
    // showing the chooser. An empty function restores the real chooser.
    using Responder = std::function<FolderItem(const SelectFolderDialog&)>;
    static void SetResponderForTesting(Responder responder);
};
