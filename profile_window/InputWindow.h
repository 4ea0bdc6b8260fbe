#pragma once

#include <string>

#include "FolderItem.h"
#include "Window.h"

struct NewProfileOperation;

// The name-entry dialog: asks for a profile's name and then performs the operation that
// needs it: storing Final Cut Pro's current configuration into a new profile (store),
// creating a new profile from all of Final Cut Pro's user data (create), duplicating a
// profile or renaming one.
//
// The opener takes the dialog with TakeInputWindow(), calls exactly one Populate method
// and shows it with Window::Show; it does not wait. OK checks the name and runs the
// operation to its end; a successful operation closes the dialog, an alert that stops it
// leaves the dialog open and idle with the typed text. While files are copied the dialog
// is busy and refuses to close, and so refuses a quit of the application.
//
// Names are bytes: a proposed name is the folder's own, shown as the profile list shows it,
// and stays byte for byte unless the user edits it. A name is taken when the Profiles folder
// holds an item of that name, or of that name in other letter case (the profile being renamed
// included), compared as the list compares them. A new profile is built under a
// hidden temporary name and appears under its name only when complete (NewProfileFolder);
// after a failure no part of it remains.
//
// Controls (found by name): LabelInput, FieldInput, ButtonCancel, ButtonOK, LabelLimit,
// ProgressInput, StatusInput.
class InputWindow : public Window {
public:
    void PopulateRename(const FolderItem& profileFolder);
    void PopulateCreate();
    void PopulateDuplicate(const FolderItem& profileFolder);
    void PopulateStored();

    void Event_Open() override;
    bool Event_CancelClose(bool appQuitting) override;
    bool Event_KeyDown(const std::string& key) override;

protected:
    void Layout() override;
    void CreateControls() override;

private:
    // The modes, as kept in mFunctionKind.
    enum FunctionKind { kCreate = 0, kDuplicate = 1, kRename = 2, kStore = 3 };

    void CreateControls0();
    void ButtonCancel_Action();
    void ButtonOK_Action();
    void SetMode(const char* title, const char* prompt, const char* caption, int kind);
    // Proposes a name (the bytes of a folder's name): the field shows it as the profile list
    // does, selected, so that typing replaces it.
    void ProposeName(const std::string& name);
    // The name the field stands for: the proposed bytes while the field shows the proposal
    // unedited; an edit of a proposal shown with marks keeps the bytes its marks stand for.
    std::string FieldName() const;

    void ProcessRequest();
    void RenameProfile();
    void StoreActive();
    void CreateNewProfile();
    void DuplicateProfile();
    // The steps of store, create and duplicate.
    void BuildNewProfile(const NewProfileOperation& op);
    void DisableBefore();
    void EnableAfter();

    int mFunctionKind = kCreate;
    FolderItem mSourceFolder;
    FolderItem mSourcePlist;
    std::string mNewProfileName;
    std::string mProposedName;   // bytes
    std::string mProposedShown;  // as the field showed them
    bool mCloseAllowed = false;
    std::string mFunctionStatus;
};

// The name-entry dialog for an opener: the last open InputWindow among the application's
// windows (a dialog still open is used again, keeping its field), otherwise a new one.
InputWindow& TakeInputWindow();
