/*
 * Resolves each special folder to a FolderItem, preferring a test override stored per Kind over
 * the host's default folder. An empty path from either source yields a default-constructed
 * FolderItem.
 */
#include "SpecialFolder.h"

#include <array>

#include "Host.h"

namespace fs = std::filesystem;

namespace {

std::array<std::optional<fs::path>, 4>& Overrides() {
    static std::array<std::optional<fs::path>, 4> overrides;
    return overrides;
}

// Takes a pointer to a StandardFolders member so that the four getters share one lookup; the
// Kind's value indexes the four overrides.
FolderItem Get(SpecialFolder::Kind kind, fs::path Host::StandardFolders::*member) {
    const auto& o = Overrides()[static_cast<size_t>(kind)];
    const fs::path path = o ? *o : Host::DefaultFolders().*member;
    return path.empty() ? FolderItem() : FolderItem(path);
}

}  // namespace

FolderItem SpecialFolder::Preferences() {
    return Get(Kind::Preferences, &Host::StandardFolders::preferences);
}
FolderItem SpecialFolder::Documents() {
    return Get(Kind::Documents, &Host::StandardFolders::documents);
}
FolderItem SpecialFolder::SharedDocuments() {
    return Get(Kind::SharedDocuments, &Host::StandardFolders::sharedDocuments);
}
FolderItem SpecialFolder::Applications() {
    return Get(Kind::Applications, &Host::StandardFolders::applications);
}
// Trash has no Kind, so no override ever reaches it.
FolderItem SpecialFolder::Trash() {
    return FolderItem(Host::DefaultFolders().trash);
}

void SpecialFolder::SetForTesting(Kind kind, std::optional<fs::path> path) {
    Overrides()[static_cast<size_t>(kind)] = std::move(path);
}

void SpecialFolder::ResetForTesting() {
    Overrides() = {};
}
