/*
 * Tests the settings file end to end. SavePrefsFile is checked for its exact bytes, and LoadPrefs
 * for its fall-backs and the way it parses values. The defaults plus one warning must follow from
 * files that cannot be read as XML. StartupPrefs is run with and without a file or preferences
 * folder. The library is stored as a base64 reference wrapped at 76 columns. A failed write must
 * leave the old file whole, a link must stay a link, and special files must not block the start.
 * The last-copied name must survive as its exact bytes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <cstdlib>
#include <functional>

#include "Base64.h"
#include "Child.h"
#include "Locations.h"
#include "Prefs.h"
#include "Sandbox.h"
#include "SpecialFolder.h"
#include "TestState.h"

namespace fs = std::filesystem;

namespace {
// This is the shared start of every report explanation; error names are appended right after its
// two trailing blanks.
const char* kReport =
    "If this occurs again, and you think it shouldn't, please report this to Harrowby Support "
    "(along with the precise circumstances) as:  ";
}

class PrefsTest : public testsupport::SandboxTest {
protected:
    fs::path PrefsFile() const { return preferences / "Harrowby Vantrell Preferences.xml"; }
    fs::path DefaultLibrary() const { return shared / "Harrowby Vantrell Library"; }

    // The contents are written before LoadPrefs runs, so the reader sees exactly these bytes on
    // disk.
    void Load(const std::string& contents) {
        WriteFile(PrefsFile(), contents);
        Prefs::LoadPrefs(FolderItem(PrefsFile()));
    }

    static std::string Doc(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences>\n" + body +
               "</preferences>";
    }

    // The path is base64-encoded and wrapped at 76 columns, so a long path spans several lines
    // inside the element.
    static std::string LibraryElement(const fs::path& library) {
        return "<library>" + EncodeBase64(library.string(), 76) + "</library>\n";
    }

    // These are the defaults set when no file could be read: width 518 and height 542. They differ
    // from the reader's fall-backs for missing elements, which are width 400 and height 370.
    void ExpectDefaults() {
        EXPECT_EQ(Prefs::mWindowTop, 60);
        EXPECT_EQ(Prefs::mWindowLeft, 40);
        EXPECT_EQ(Prefs::mWindowWidth, 518);
        EXPECT_EQ(Prefs::mWindowHeight, 542);
        EXPECT_EQ(Prefs::mLastFolderCopied, "");
        EXPECT_FALSE(Prefs::mLastFolderCopiedWasStored);
        ASSERT_FALSE(Prefs::mLocationLibrary.IsNil());
        EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), DefaultLibrary());
        EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), shared);
    }
};

// The parent's name is long enough that the encoded library path wraps, which puts newlines inside
// the library element.
TEST_F(PrefsTest, WritesTheSettingsFileByteForByte) {
    const fs::path parent = root / "A folder with a long name, so that the reference wraps";
    fs::create_directories(parent / "Harrowby Vantrell Library");
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::mWindowTop = -12;
    Prefs::mWindowLeft = 40;
    Prefs::mWindowWidth = 518;
    Prefs::mWindowHeight = 700;
    Prefs::mLastFolderCopied = "Tom & \"Jerry\" <cut> 'n' more";
    Prefs::mLastFolderCopiedWasStored = true;
    Prefs::mLocationLibraryParent = FolderItem(parent);

    Prefs::SavePrefsFile();

    // Only the parent is set, so the library line names the library folder under it.
    const std::string library = (parent / "Harrowby Vantrell Library").string();
    const std::string encoded = EncodeBase64(library, 76);
    // This guard makes sure the test really covers a reference that spans lines, not one short
    // enough to fit on one.
    ASSERT_NE(encoded.find('\n'), std::string::npos) << "the reference should span lines";
    // The apostrophe is left as it is while &, the double quote, < and > are escaped. The file
    // ends at "</preferences>" with no newline after it.
    EXPECT_EQ(ReadFile(PrefsFile()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<preferences>\n"
              "<top value=\"-12\"/>\n"
              "<left value=\"40\"/>\n"
              "<width value=\"518\"/>\n"
              "<height value=\"700\"/>\n"
              "<lastcopied name=\"Tom &amp; &quot;Jerry&quot; &lt;cut&gt; 'n' more\"/>\n"
              "<stored value=\"T\"/>\n"
              "<library>" +
                  encoded +
                  "</library>\n"
                  "</preferences>");
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// Resetting the module state before loading ensures each value read back comes from the file. The
// width stays 518 from SetDefaultPrefs(false), and the library is the default one.
TEST_F(PrefsTest, WhatIsWrittenReadsBackUnchanged) {
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::SetDefaultPrefs(false);
    Prefs::mWindowTop = -5;
    Prefs::mWindowLeft = 1234;
    Prefs::mWindowHeight = 999;
    Prefs::mLastFolderCopied = "A&B \"quoted\" <x> it's";
    Prefs::mLastFolderCopiedWasStored = false;
    Prefs::SavePrefsFile();

    testsupport::ResetModuleState();
    Prefs::LoadPrefs(FolderItem(PrefsFile()));
    EXPECT_EQ(Prefs::mWindowTop, -5);
    EXPECT_EQ(Prefs::mWindowLeft, 1234);
    EXPECT_EQ(Prefs::mWindowWidth, 518);
    EXPECT_EQ(Prefs::mWindowHeight, 999);
    EXPECT_EQ(Prefs::mLastFolderCopied, "A&B \"quoted\" <x> it's");
    EXPECT_FALSE(Prefs::mLastFolderCopiedWasStored);
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), DefaultLibrary());
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(PrefsTest, ReaderFallBacksAndValues) {
    const fs::path elsewhere = root / "Elsewhere";
    fs::create_directories(elsewhere / "Harrowby Vantrell Library");
    // What the reader gives; the defaults are the fall-backs for missing elements.
    struct Expected {
        // These are the values the reader gives when an element is missing: top 60, left 40, width
        // 400 and height 370.
        int top = 60, left = 40, width = 400, height = 370;
        std::string name;
        bool stored = false;
        fs::path library;  // empty: the default library folder
    };
    const fs::path other = elsewhere / "Harrowby Vantrell Library";
    const struct {
        const char* label;
        std::string body;
        Expected expected;
    } cases[] = {
        {"only top and left", "<top value=\"1\"/><left value=\"2\"/>", {.top = 1, .left = 2}},
        {"top without value", "<top/>", {.top = 0}},
        {"numbers with text",
         "<top value=\"12.7px\"/><left value=\"-3.9\"/><width value=\"x\"/>",
         {.top = 12, .left = -3, .width = 0}},
        {"huge number", "<height value=\"1e30\"/>", {.height = 2147483647}},
        {"lower-case t",
         "<stored value=\"t\"/><lastcopied name=\"Colour\"/>",
         {.name = "Colour", .stored = true}},
        {"a whole word", "<stored value=\"True\"/>", {}},
        {"a digit", "<stored value=\"1\"/>", {}},
        {"an empty value", "<stored value=\"\"/>", {}},
        {"the first of two", "<top value=\"7\"/><top value=\"8\"/>", {.top = 7}},
        {"library", LibraryElement(other), {.library = other}},
        {"library gone", LibraryElement(root / "Gone/Harrowby Vantrell Library"), {}},
        {"library garbage", "<library>!!!not base64 at all</library>", {}},
        {"empty library", "<library></library>", {}},
    };
    for (const auto& c : cases) {
        testsupport::ResetModuleState();
        Load(Doc(c.body));
        SCOPED_TRACE(c.label);
        const Expected& e = c.expected;
        EXPECT_EQ(Prefs::mWindowTop, e.top);
        EXPECT_EQ(Prefs::mWindowLeft, e.left);
        EXPECT_EQ(Prefs::mWindowWidth, e.width);
        EXPECT_EQ(Prefs::mWindowHeight, e.height);
        EXPECT_EQ(Prefs::mLastFolderCopied, e.name);
        EXPECT_EQ(Prefs::mLastFolderCopiedWasStored, e.stored);
        const fs::path library = e.library.empty() ? DefaultLibrary() : e.library;
        ASSERT_FALSE(Prefs::mLocationLibrary.IsNil());
        EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), library);
        // Whatever library was chosen, its recorded parent is always that library's parent folder.
        EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), library.parent_path());
    }
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// Both CRLF and a lone CR are accepted between elements, and inside the wrapped base64 as well.
TEST_F(PrefsTest, AcceptsAnyLineEnds) {
    const fs::path lib =
        root / "A rather long folder name that makes base64 wrap/Harrowby Vantrell Library";
    fs::create_directories(lib);
    // Each pass re-wraps the same encoding with one kind of line end, so both passes must decode
    // to the same library.
    for (const std::string nl : {"\r\n", "\r"}) {
        testsupport::ResetModuleState();
        std::string encoded;
        for (char ch : EncodeBase64(lib.string(), 76))
            encoded += ch == '\n' ? nl : std::string(1, ch);
        Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nl + "<preferences>" + nl +
             "<top value=\"3\"/>" + nl + "<library>" + encoded + "</library>" + nl +
             "</preferences>");
        EXPECT_EQ(Prefs::mWindowTop, 3);
        EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), lib);
    }
}

// A root element with another name is not an error: every element is ignored, the reader's
// fall-backs (width 400) apply, and no dialog is shown.
TEST_F(PrefsTest, AnotherRootElementGivesEveryFallBackWithoutAlert) {
    Load("<?xml version=\"1.0\"?><settings><top value=\"5\"/></settings>");
    EXPECT_EQ(Prefs::mWindowTop, 60);
    EXPECT_EQ(Prefs::mWindowWidth, 400);
    EXPECT_EQ(Prefs::mWindowHeight, 370);
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// Every case must give the start-up defaults and exactly one caution dialog whose explanation goes
// on past the prefix with the parser's message. The file itself must be left untouched.
TEST_F(PrefsTest, BadFilesGiveTheDefaultsAndTheLoadWarning) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += char((i * 37) % 256);
    const struct {
        const char* label;
        std::string contents;
    } cases[] = {
        {"empty", ""},
        {"binary", binary},
        {"truncated", Doc("<top value=\"1\"/>").substr(0, 70)},
        {"not XML", "top=1\nleft=2\n"},
        {"huge", std::string(30 * 1024 * 1024, 'A')},
        {"unclosed element", Doc("<top value=\"1\">")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::ResetModuleState();
        dialogs.Clear();
        // A value no default uses is set first, so ExpectDefaults proves the failed load reset it.
        Prefs::mWindowTop = 999;
        Load(c.contents);
        ExpectDefaults();
        ASSERT_EQ(dialogs.Dialogs().size(), 1u);
        const MessageDialog& d = dialogs.Dialogs()[0].dialog;
        EXPECT_EQ(d.icon, MessageDialog::kIconCaution);
        EXPECT_EQ(d.message, "Preferences could not be loaded.");
        const std::string prefix = std::string(kReport) + "LoadPrefs XML Error: ";
        EXPECT_EQ(d.explanation.substr(0, prefix.size()), prefix);
        EXPECT_GT(d.explanation.size(), prefix.size());  // the parser's message follows
        EXPECT_EQ(ReadFile(PrefsFile()), c.contents) << "the reader never writes";
    }
}

// A start over a file that is not XML keeps the file, and the next save replaces it with a whole
// document. The 38 characters checked are the XML declaration and the last 14 are the closing tag.
TEST_F(PrefsTest, NextWriteReplacesAFileThatWasNotXml) {
    WriteFile(PrefsFile(), "garbage");
    Prefs::StartupPrefs();
    ExpectDefaults();
    EXPECT_EQ(ReadFile(PrefsFile()), "garbage");
    Prefs::SavePrefsFile();
    const std::string text = ReadFile(PrefsFile());
    EXPECT_EQ(text.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(text.substr(text.size() - 14), "</preferences>");
}

TEST_F(PrefsTest, StartupWithoutASettingsFileWritesTheDefaults) {
    Prefs::StartupPrefs();
    ExpectDefaults();
    ASSERT_TRUE(fs::exists(PrefsFile()));
    const std::string text = ReadFile(PrefsFile());
    EXPECT_NE(text.find("<top value=\"60\"/>\n<left value=\"40\"/>\n<width value=\"518\"/>\n"
                        "<height value=\"542\"/>\n<lastcopied name=\"\"/>\n<stored value=\"F\"/>\n"
                        "<library>"),
              std::string::npos);
    // The file ends with the closing tag and no newline after it.
    EXPECT_EQ(text.back(), '>');
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// With no preferences folder, mAppPrefsFile stays nil and later saves write nothing and create no
// folder.
TEST_F(PrefsTest, StartupWithoutAPreferencesFolderNeverWrites) {
    SpecialFolder::SetForTesting(SpecialFolder::Kind::Preferences, root / "missing");
    Prefs::StartupPrefs();
    ExpectDefaults();
    EXPECT_TRUE(Prefs::mAppPrefsFile.IsNil());
    Prefs::SavePrefsFile();
    EXPECT_FALSE(fs::exists(root / "missing"));
}

// Saving with a recorded parent but no library remakes the library with its three subfolders,
// records it, and writes its reference.
TEST_F(PrefsTest, WritingRecreatesADeletedLibraryAndRecordsIt) {
    const fs::path parent = root / "Elsewhere";
    fs::create_directories(parent);
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::mLocationLibraryParent = FolderItem(parent);
    Prefs::SavePrefsFile();
    const fs::path lib = parent / "Harrowby Vantrell Library";
    EXPECT_EQ(Entries(lib), (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), lib);
    EXPECT_NE(ReadFile(PrefsFile()).find("<library>" + EncodeBase64(lib.string(), 76)),
              std::string::npos);
}

// When the parent is gone, no library line is written. The 34 characters checked are the stored
// line, its newline and the closing tag, which shows that stored is the last element.
TEST_F(PrefsTest, NoLibraryLineWhenTheParentIsGone) {
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::mLocationLibraryParent = FolderItem(root / "unmounted volume");
    Prefs::SavePrefsFile();
    const std::string text = ReadFile(PrefsFile());
    EXPECT_EQ(text.find("<library>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 34), "<stored value=\"F\"/>\n</preferences>");
}

// The file is not rewritten in place. When no new file can be made in the folder, the old file
// stays as it was and a fixed save warning is shown.
TEST_F(PrefsTest, FileThatCannotBeCreatedKeepsTheOldOneAndWarns) {
    WriteFile(PrefsFile(), "old settings");
    if (!MakeReadOnly(preferences))
        GTEST_SKIP() << "cannot make a read-only folder here";
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::SavePrefsFile();
    EXPECT_EQ(ReadFile(PrefsFile()), "old settings");
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.message, "Preferences could not be saved.");
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation,
              std::string(kReport) + "SavePrefsFile Error: Preferences data could not be saved.");
}

// A 4 KB file system holds the old file, but a 10000-byte name cannot fit. The old file must
// survive unchanged with no other file left beside it.
TEST_F(PrefsTest, WriteThatFailsPartWayNeverLeavesATruncatedFile) {
    // A file system with room for the old file only: the new text cannot be written.
    if (!MountTmpfs(preferences, "size=4k"))
        GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string old = Doc("<top value=\"1\"/>\n");
    WriteFile(PrefsFile(), old);
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::mLastFolderCopied = std::string(10000, 'n');
    Prefs::SavePrefsFile();
    EXPECT_EQ(ReadFile(PrefsFile()), old);
    EXPECT_EQ(Entries(preferences), std::vector<std::string>{"Harrowby Vantrell Preferences.xml"});
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.message, "Preferences could not be saved.");
    const std::string prefix = std::string(kReport) + "SavePrefsFile Error: ";
    EXPECT_EQ(dialogs.Dialogs()[0].dialog.explanation.substr(0, prefix.size()), prefix);
}

TEST(ConvertCharXML, EscapesInOrder) {
    EXPECT_EQ(Globals::ConvertCharXML("a&b\"c>d<e'f"), "a&amp;b&quot;c&gt;d&lt;e'f");
    // An existing entity is escaped again, because & itself is always escaped.
    EXPECT_EQ(Globals::ConvertCharXML("&lt;"), "&amp;lt;");
    EXPECT_EQ(Globals::ConvertCharXML(""), "");
}

// Reading a FIFO with no writer, or a link to an endless device, could block or run forever. Each
// case therefore starts in a child with a 30-second limit and a 1 GiB address-space cap.
TEST_F(PrefsTest, ASettingsFileThatIsNoRegularFileIsNotReadAndNeverHangsTheStart) {
    const struct {
        const char* label;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(PrefsFile().c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", PrefsFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(PrefsFile());
        c.make();
        const auto result = testsupport::RunInChild(
            [&] {
                // Reading without end would run out of this much memory.
                const struct rlimit memory = {1u << 30, 1u << 30};
                ::setrlimit(RLIMIT_AS, &memory);
                Prefs::StartupPrefs();
                const auto& shown = dialogs.Dialogs();
                const bool warned =
                    shown.size() == 1 &&
                    shown[0].dialog.message == "Preferences could not be loaded." &&
                    shown[0].dialog.explanation.find("LoadPrefs XML Error: ") != std::string::npos;
                // The child exits 0 only when one load warning appeared and the start-up defaults
                // were set.
                return warned && Prefs::mWindowTop == 60 && Prefs::mWindowHeight == 542 ? 0 : 1;
            },
            30);
        // `finished` being false means the child was stopped at the time limit, so the start-up
        // hung.
        EXPECT_TRUE(result.finished) << "start-up hung";
        EXPECT_EQ(result.code, 0) << "the defaults and the warning did not follow";
    }
}

// Saving through a link writes the target's contents and keeps the link. Only the target file
// exists in the target's folder afterwards, so no other file was left there.
TEST_F(PrefsTest, ASettingsFileThatIsALinkStaysALink) {
    WriteFile(root / "elsewhere/settings.xml", Doc("<top value=\"7\"/>\n"));
    fs::create_symlink(root / "elsewhere/settings.xml", PrefsFile());
    Prefs::StartupPrefs();
    EXPECT_EQ(Prefs::mWindowTop, 7);
    Prefs::mWindowTop = 8;
    Prefs::SavePrefsFile();
    EXPECT_TRUE(fs::is_symlink(PrefsFile()));
    EXPECT_NE(ReadFile(root / "elsewhere/settings.xml").find("<top value=\"8\"/>"),
              std::string::npos);
    EXPECT_EQ(Entries(root / "elsewhere"), std::vector<std::string>{"settings.xml"});
}

// Whatever the name, the file is well-formed UTF-8 XML (as a conforming parser reads it) and
// the name reads back byte for byte. A name of UTF-8 characters is written as it always was;
// any other is written marked, with a flag.
TEST_F(PrefsTest, TheLastActionNameSurvivesARoundTripByteForByte) {
    // Names that are valid UTF-8 are written through ConvertCharXML, which also turns tab, CR and
    // LF into character references so they survive XML attribute normalization. Any other name is
    // written marked: each byte that is not allowed becomes \x with two upper-case hex digits, a
    // backslash is doubled, and marked="T" is added.
    const struct {
        std::string name;
        std::string line;  // the lastcopied line; empty: the name written as it is
    } cases[] = {
        {"tab\there", ""},
        {"line\nend", ""},
        {"carriage\rreturn", ""},
        {"both\r\n", ""},
        {"\xef\xbb\xbf"
         "BOM first",
         ""},
        {"  two blanks  ", ""},
        {"A&B \"q\" <x> 'a'", ""},
        {"Ünïcödé", ""},
        {"Edit\\Mix \\xE9", ""},  // UTF-8: a backslash and a look-alike mark stay as they are
        {"caf\xe9 (Latin-1)", "<lastcopied name=\"caf\\xE9 (Latin-1)\" marked=\"T\"/>"},
        {"\xff\xfe", "<lastcopied name=\"\\xFF\\xFE\" marked=\"T\"/>"},
        {"a\\b\xe9 & <c>", "<lastcopied name=\"a\\\\b\\xE9 &amp; &lt;c&gt;\" marked=\"T\"/>"},
        {"bell\x07", "<lastcopied name=\"bell\\x07\" marked=\"T\"/>"},  // no XML character
        {"end\xef\xbf\xbf", "<lastcopied name=\"end\\xEF\\xBF\\xBF\" marked=\"T\"/>"},
    };
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::mLastFolderCopied = c.name;
        Prefs::SavePrefsFile();
        const std::string text = ReadFile(PrefsFile());
        // An empty expected line means the unmarked form, built with the same escaping the writer
        // uses.
        const std::string line =
            c.line.empty() ? "<lastcopied name=\"" + Globals::ConvertCharXML(c.name) + "\"/>"
                           : c.line;
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
        // A second, independent parser reads the whole file to confirm it is well-formed.
        QXmlStreamReader reader{QByteArray::fromStdString(text)};
        while (!reader.atEnd()) reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        // The name is cleared before loading, so a match proves it came from the file.
        Prefs::mLastFolderCopied.clear();
        Prefs::LoadPrefs(FolderItem(PrefsFile()));
        EXPECT_EQ(Prefs::mLastFolderCopied, c.name);
    }
    EXPECT_TRUE(dialogs.Dialogs().empty());
    EXPECT_EQ(Globals::ConvertCharXML("a\tb\rc\nd"), "a&#9;b&#13;c&#10;d");
}

// Files that held a name's bytes as they were (earlier versions) read as before.
TEST_F(PrefsTest, ANameWrittenAsItsBytesByAnEarlierVersionReadsTheSame) {
    // Without a marked flag, the attribute is taken as it stands: the \xE9 text is not decoded,
    // and the raw byte loads without a warning.
    Load(Doc("<lastcopied name=\"caf\xe9 \\xE9\"/>\n"));
    EXPECT_EQ(Prefs::mLastFolderCopied, "caf\xe9 \\xE9");
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

// A reference ending in a separator still names the library, not a folder inside it. Saving writes
// the reference without the separator and makes nothing inside the library.
TEST_F(PrefsTest, ALibraryReferenceEndingInASeparatorNamesTheLibrary) {
    const fs::path parent = root / "Elsewhere";
    const fs::path lib = parent / "Harrowby Vantrell Library";
    fs::create_directories(lib);
    Load(Doc("<library>" + EncodeBase64(lib.string() + "/", 76) + "</library>\n"));
    EXPECT_EQ(Prefs::mLocationLibrary.NativePath(), lib);
    EXPECT_EQ(Prefs::mLocationLibraryParent.NativePath(), parent);
    Prefs::mAppPrefsFile = FolderItem(PrefsFile());
    Prefs::SavePrefsFile();
    EXPECT_TRUE(Entries(lib).empty()) << "no library inside the library";
    EXPECT_NE(ReadFile(PrefsFile()).find("<library>" + EncodeBase64(lib.string(), 76)),
              std::string::npos);
}

// On a fresh account, StartupPrefs makes the default library in ~/Documents and writes its
// reference into the new settings file.
TEST_F(PrefsTest, AFreshAccountWritesALibraryLine) {
    UseFreshAccountsDocumentsFolder();
    Prefs::StartupPrefs();
    const fs::path lib = home / "Documents/Harrowby Vantrell Library";
    EXPECT_EQ(Entries(lib), (std::vector<std::string>{"Backups", "Deleted", "Profiles"}));
    EXPECT_NE(ReadFile(PrefsFile()).find("<library>" + EncodeBase64(lib.string(), 76)),
              std::string::npos);
}
