#include "NewProfileFolder.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "Locations.h"
#include "Transfer.h"

namespace {

constexpr const char* kTemporaryPrefix = ".hv-new-";
constexpr int kCreationAttempts = 8;  // a name in use already is tried again with another

std::string TemporaryName() {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
    return kTemporaryPrefix + std::string(digits);
}

}  // namespace

NewProfileFolder::NewProfileFolder(const FolderItem& profiles) : profiles_(profiles) {
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
        FolderItem temporary = profiles_.Child(TemporaryName());
        temporary.CreateAsFolder();
        if (temporary.LastErrorCode() == EEXIST)
            continue;
        if (Globals::IsPresent(temporary)) {
            temporary.SetPermissions(0700);
            folder_ = temporary;
        }
        return;
    }
}

NewProfileFolder::~NewProfileFolder() {
    Discard();
}

NewProfileFolder::Result NewProfileFolder::Commit(const std::string& name) {
    if (folder_.IsNil() || committed_ || !IsOwnFolder())
        return Result::Failed;
    Globals::SetPermissions(folder_);
    // The rename never replaces an existing item; afterwards folder_ names the profile.
    folder_.SetName(name);
    if (folder_.LastErrorCode() != 0)
        return profiles_.TrueChild(name).Exists() ? Result::Taken : Result::Failed;
    committed_ = true;
    return Result::Done;
}

void NewProfileFolder::Discard() noexcept {
    if (folder_.IsNil() || committed_)
        return;
    try {
        if (IsOwnFolder()) {
            Globals::DeleteContentsOfFolder(folder_);
            folder_.Delete();
        }
    } catch (const std::exception&) {
        // What cannot be removed stays, hidden.
    }
    folder_ = {};
}

bool NewProfileFolder::IsOwnFolder() const {
    return profiles_.TrueChild(folder_.Name()).Directory();
}
