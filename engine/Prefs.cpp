#include "Prefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "Alerts.h"
#include "Base64.h"
#include "Exceptions.h"
#include "Locations.h"
#include "SpecialFolder.h"
#include "Text.h"
#include "TextStream.h"
#include "Xml.h"

namespace Prefs {

namespace {

// Window values are whole numbers; a fraction is cut off and values beyond the range of
// an integer are held at its limits.
int ToInteger(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(std::trunc(std::clamp(value, lo, hi)));
}

// The first node of "preferences/<name>", or a nil node.
XmlNode FirstNode(const XmlDocument& doc, const char* name) {
    const auto nodes = doc.Xql(std::string("preferences/") + name);
    return nodes.empty() ? XmlNode() : nodes.front();
}

int ReadNumber(const XmlDocument& doc, const char* name, int fallBack) {
    const XmlNode node = FirstNode(doc, name);
    return node ? ToInteger(Val(node.GetAttribute("value"))) : fallBack;
}

void UseLibrary(const FolderItem& library) {
    mLocationLibrary = library;
    mLocationLibraryParent = library.Parent();
}

void UseDefaultLibraryIfPresent() {
    const FolderItem library = GetLocationLibraryDefault();
    if (Globals::IsPresent(library))
        UseLibrary(library);
}

void ReadLibrary(const XmlDocument& doc) {
    const XmlNode node = FirstNode(doc, "library");
    const XmlNode text = node ? node.FirstChild() : XmlNode();
    // A library element without text is taken as a missing one.
    if (text && text.IsTextNode()) {
        const FolderItem library = FolderItem().GetRelative(DecodeBase64(text.Value()));
        if (Globals::IsPresent(library))
            return UseLibrary(library);
    }
    UseDefaultLibraryIfPresent();
}

// A character the settings file holds (XML 1.0): every other control character and U+FFFE and
// U+FFFF cannot be written even as a reference (tab, CR and LF are written as references).
bool IsXmlCharacter(std::string_view sequence) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(sequence[k]); };
    if (sequence.size() == 1)
        return byte(0) >= 0x20 || byte(0) == '\t' || byte(0) == '\n' || byte(0) == '\r';
    return !(sequence.size() == 3 && byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE);
}

// True when the name is UTF-8 of characters the file holds, and so is written as it is.
bool IsWritableAsIs(const std::string& name) {
    for (size_t i = 0; i < name.size();) {
        const size_t length = Text::Utf8SequenceAt(name, i);
        if (length == 0 || !IsXmlCharacter(std::string_view(name).substr(i, length)))
            return false;
        i += length;
    }
    return true;
}

// The last-action line. A name of UTF-8 characters is written as it is; any other name (bytes
// of a folder made on another system) is written with its other bytes marked as \xNN and its
// backslashes doubled, flagged by the attribute marked="T", so that the file stays well-formed
// and the name reads back byte for byte.
std::string LastCopiedLine() {
    if (IsWritableAsIs(mLastFolderCopied))
        return "<lastcopied name=\"" + Globals::ConvertCharXML(mLastFolderCopied) + "\"/>";
    return "<lastcopied name=\"" +
           Globals::ConvertCharXML(Text::Marked(mLastFolderCopied, IsXmlCharacter)) +
           "\" marked=\"T\"/>";
}

std::string BuildPrefsText() {
    const std::string q = "\"";
    const std::string nl = EndOfLine;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nl + "<preferences>" + nl;
    text += "<top value=" + q + Str(mWindowTop) + q + "/>" + nl;
    text += "<left value=" + q + Str(mWindowLeft) + q + "/>" + nl;
    text += "<width value=" + q + Str(mWindowWidth) + q + "/>" + nl;
    text += "<height value=" + q + Str(mWindowHeight) + q + "/>" + nl;
    text += LastCopiedLine() + nl;
    text += std::string(mLastFolderCopiedWasStored ? "<stored value=\"T\"/>"
                                                   : "<stored value=\"F\"/>") +
            nl;
    const FolderItem library = Globals::GetFolderLibrary(mLocationLibraryParent);
    if (Globals::IsPresent(library))
        text += "<library>" + EncodeBase64(library.GetSaveInfo(FolderItem(), 0), 76) +
                "</library>" + nl;
    return text + "</preferences>";
}

}  // namespace

void StartupPrefs() {
    try {
        const FolderItem folder = SpecialFolder::Preferences();
        if (Globals::IsPresent(folder)) {
            // Listing the folder removes what a write killed before it was done left there.
            folder.Entries();
            mAppPrefsFile = folder.Child(kPrefsFileName);
            if (Globals::IsPresent(mAppPrefsFile)) {
                LoadPrefs(mAppPrefsFile);
            } else {
                SetDefaultPrefs(true);
            }
        } else {
            SetDefaultPrefs(false);
        }
    } catch (...) {
        SetDefaultPrefs(false);
    }
}

void LoadPrefs(FolderItem file) {
    try {
        auto in = file.OpenAsTextFile();
        if (!in) {
            SetDefaultPrefs(false);
            return;
        }
        const std::string text = in->ReadAll();
        in->Close();
        const XmlDocument doc(text);

        mWindowTop = ReadNumber(doc, "top", 60);
        mWindowLeft = ReadNumber(doc, "left", 40);
        mWindowWidth = ReadNumber(doc, "width", 400);
        mWindowHeight = ReadNumber(doc, "height", 370);

        const XmlNode lastCopied = FirstNode(doc, "lastcopied");
        mLastFolderCopied = lastCopied ? lastCopied.GetAttribute("name") : "";
        if (lastCopied && Text::EqualsNoCase(lastCopied.GetAttribute("marked"), "T"))
            mLastFolderCopied = Text::Unmarked(mLastFolderCopied);

        const XmlNode stored = FirstNode(doc, "stored");
        mLastFolderCopiedWasStored =
            stored && Text::EqualsNoCase(stored.GetAttribute("value"), "T");

        ReadLibrary(doc);
    } catch (const XmlException& e) {
        SetDefaultPrefs(false);
        Globals::AlertWarning(
            "Preferences could not be loaded.",
            std::string(Globals::kSupportReport) + "LoadPrefs XML Error: " + e.what());
    } catch (...) {
        SetDefaultPrefs(false);
    }
}

void SetDefaultPrefs(bool save) {
    mWindowTop = 60;
    mWindowLeft = 40;
    mWindowWidth = 518;
    mWindowHeight = 542;
    mLastFolderCopied.clear();
    mLastFolderCopiedWasStored = false;
    SetDefaultLibraryLocation();
    if (save)
        SavePrefsFile();
}

void SavePrefsFile() {
    if (mAppPrefsFile.IsNil())
        return;
    try {
        const std::string text = BuildPrefsText();
        auto out = mAppPrefsFile.CreateTextFile();
        if (!out) {
            Globals::AlertWarning("Preferences could not be saved.",
                                  std::string(Globals::kSupportReport) +
                                      "SavePrefsFile Error: Preferences data could not be saved.");
            return;
        }
        out->Write(text);
        out->Close();
        mAppPrefsFile.SetVisible(true);
    } catch (const std::exception& e) {
        Globals::AlertWarning(
            "Preferences could not be saved.",
            std::string(Globals::kSupportReport) + "SavePrefsFile Error: " + e.what());
    }
}

void ResetState() {
    mWindowTop = mWindowLeft = mWindowWidth = mWindowHeight = 0;
    mLastFolderCopied.clear();
    mLastFolderCopiedWasStored = false;
    mLocationLibrary = {};
    mLocationLibraryParent = {};
    mAppPrefsFile = {};
}

}  // namespace Prefs

namespace Globals {

std::string ConvertCharXML(const std::string& text) {
    // Byte by byte: every byte that needs no escape is kept as it is, whether or not it is
    // UTF-8. Tab, carriage return and line feed are written as character references, which
    // the reader gives back unchanged (written as they are, it would read blanks).
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '\t':
                result += "&#9;";
                break;
            case '\r':
                result += "&#13;";
                break;
            case '\n':
                result += "&#10;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace Globals
