/*
 * Tests of the text helpers: the time stamp built from a clock fixed by Date::SetNowForTesting,
 * the last-action text built from the last folder copied, its stored flag and the trashed flag,
 * and profile-name conversion.
 */
#include <gtest/gtest.h>

#include "Date.h"
#include "PreferenceItems.h"
#include "Prefs.h"
#include "Sandbox.h"
#include "TextHelpers.h"

class TextHelpersTest : public testsupport::SandboxTest {};

TEST_F(TextHelpersTest, TimeStampIsABlankAndTheLocalDateAndTimeWithHyphens) {
    Date::SetNowForTesting(testsupport::LocalTime(2008, 11, 23, 14, 5, 9));
    EXPECT_EQ(Globals::GetTimeStamp(), " 2008-11-23 14-05-09");
    // Twenty characters: a leading blank, ten for the date, a blank, and eight for the time.
    EXPECT_EQ(Globals::GetTimeStamp().size(), 20u);
    EXPECT_EQ("AllUserProfiles" + Globals::GetTimeStamp() + ".zip",
              "AllUserProfiles 2008-11-23 14-05-09.zip");
}

// A non-empty name always wins, and its stored flag picks "Saved" or "Loaded". An empty name gives
// the trashed message only when trashed is set, and otherwise gives empty text.
TEST_F(TextHelpersTest, LastActionTextFollowsTheRecordThenTheTrashedFlag) {
    const struct {
        const char* name;
        bool stored;
        bool trashed;
        const char* text;
    } cases[] = {
        {"", false, true, "[FCP preferences have been Trashed]"},
        {"", false, false, ""},
        {"", true, false, ""},
        {"Editing <Suite>", true, true, "Last Saved: Editing <Suite>"},
        {"Colour", false, true, "Last Loaded: Colour"},
        // The name shows as the profile list shows it.
        {"caf\xE9", false, false, "Last Loaded: caf\\xE9"},
        {"Edit\\Mix", true, false, "Last Saved: Edit\\Mix"},
        {"Edit\\Mix caf\xE9", true, false, "Last Saved: Edit\\\\Mix caf\\xE9"},
    };
    // Each case overwrites all three globals, so no case depends on the one before it.
    for (const auto& c : cases) {
        Prefs::mLastFolderCopied = c.name;
        Prefs::mLastFolderCopiedWasStored = c.stored;
        Globals::mAreActivePrefsTrashed = c.trashed;
        EXPECT_EQ(Globals::GetLastActionText(), c.text) << c.name;
    }
}

// Only the first character is replaced when it is a dot, so "..two" becomes "_.two". Each ':',
// '/', '\\' or '*' becomes '_'.
TEST(ConvertProfileName, ReplacesALeadingDotAndPathCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {".hidden", "_hidden"},
        {"..two", "_.two"},
        {"v1.2 final", "v1.2 final"},
        {"a:b/c\\d*e", "a_b_c_d_e"},
        {"", ""},
        {"Ünïcødé.", "Ünïcødé."},
        {"./..", "__.."},
        {"caf\xE9:\xFF", "caf\xE9_\xFF"},  // bytes that are not UTF-8 stay
    };
    for (const auto& c : cases) EXPECT_EQ(Globals::ConvertProfileName(c.in), c.out) << c.in;
}
