/*
 * Decides whether the host application's active preferences are trashed. It looks up the
 * Preferences folder, the kFCPUserDataName folder (creating it when missing) and the plist, then
 * lists the user data folder once and sorts its entries by name ending. The listing sets
 * mAnythingInFCPWorthStoring. While a TrashedTestReuse lives, the innermost one keeps the result
 * and can hand it back. Failures are recorded for TrashedTestError, not thrown.
 */
#include "PreferenceItems.h"

#include <cerrno>

#include "Alerts.h"
#include "Locations.h"
#include "SpecialFolder.h"
#include "Text.h"

namespace Globals {

namespace {

// The innermost live TrashedTestReuse; each object's outer_ links to the one it hides, forming a
// stack.
TrashedTestReuse* currentReuse = nullptr;
// Reset at the start of every AreActivePrefsTrashed call.
int trashedTestError = 0;

// Only the last five characters are compared, ignoring case, so "x.FCSET" matches "fcset".
bool EndsWithAny(const std::string& name, std::initializer_list<const char*> endings) {
    const std::string last5 = Text::Right(name, 5);
    for (const char* e : endings)
        if (Text::EqualsNoCase(last5, e))
            return true;
    return false;
}

}  // namespace

bool IsDesiredItem(const std::string& name) {
    if (EndsWithAny(name, {"fcset", "fcbtb", "fcmap", "fcwnl"}))
        return true;
    for (const char* folder :
         {"Button Bars", "Column Layouts", "Keyboard Layouts", "Window Layouts", "Custom Settings"})
        if (Text::EqualsNoCase(name, folder))
            return true;
    return false;
}

bool IsCacheFile(const std::string& name) {
    return EndsWithAny(name, {"fcmch", "fcpch"});
}

bool IsExcludeFileMatch(const std::string& name) {
    // The cache endings are searched in the last six characters, so a single trailing character
    // after "fcmch" still matches. The plist name matches anywhere in the name.
    const std::string last6 = Text::Right(name, 6);
    return Text::Contains(name, kPlistFCPName) || Text::Contains(last6, "fcmch") ||
           Text::Contains(last6, "fcpch");
}

bool IsExcludeFolderMatch(const std::string&) {
    return false;
}

// Pushes this object on the stack; the destructor pops it, so objects must end in reverse order of
// creation.
TrashedTestReuse::TrashedTestReuse(std::optional<TrashedTestResult> kept)
    : kept_(kept), outer_(currentReuse) {
    currentReuse = this;
}

TrashedTestReuse::~TrashedTestReuse() {
    currentReuse = outer_;
}

int TrashedTestError() {
    return trashedTestError;
}

FolderItem LookUpActive(const char* name, int& error) {
    error = 0;
    const FolderItem prefs = SpecialFolder::Preferences();
    if (prefs.IsNil())
        return {};
    FolderItem item = prefs.Child(name);
    error = item.LookUp();
    if (error == 0)
        return item;
    // A missing item is not a failure: it gives Nil with error 0.
    if (error == ENOENT)
        error = 0;
    return {};
}

FolderItem CreateUserDataFolder(int& error) {
    error = 0;
    FolderItem created = SpecialFolder::Preferences().Child(kFCPUserDataName);
    created.CreateAsFolder();
    error = created.LastErrorCode();
    // Made meanwhile by someone else (Final Cut Pro itself): it is there all the same.
    if (error == 0 || error == EEXIST)
        error = created.LookUp();
    return error == 0 ? created : FolderItem();
}

// Every path that cannot tell what is there returns true, with any error kept for
// TrashedTestError.
bool AreActivePrefsTrashed() {
    trashedTestError = 0;
    const FolderItem prefs = SpecialFolder::Preferences();
    if (const int error = prefs.IsNil() ? ENOENT : prefs.LookUp(); error != 0) {
        // A missing Preferences folder counts as trashed but records no error.
        if (error != ENOENT)
            trashedTestError = error;
        return true;
    }

    int error = 0;
    FolderItem userData = LookUpActive(kFCPUserDataName, error);
    if (error != 0) {
        // Not to be taken for a missing folder: nothing is made in its place.
        trashedTestError = error;
        AlertWarning("The 'FCP User Data Folder' could not be read.",
                     std::string(kSupportReport) + "Globals.AreActivePrefsTrashed Error.");
        return true;
    }
    // A freshly created folder is not listed and nothing is kept for reuse.
    if (userData.IsNil()) {
        if (CreateUserDataFolder(error).IsNil())
            AlertWarning("The 'FCP User Data Folder' didn't exist, and could not be created.",
                         std::string(kSupportReport) + "Globals.AreActivePrefsTrashed Error.");
        return true;
    }

    const bool plistPresent = !LookUpActive(kPlistFCPName, error).IsNil();
    if (error != 0) {
        trashedTestError = error;
        return true;
    }
    // Reuse needs a kept result, the same plist presence, and no entry made, removed or renamed
    // since.
    if (currentReuse && currentReuse->kept_ && currentReuse->kept_->plistPresent == plistPresent &&
        currentReuse->kept_->changes.Unchanged(userData)) {
        mAnythingInFCPWorthStoring = currentReuse->kept_->anythingWorthStoring;
        return currentReuse->kept_->trashed;
    }

    // One listing; an entry whose link target is gone counts by its own name. A listing that
    // may serve again is watched from before it.
    FolderChanges changes = currentReuse ? FolderChanges(userData) : FolderChanges();
    // Cleared so the check after listing reflects only the listing itself.
    userData.ClearLastErrorCode();
    const FolderEntries entries = userData.Entries();
    if (userData.LastErrorCode() != 0) {
        trashedTestError = userData.LastErrorCode();
        return true;
    }
    const int count = entries.Count();
    bool found = false;
    mAnythingInFCPWorthStoring = false;
    // Desired entries and cache files both count as found, but only desired ones are worth
    // storing.
    for (int i = 1; i <= count; ++i) {
        const std::string name = entries.Name(i);
        const bool desired = IsDesiredItem(name);
        if (desired || IsCacheFile(name))
            found = true;
        if (desired)
            mAnythingInFCPWorthStoring = true;
    }
    if (!mAnythingInFCPWorthStoring && plistPresent)
        mAnythingInFCPWorthStoring = true;

    // For example, a lone .fcpch file with no plist gives found true and worth-storing false, so
    // the result is not trashed.
    const bool trashed = !found && !plistPresent;
    // Only the innermost object keeps the result; outer objects keep what they had.
    if (currentReuse)
        currentReuse->kept_ = TrashedTestResult{trashed, mAnythingInFCPWorthStoring, plistPresent,
                                                std::move(changes)};
    return trashed;
}

}  // namespace Globals
