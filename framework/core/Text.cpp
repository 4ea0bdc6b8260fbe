/*
 * Implements case-insensitive comparison and search, number parsing, and UTF-8 checking and
 * escaping on UTF-8 byte strings. Comparisons take a byte-by-byte path while the bytes involved
 * are ASCII; otherwise they convert to QString and use Qt's case-insensitive routines.
 * Utf8SequenceAt is the one validator: IsValidUtf8 walks a text with it, and Marked uses it to
 * choose which bytes become \xNN, the form Unmarked reverses.
 */
#include "Text.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace {
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// Texts of ASCII characters alone are compared byte by byte, as the full comparison would
// (only characters beyond ASCII fold into ASCII letters).
bool IsAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Folds only A to Z; bytes at or above 0x80 pass through unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}
}  // namespace

namespace Text {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    // Byte by byte while both are ASCII: two ASCII letters at the same place, after equal
    // ASCII text, decide it. Anything beyond ASCII takes the full comparison.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
        if (Lower(char(ca)) != Lower(char(cb)))
            return false;
    }
    if (a.size() == b.size())
        return true;
    // The shorter text equals the longer one's prefix. If the longer one's tail is all ASCII,
    // those extra bytes have nothing to match, so the texts differ: "ab" and "ABc" are unequal. A
    // tail beyond ASCII goes to Qt.
    if (IsAscii(std::string_view(a.size() > b.size() ? a : b).substr(common)))
        return false;
    return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

int InStr(const std::string& haystack, const std::string& needle) {
    // An empty needle yields 0, the same result as an absent needle.
    if (needle.empty())
        return 0;
    if (IsAscii(haystack) && IsAscii(needle)) {
        // Tries every start where the needle still fits: InStr("Hello", "LL") matches at i = 2 and
        // returns 3.
        for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
            if (AsciiEqualNoCase(std::string_view(haystack).substr(i, needle.size()), needle))
                return int(i) + 1;
        return 0;
    }
    // indexOf gives -1 when the needle is absent, so adding 1 yields 0. The position counts
    // QString UTF-16 units, not bytes.
    return int(Q(haystack).indexOf(Q(needle), 0, Qt::CaseInsensitive)) + 1;
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return InStr(haystack, needle) > 0;
}

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with) {
    // An empty search text returns the text unchanged.
    if (what.empty())
        return text;
    return S(Q(text).replace(Q(what), Q(with), Qt::CaseInsensitive));
}

// Example of the fast path: Right("file.txt", 3) checks that "txt" is ASCII and returns it.
std::string Right(const std::string& text, int n) {
    // The last n bytes are the last n characters when they are ASCII.
    if (n >= 0 && size_t(n) <= text.size() &&
        IsAscii(std::string_view(text).substr(text.size() - size_t(n))))
        return text.substr(text.size() - size_t(n));
    const QString t = Q(text);
    // An n at or beyond the length in QString units returns the whole text.
    return S(n >= t.size() ? t : t.right(n));
}

int CompareNoCase(const std::string& a, const std::string& b) {
    // Returns Qt's value as it is, so only its sign carries meaning.
    return Q(a).compare(Q(b), Qt::CaseInsensitive);
}

}  // namespace Text

// Scans the longest prefix made of blanks (spaces and tabs only), a sign, digits, a fraction and
// an exponent, then converts just that range. For example, " -12.5e3x" scans to "-12.5e3" and
// yields -12500.
double Val(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t digitsStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    // No digits at all, or a lone point, give 0: "-", "." and ".x" all return 0, while ".5" goes
    // on.
    if (i == digitsStart || (i == digitsStart + 1 && text[digitsStart] == '.'))
        return 0;
    // An exponent is taken only when a digit follows the e and its sign; "3e" and "3e+" stop
    // before the e and give 3.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            i = j;
        }
    }
    // from_chars does not accept a leading '+' and ignores the C locale.
    size_t from = start;
    if (text[from] == '+')
        ++from;
    double value = 0;
    // The result of from_chars is not checked: a range it refuses leaves value at 0.
    std::from_chars(text.data() + from, text.data() + i, value);
    return value;
}

std::string Str(long long value) {
    return std::to_string(value);
}

bool Text::IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

size_t Text::Utf8SequenceAt(const std::string& text, size_t i) {
    // Past the end, byte() gives 0x100, which lies in no accepted range, so a sequence that is cut
    // short returns 0.
    const auto byte = [&](size_t k) -> unsigned {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0x100;
    };
    const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    // Leads C0 and C1 could only begin overlong two-byte forms, so two-byte leads start at C2.
    if (in(b0, 0xC2, 0xDF))
        return in(byte(i + 1), 0x80, 0xBF) ? 2 : 0;
    if (in(b0, 0xE0, 0xEF)) {
        // After E0 the second byte must be A0 or above, which rejects overlong forms; after ED it
        // must be at most 9F, which rejects surrogates.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        return in(byte(i + 1), lo, hi) && in(byte(i + 2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(b0, 0xF0, 0xF4)) {
        // After F0 the second byte must be 90 or above, which rejects overlong forms; after F4 it
        // must be at most 8F, which stays within U+10FFFF.
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return in(byte(i + 1), lo, hi) && in(byte(i + 2), 0x80, 0xBF) && in(byte(i + 3), 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

std::string Text::ShownName(const std::string& name) {
    return IsValidUtf8(name) ? name : Marked(name);
}

std::string Text::Marked(const std::string& text, bool (*allowed)(std::string_view sequence)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string marked;
    marked.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        size_t length = Utf8SequenceAt(text, i);
        // A valid sequence that the filter refuses is handled from here on as an invalid one.
        if (length != 0 && allowed && !allowed(std::string_view(text).substr(i, length)))
            length = 0;
        if (length == 0) {
            // Every byte of a refused sequence is marked on its own.
            const size_t end = std::max<size_t>(Utf8SequenceAt(text, i), 1);
            for (size_t k = i; k < i + end; ++k) {
                const auto byte = static_cast<unsigned char>(text[k]);
                marked += "\\x";
                marked += kHex[byte >> 4];
                marked += kHex[byte & 0xF];
            }
            i += end;
        } else if (text[i] == '\\') {
            marked += "\\\\";
            i += 1;
        } else {
            marked.append(text, i, length);
            i += length;
        }
    }
    return marked;
}

std::string Text::Unmarked(const std::string& marked) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(marked.size());
    for (size_t i = 0; i < marked.size(); ++i) {
        // The doubled backslash is tested first, so "\\x41" becomes the four characters \x41 and
        // not a byte.
        if (marked[i] == '\\' && i + 1 < marked.size() && marked[i + 1] == '\\') {
            bytes += '\\';
            i += 1;
        } else if (marked[i] == '\\' && i + 3 < marked.size() && marked[i + 1] == 'x' &&
                   hex(marked[i + 2]) >= 0 && hex(marked[i + 3]) >= 0) {
            // Accepts lower-case hex as well; a backslash without a full escape after it is copied
            // as it is.
            bytes += char(hex(marked[i + 2]) << 4 | hex(marked[i + 3]));
            i += 3;
        } else {
            bytes += marked[i];
        }
    }
    return bytes;
}
