/*
 * Checks the text helpers by worked cases: Val's reading of a leading number, case-insensitive
 * comparison and search, Base64 line wrapping and decoding, Date's SQL form, XML path queries and
 * parse errors, and the line end constant. Each test stands alone and needs no shared state.
 */
#include <gtest/gtest.h>

#include "Base64.h"
#include "Date.h"
#include "Exceptions.h"
#include "Sandbox.h"
#include "Text.h"
#include "Xml.h"

// Only a leading decimal number counts: "0x10" stops after its "0", "1e" with no exponent digits
// reads as 1, "inf" is not taken as a number, and leading blanks are skipped.
TEST(Val, ReadsTheNumberAtTheStartOfATextAndZeroWhenThereIsNone) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},  {"-7", -7},    {"  42px", 42}, {"3.75", 3.75}, {"1e3", 1000},
        {"+5", 5},   {"", 0},       {"abc", 0},     {".", 0},       {"-", 0},
        {"0x10", 0}, {"12abc", 12}, {"1e", 1},      {"inf", 0},     {".5", 0.5},
    };
    // The text is printed in quotes so that a failing case with an empty or blank text can still
    // be told apart.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(Text, ComparesIgnoringCase) {
    EXPECT_TRUE(Text::EqualsNoCase("Final Cut Pro", "final cut PRO"));
    // Positions count from 1: "Bars" begins at the eighth character, so the result is 8, and a
    // miss gives 0.
    EXPECT_EQ(Text::InStr("Button Bars", "BARS"), 8);
    EXPECT_EQ(Text::InStr("abc", "x"), 0);
    EXPECT_EQ(Text::ReplaceAll("a:b:C", ":", "_"), "a_b_C");
    // Asking for more characters than the text holds gives the whole text.
    EXPECT_EQ(Text::Right("abc", 5), "abc");
    // Right counts characters, not bytes: the last five characters keep the final accented letter
    // whole.
    EXPECT_EQ(Text::Right("Äbcdéf", 5), "bcdéf");
}

// 200 bytes encode to 268 characters (67 groups of four), which is three full lines of 76 and a
// last line of 40.
TEST(Base64, WrapsLinesAndDecodesAnyLineEnds) {
    const std::string data(200, 'q');
    const std::string encoded = EncodeBase64(data, 76);
    size_t start = 0, lines = 0;
    for (size_t nl; (nl = encoded.find('\n', start)) != std::string::npos; start = nl + 1) {
        EXPECT_EQ(nl - start, 76u);
        ++lines;
    }
    // Each counted line end follows exactly 76 characters, so three line ends mean the last 40
    // characters carry no line end after them.
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(DecodeBase64(encoded), data);
    std::string crlf;
    // Each line feed becomes a carriage return and line feed, so the decoder must skip both kinds
    // of line end.
    for (char c : encoded) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(DecodeBase64(crlf), data);
    EXPECT_EQ(EncodeBase64("", 76), "");
}

TEST(Date, SQLDateTimeIsLocalTime) {
    const auto when = testsupport::LocalTime(2008, 11, 23, 14, 5, 9);
    // The clock fields come back as given, with no shift to another time zone.
    EXPECT_EQ(Date(when).SQLDateTime(), "2008-11-23 14:05:09");
}

TEST(Xml, QueriesPathsAndReportsParserErrors) {
    XmlDocument doc(
        "<?xml version=\"1.0\"?>\n<preferences><top value=\"5\"/><top value=\"6\"/>"
        "<library>abc</library></preferences>");
    // A path starts at the root element and matches every element along it, so both top elements
    // are found, in document order.
    const auto tops = doc.Xql("preferences/top");
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0].GetAttribute("value"), "5");
    EXPECT_EQ(tops[0].GetAttribute("missing"), "");
    const auto lib = doc.Xql("preferences/library");
    ASSERT_EQ(lib.size(), 1u);
    EXPECT_TRUE(lib[0].FirstChild().IsTextNode());
    EXPECT_EQ(lib[0].FirstChild().Value(), "abc");
    // A path whose first step is not the root element finds nothing and throws nothing.
    EXPECT_TRUE(doc.Xql("other/top").empty());
    // Unbalanced tags and an empty text both throw rather than giving an empty document.
    EXPECT_THROW(XmlDocument("<preferences><top></preferences>"), XmlException);
    EXPECT_THROW(XmlDocument(""), XmlException);
}

TEST(Text, EndOfLineIsOneLineFeed) {
    EXPECT_STREQ(EndOfLine, "\n");
}

TEST(Text, ASCIIShortcutsAgreeWithTheFullComparison) {
    // Characters beyond ASCII fold into ASCII letters: the KELVIN SIGN and the long s.
    EXPECT_TRUE(Text::EqualsNoCase("\xe2\x84\xaa", "k"));
    EXPECT_TRUE(
        Text::Contains("x.fc\xc5\xbf"
                       "et",
                       "FCSET"));
    EXPECT_TRUE(Text::EqualsNoCase("BUTTON bars", "Button Bars"));
    EXPECT_FALSE(Text::EqualsNoCase("Button Bar", "Button Bars"));
    // The search ignores case: the name begins after the four characters "old ", so at position 5.
    EXPECT_EQ(Text::InStr("old com.apple.finalcutpro.plist.bak", "com.apple.FinalCutPro.plist"), 5);
    EXPECT_EQ(Text::Right("caf\xc3\xa9.fcset", 5), "fcset");
    // The last five characters include a two-byte letter, so the result holds six bytes.
    EXPECT_EQ(Text::Right("x.fcs\xc3\xa9t", 5), "fcs\xc3\xa9t");
}
