#include <gtest/gtest.h>

#include "Exceptions.h"
#include "FolderItem.h"
#include "Sandbox.h"
#include "SpecialFolder.h"
#include "TextStream.h"

namespace fs = std::filesystem;
using testsupport::SandboxTest;

class FolderItemTest : public SandboxTest {};

TEST_F(FolderItemTest, NilItemRaisesOnUse) {
    FolderItem nil;
    EXPECT_TRUE(nil.IsNil());
    EXPECT_THROW(nil.Exists(), NilObjectException);
    EXPECT_THROW(nil.Name(), NilObjectException);
}

TEST_F(FolderItemTest, ItemsAreNumberedFromOneInNameOrderAndLinksResolve) {
    WriteFile(root / "d/b.txt");
    WriteFile(root / "d/a.txt");
    fs::create_symlink(root / "d/a.txt", root / "d/c-link");
    fs::create_symlink(root / "d/gone", root / "d/e-broken");
    FolderItem d(root / "d");
    ASSERT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Item(1).Name(), "a.txt");
    EXPECT_EQ(d.Item(3).Name(), "a.txt");  // the link resolved to its target
    EXPECT_EQ(d.TrueItem(3).Name(), "c-link");
    EXPECT_TRUE(d.Item(4).IsNil());  // target gone
    EXPECT_EQ(d.TrueItem(4).Name(), "e-broken");
    EXPECT_TRUE(d.Item(0).IsNil());
    EXPECT_TRUE(d.Item(5).IsNil());
}

TEST_F(FolderItemTest, FailedOperationOnAChildIsSeenOnItsFolder) {
    fs::create_directories(root / "src");
    FolderItem src(root / "src");
    FolderItem missing = src.Child("nothing");
    missing.Delete();
    EXPECT_NE(missing.LastErrorCode(), 0);
    EXPECT_EQ(src.LastErrorCode(), missing.LastErrorCode());
}

TEST_F(FolderItemTest, CopyNeverReplacesAnExistingItem) {
    WriteFile(root / "a/f", "new");
    WriteFile(root / "b/f", "old");
    FolderItem dest(root / "b");
    FolderItem(root / "a").Child("f").CopyFileTo(dest);
    EXPECT_EQ(dest.LastErrorCode(), EEXIST);
    EXPECT_EQ(ReadFile(root / "b/f"), "old");
}

TEST_F(FolderItemTest, CopiesAFolderWithEverythingInIt) {
    WriteFile(root / "a/Button Bars/x/y.fcbtb", "data");
    FolderItem dest(root / "b");
    dest.CreateAsFolder();
    FolderItem(root / "a").Child("Button Bars").CopyFileTo(dest);
    EXPECT_EQ(dest.LastErrorCode(), 0);
    EXPECT_EQ(ReadFile(root / "b/Button Bars/x/y.fcbtb"), "data");
    EXPECT_EQ(Entries(root / "b"), std::vector<std::string>{"Button Bars"});
}

TEST_F(FolderItemTest, RenameNeverReplacesAnotherItem) {
    WriteFile(root / "one", "1");
    WriteFile(root / "two", "2");
    FolderItem one(root / "one");
    one.SetName("two");
    EXPECT_EQ(one.LastErrorCode(), EEXIST);
    EXPECT_EQ(ReadFile(root / "two"), "2");
    one.SetName("One");  // a change of case is allowed
    EXPECT_EQ(one.LastErrorCode(), 0);
    EXPECT_EQ(one.Name(), "One");
}

TEST_F(FolderItemTest, MoveToTrashNeverReplacesAnItemAlreadyThere) {
    WriteFile(root / "a/item", "first");
    WriteFile(root / "b/item", "second");
    FolderItem first = FolderItem(root / "a").Child("item");
    first.MoveFileTo(SpecialFolder::Trash());
    EXPECT_EQ(first.LastErrorCode(), 0);
    FolderItem second = FolderItem(root / "b").Child("item");
    second.MoveFileTo(SpecialFolder::Trash());
    EXPECT_EQ(second.LastErrorCode(), 0);
    EXPECT_EQ(Entries(trash).size(), 2u);
    EXPECT_NE(first.NativePath(), second.NativePath());
    EXPECT_EQ(ReadFile(first.NativePath()), "first");
    EXPECT_EQ(ReadFile(second.NativePath()), "second");
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info"));
}

TEST_F(FolderItemTest, TextFileIsReplacedOnlyWhenTheNewTextIsComplete) {
    WriteFile(root / "settings.xml", "old");
    FolderItem f(root / "settings.xml");
    {
        auto out = f.CreateTextFile();
        ASSERT_TRUE(out);
        out->Write("new");
        // dropped without Close: the old file stays
    }
    EXPECT_EQ(ReadFile(root / "settings.xml"), "old");
    auto out = f.CreateTextFile();
    out->Write("new");
    out->Close();
    EXPECT_EQ(ReadFile(root / "settings.xml"), "new");
    EXPECT_FALSE(fs::exists(root / ".settings.xml.partial"));
    for (const auto& name : Entries(root))
        EXPECT_EQ(name.find(".settings.xml."), std::string::npos);
}

TEST_F(FolderItemTest, SaveInfoResolvesBackToTheSameFolder) {
    FolderItem lib(shared / "Harrowby Vantrell Library");
    const std::string info = lib.GetSaveInfo();
    FolderItem back = FolderItem().GetRelative(info);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back.NativePath(), lib.NativePath());
    EXPECT_TRUE(FolderItem().GetRelative("").IsNil());
    EXPECT_TRUE(FolderItem().GetRelative("relative/path").IsNil());
}

TEST_F(FolderItemTest, MoveToTrashFromAFreshHomeLeavesTheWorkingFolderAlone) {
    ASSERT_FALSE(fs::exists(home / ".local"));
    const fs::path work = root / "work";
    fs::create_directories(work);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    WriteFile(root / "a/item", "data");
    FolderItem item = FolderItem(root / "a").Child("item");
    item.MoveFileTo(SpecialFolder::Trash());
    fs::current_path(previous);
    EXPECT_EQ(item.LastErrorCode(), 0);
    EXPECT_EQ(item.NativePath(), trash / "item");
    EXPECT_EQ(ReadFile(trash / "item"), "data");
    EXPECT_TRUE(Entries(work).empty());
}

TEST_F(FolderItemTest, MoveToTrashTakesNamesUpToTheLongestAFileMayHave) {
    for (const size_t length : {size_t(230), size_t(245), size_t(246), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        WriteFile(root / "a" / name, "data");
        FolderItem item = FolderItem(root / "a").Child(name);
        EXPECT_EQ(item.MoveFileTo(SpecialFolder::Trash()), FolderItem::MoveResult::Moved);
        EXPECT_EQ(item.LastErrorCode(), 0);
        EXPECT_FALSE(fs::exists(root / "a" / name));
        EXPECT_EQ(ReadFile(item.NativePath()), "data");
        // The record names where the item was, whole.
        const fs::path record = home / ".local/share/Trash/info" /
                                (item.NativePath().filename().string() + ".trashinfo");
        EXPECT_NE(ReadFile(record).find("Path=" + (root / "a" / name).string() + "\n"),
                  std::string::npos);
    }
}

TEST_F(FolderItemTest, RefusedPermissionChangeIsNotRecordedOnTheFolder) {
    fs::create_directories(root / "a");
    FolderItem folder(root / "a");
    FolderItem missing = folder.Child("missing");
    missing.SetPermissions(0777);
    EXPECT_EQ(missing.LastErrorCode(), ENOENT);
    EXPECT_EQ(folder.LastErrorCode(), 0);
}
