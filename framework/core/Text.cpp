#include "Text.h"

#include <QString>
#include <QStringDecoder>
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
    if (IsAscii(std::string_view(a.size() > b.size() ? a : b).substr(common)))
        return false;
    return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

int InStr(const std::string& haystack, const std::string& needle) {
    if (needle.empty())
        return 0;
    if (IsAscii(haystack) && IsAscii(needle)) {
        for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
            if (AsciiEqualNoCase(std::string_view(haystack).substr(i, needle.size()), needle))
                return int(i) + 1;
        return 0;
    }
    return int(Q(haystack).indexOf(Q(needle), 0, Qt::CaseInsensitive)) + 1;
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return InStr(haystack, needle) > 0;
}

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with) {
    if (what.empty())
        return text;
    return S(Q(text).replace(Q(what), Q(with), Qt::CaseInsensitive));
}

std::string Right(const std::string& text, int n) {
    // The last n bytes are the last n characters when they are ASCII.
    if (n >= 0 && size_t(n) <= text.size() &&
        IsAscii(std::string_view(text).substr(text.size() - size_t(n))))
        return text.substr(text.size() - size_t(n));
    const QString t = Q(text);
    return S(n >= t.size() ? t : t.right(n));
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return Q(a).compare(Q(b), Qt::CaseInsensitive);
}

}  // namespace Text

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
    if (i == digitsStart || (i == digitsStart + 1 && text[digitsStart] == '.'))
        return 0;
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
    std::from_chars(text.data() + from, text.data() + i, value);
    return value;
}

std::string Str(long long value) {
    return std::to_string(value);
}

bool Text::IsValidUtf8(const std::string& text) {
    if (IsAscii(text))
        return true;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}
