#pragma once

#include <string>
#include <string_view>

// The line end of texts of several lines: alerts' explanations, labels, the settings file.
inline constexpr const char* EndOfLine = "\n";

// Text helpers with the framework's comparison rules: comparisons ignore letter case.
// All texts are UTF-8.
namespace Text {

bool EqualsNoCase(const std::string& a, const std::string& b);
// 1-based position of needle in haystack ignoring case, 0 when absent (like InStr).
int InStr(const std::string& haystack, const std::string& needle);
bool Contains(const std::string& haystack, const std::string& needle);
// Replaces every occurrence of what (ignoring case) by with.
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with);
// The last n characters (the whole text when it is shorter), counted in characters.
std::string Right(const std::string& text, int n);
// Orders two texts ignoring case; negative, zero or positive.
int CompareNoCase(const std::string& a, const std::string& b);
// True when the bytes are valid UTF-8 (names on disk need not be).
bool IsValidUtf8(const std::string& text);
// The length of the valid UTF-8 sequence that starts at text[i]; 0 when the byte there starts
// none (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF or cut short).
size_t Utf8SequenceAt(const std::string& text, size_t i);

// Names are bytes. How one is shown: a name that is valid UTF-8 as it is; in one that is not,
// every byte outside valid UTF-8 as \xNN (two upper-case hex digits) and a backslash of its
// own as two, so that the marks read back unambiguously (Unmarked).
std::string ShownName(const std::string& name);
// The marked form itself: every byte outside valid UTF-8 as \xNN, a backslash as two. With
// `allowed`, a valid sequence it refuses is marked byte by byte too.
std::string Marked(const std::string& text, bool (*allowed)(std::string_view sequence) = nullptr);
// The bytes of a marked text: \xNN gives the byte, two backslashes one; everything else stays.
std::string Unmarked(const std::string& marked);

}  // namespace Text

// The number at the start of a text (optional blanks, sign, digits, decimal point,
// exponent); 0 when the text does not start with a number.
double Val(const std::string& text);

// Decimal text of a number, as the framework's Str does.
std::string Str(long long value);
