#pragma once

#include <string>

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

}  // namespace Text

// The number at the start of a text (optional blanks, sign, digits, decimal point,
// exponent); 0 when the text does not start with a number.
double Val(const std::string& text);

// Decimal text of a number, as the framework's Str does.
std::string Str(long long value);
