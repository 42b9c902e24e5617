/*
 * Tests for reading, writing and keeping the settings file. ParseSettingsText fills a Settings
 * record from INI-style text and returns counts of known and other keys. IsUnreadableSettingsText
 * uses that text and those counts to decide whether a file is used at all. ReadSettings and
 * WriteSettings apply the same rules to settings.ini in a folder: writing goes through
 * settings.ini.tmp and a settings.ini.bk backup. FormatSettingsText produces the CRLF text, and
 * ApplyTabletMode changes a record for one run without changing what is written. The file fixture
 * sends the log to a file, so the tests can check which warnings and errors were logged.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Base/Log.h"
#include "Base/Settings.h"
#include "Support/TempFolder.h"
#include "Support/FileText.h"

namespace {

using namespace testfiles;

// ---- reading rules, one table ------------------------------------------------

struct ReadCase {
    const char* name;
    std::string text;
    // Runs against the record ParseSettingsText filled from text, which starts as a default
    // Settings, so an unchanged field still holds its default.
    std::function<void(const Settings&)> check;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadRules : public ::testing::TestWithParam<ReadCase> {};

// Parses into a fresh default record, so no case sees another case's values.
TEST_P(ReadRules, Apply) {
    Settings s;
    ParseSettingsText(GetParam().text, &s);
    GetParam().check(s);
}

// A default-constructed record, used to show that a case left a field at its default.
const Settings kDefaults;

// Test names come from each case's name, so every name must be unique and use only letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRules,
    ::testing::Values(
        ReadCase{"trimmed_key_lenient_value", "[Layout]\r\n  WindowWidth = 1200\r\n",
                 [](const Settings& s) { EXPECT_EQ(s.WindowWidth, 1200); }},
        ReadCase{"true_is_exact", "[Layout]\nWindowMaximized=True\nWindowFullscreen=true \n",
                 [](const Settings& s) {
                     // Keys are trimmed but values are not: both "True" and "true " fail an exact
                     // comparison with "true", while " 1200" above still reads as a number.
                     EXPECT_FALSE(s.WindowMaximized);
                     EXPECT_FALSE(s.WindowFullscreen);
                 }},
        ReadCase{"true_sets", "[Layout]\nWindowMaximized=true\rTabletMode=true",
                 [](const Settings& s) {
                     // A lone \r ends a line, and so does the end of the text without any newline.
                     EXPECT_TRUE(s.WindowMaximized);
                     EXPECT_TRUE(s.TabletMode);
                 }},
        ReadCase{"unknown_layout_word_keeps_layout",
                 "[Layout]\nLayoutStyle=SplitOverlap\nLayoutStyle=Split\nLayoutStyle=splitvertical\n",
                 [](const Settings& s) { EXPECT_EQ(s.LayoutStyle, LayoutKind::SplitOverlap); }},
        ReadCase{"layout_words", "[Layout]\nLayoutStyle=SplitHorizontal\n",
                 [](const Settings& s) { EXPECT_EQ(s.LayoutStyle, LayoutKind::SplitHorizontal); }},
        ReadCase{"two_names_two_configs_early_keys_ignored",
                 "[Camera Config]\nEnableRecord=false\nParam_1=1\nName=A\nEnableCapture=false\nName=B\nParam_7=3\n"
                 "Param_x=3\nMessage_2=hello = world \nMessage_=x\n",
                 [](const Settings& s) {
                     // Each Name line starts a new config, and keys before the first Name are
                     // dropped. The early EnableRecord=false is lost, so A keeps the default true.
                     // Its EnableCapture=false comes after Name=A, so it applies to A.
                     ASSERT_EQ(s.CameraConfigs.size(), 2u);
                     EXPECT_EQ(s.CameraConfigs[0].Name, "A");
                     EXPECT_TRUE(s.CameraConfigs[0].EnableRecord);
                     EXPECT_FALSE(s.CameraConfigs[0].EnableCapture);
                     // Param_1=1 came before Name=A, so it is dropped rather than given to A.
                     EXPECT_TRUE(s.CameraConfigs[0].Params.empty());
                     EXPECT_EQ(s.CameraConfigs[1].Name, "B");
                     // Param_x has no numeric index and is skipped, so B gets only Param_7=3.
                     ASSERT_EQ(s.CameraConfigs[1].Params.size(), 1u);
                     EXPECT_EQ(s.CameraConfigs[1].Params[0].index, 7);
                     EXPECT_EQ(s.CameraConfigs[1].Params[0].value, 3);
                     // Message_ with an empty index is skipped. The value of Message_2 keeps
                     // everything after the first '=', including its trailing space.
                     ASSERT_EQ(s.CameraConfigs[1].Messages.size(), 1u);
                     EXPECT_EQ(s.CameraConfigs[1].Messages[0].index, 2);
                     EXPECT_EQ(s.CameraConfigs[1].Messages[0].text, "hello = world ");
                 }},
        ReadCase{"camera_entries_any_section_order",
                 "[Camera]\nIndex=5\nId=305419896\nIndex=1\nWindow=4294967295\nUri=rtsp://x\n[File]\n"
                 "RecentSession=s1\n[Camera]\nId=0\nConfig=c\n",
                 [](const Settings& s) {
                     // Each [Camera] section gives its own entry, even when a [File] section comes
                     // between them.
                     ASSERT_EQ(s.CameraEntries.size(), 2u);
                     EXPECT_EQ(s.CameraEntries[0].Id, 305419896u);
                     // Index was set twice in one section, and the later value (1) wins over 5.
                     EXPECT_EQ(s.CameraEntries[0].Index, 1);
                     // The text 4294967295 is read into the signed Window and comes out as -1.
                     EXPECT_EQ(s.CameraEntries[0].Window, -1);
                     EXPECT_EQ(s.CameraEntries[0].Uri, "rtsp://x");
                     EXPECT_EQ(s.CameraEntries[1].Id, 0u);
                     EXPECT_EQ(s.CameraEntries[1].Config, "c");
                     EXPECT_EQ(s.RecentSession, "s1");
                 }},
        ReadCase{"comments_sections_and_keys_exact",
                 "  # [Layout]\n;DPI=1\nDPI=100\n[layout]\nDPI=101\n[Layout ]\nDPI=102\n[Layout]junk\n dpi=103\n"
                 "\xE3\x80\x80 DPI\xC2\xA0=104\n",
                 [](const Settings& s) { EXPECT_EQ(s.DPI, 104); }},
        ReadCase{"empty_key_or_value_ignored", "[File]\n=x\nSessionDirectory=\nRecentExport\nRecentSession=  a b \n",
                 [](const Settings& s) {
                     // An empty key ("=x"), an empty value and a line with no '=' each leave the
                     // field untouched. A string value keeps its leading and trailing spaces.
                     EXPECT_EQ(s.SessionDirectory, "");
                     EXPECT_EQ(s.RecentExport, "");
                     EXPECT_EQ(s.RecentSession, "  a b ");
                 }},
        ReadCase{"value_keeps_everything_after_first_equals", "[File]\nSessionDirectory==/a=b\n",
                 [](const Settings& s) { EXPECT_EQ(s.SessionDirectory, "=/a=b"); }},
        ReadCase{"later_key_overrides", "[Layout]\nDPI=120\nDPI=x\n[Hardware]\nAxisSelectX=3\nAxisSelectX=-2z\n",
                 [](const Settings& s) {
                     // The later DPI=x replaces 120 even though it is not a number, and gives 0.
                     // For "-2z", the leading "-2" is read.
                     EXPECT_EQ(s.DPI, 0);
                     EXPECT_EQ(s.AxisSelectX, -2);
                 }},
        ReadCase{"axis_label_cut_to_31", "[Hardware]\nAxisLabelX=" + std::string(40, 'L') + "\nAxisLabelY=y\n",
                 [](const Settings& s) {
                     // AxisLabelX is cut to its first 31 characters: 40 become 31.
                     EXPECT_EQ(s.AxisLabelX, std::string(31, 'L'));
                     EXPECT_EQ(s.AxisLabelY, "y");
                 }},
        ReadCase{"floats", "[Layout]\nSplit_Camera=0.333333\nSplit_Overlap=abc\nSplit_Session=1e400\n",
                 [](const Settings& s) {
                     // Text that is not a number gives 0.0. 1e400 is beyond float range and gives
                     // FLT_MAX.
                     EXPECT_FLOAT_EQ(s.Split_Camera, 0.333333f);
                     EXPECT_EQ(s.Split_Overlap, 0.0f);
                     EXPECT_EQ(s.Split_Session, FLT_MAX);
                 }},
        ReadCase{"numbers_far_out_of_range",
                 "[Layout]\nWindowWidth=99999999999999999999\nWindowPosX=-99999999999999999999\n[Camera]\n"
                 "Id=99999999999\n",
                 [](const Settings& s) {
                     // Integers beyond range are clamped: 20 digits give INT32_MAX or INT32_MIN,
                     // and an Id beyond 32 bits gives 0xFFFFFFFF.
                     EXPECT_EQ(s.WindowWidth, INT32_MAX);
                     EXPECT_EQ(s.WindowPosX, INT32_MIN);
                     ASSERT_EQ(s.CameraEntries.size(), 1u);
                     EXPECT_EQ(s.CameraEntries[0].Id, 0xFFFFFFFFu);
                 }},
        ReadCase{"missing_bracket_and_junk",
                 std::string("[Layout\nDPI=7\n\x01\xFF\xFE=\x80\n[") + std::string("\0\0=\0", 4) + "\n[Layout]\nDPI=8",
                 [](const Settings& s) { EXPECT_EQ(s.DPI, 8); }},
        ReadCase{"keys_before_any_section", "DPI=1\nSessionDirectory=x\n",
                 [](const Settings& s) {
                     // Keys before the first section header are not applied, so DPI stays at its
                     // default.
                     EXPECT_EQ(s.DPI, kDefaults.DPI);
                     EXPECT_EQ(s.SessionDirectory, "");
                 }}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadRules, MegabyteLinesAndJunkAreReadBoundedly) {
    // A single value of 3 MiB (3 << 20 = 3145728 bytes), read whole.
    std::string text = "[File]\nSessionDirectory=" + std::string(3 << 20, 'd') + "\n";
    // 7919 is odd, so each block of 256 steps yields every byte value once. The junk includes \n,
    // \r, '[' and '=', and splits into many odd lines.
    for (int i = 0; i < 1 << 16; ++i) text.push_back(static_cast<char>((i * 7919) & 0xFF));
    text += "\n[Layout]\nWindowHeight=77\n";
    Settings s;
    ParseSettingsText(text, &s);
    EXPECT_EQ(s.SessionDirectory.size(), size_t{3} << 20);
    // The [Layout] section after the junk is still found and applied.
    EXPECT_EQ(s.WindowHeight, 77);
    // written back, the long value is cut so the line fits 255 bytes
    const std::string written = FormatSettingsText(s);
    const size_t at = written.find("SessionDirectory=");
    // 253 bytes from the key to the CRLF, plus the 2-byte CRLF, make 255. Minus the 17 bytes of
    // "SessionDirectory=", the value is cut to 236 bytes.
    EXPECT_EQ(written.find("\r\n", at) - at, 253u);
}

// ---- which files are settings at all ---------------------------------------------

// A file that holds no setting this program knows is not used (and start-up
// keeps it aside); an empty file or one of only comments and section lines
// is a legitimate file. Through ReadSettings, on real files.
TEST(ReadRules, UnreadableFilesAreToldFromLegitimateOnes) {
    std::string binary;
    // 600 scrambled bytes built from arithmetic, so the case is the same on every run.
    for (int i = 0; i < 600; ++i) binary.push_back(static_cast<char>((i * 2654435761u >> 13) & 0xFF));
    struct Case {
        const char* name;
        std::string text;
        bool read;    // ReadSettings' answer
        int32_t dpi;  // the record's DPI afterwards (starts at 120)
        // Expected counts from ParseSettingsText. Keys with empty values, keys outside their
        // section and lines of prose all count as other keys.
        size_t known, other;
    } cases[] = {
        {"valid", "[Layout]\r\nDPI=128\r\nWindowWidth=900\r\n", true, 128, 2, 0},
        {"valid with unknown keys and sections", "[Layout]\nFutureKey=1\nDPI=96\n[Future]\nA=b\n", true, 96, 1, 2},
        {"empty", "", true, 120, 0, 0},
        {"blank lines and spaces", "\r\n  \r\n\t\n", true, 120, 0, 0},
        {"only comments and sections", "# kiosk template\n[File]\n; nothing yet\n[Layout]\n", true, 120, 0, 0},
        {"a known key before its first Name", "[Camera Config]\nEnableRecord=false\n", true, 120, 1, 0},
        {"garbage text", "It was a dark and stormy night;\nthe rain fell in torrents\n", false, 120, 0, 2},
        {"known keys outside their section", "DPI=128\n[File]\nWindowWidth=5\n", false, 120, 0, 2},
        {"keys with empty values only", "[Layout]\nDPI=\nWindowWidth=\n", false, 120, 0, 2},
        {"binary bytes", binary, false, 120, 0, 0},
        {"binary behind a section line", "[" + binary, false, 120, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no settings.ini carries over between cases.
        TempFolder dir;
        WriteText(dir.File("settings.ini"), c.text);
        Settings s;
        // A non-default DPI of 120 shows whether ReadSettings applied anything. A rejected file
        // leaves it at 120.
        s.DPI = 120;
        EXPECT_EQ(ReadSettings(dir.AsPath(), &s), c.read) << c.name;
        EXPECT_EQ(s.DPI, c.dpi) << c.name;
        Settings parsed;
        // The counts come from a separate parse into a fresh record, not from the ReadSettings
        // call above.
        const SettingsTextCounts counts = ParseSettingsText(c.text, &parsed);
        EXPECT_EQ(counts.knownKeys, c.known) << c.name;
        // When both expected counts are zero (empty, blank or binary text), otherKeys is not
        // checked, so binary bytes may count as any number of other keys.
        if (c.other != 0 || c.known != 0) {
            EXPECT_EQ(counts.otherKeys, c.other) << c.name;
        }
        // The verdict matches ReadSettings' answer in every case. Empty text, with 0 known and 0
        // other keys, is readable; binary text, also with 0 and 0, is not, so the verdict depends
        // on the text as well as the counts.
        EXPECT_EQ(IsUnreadableSettingsText(c.text, counts), !c.read) << c.name;
    }
}

// Tablet mode forces full screen, maximized and DPI 96 for its run; the
// file keeps what it said, so the next normal start is as before.
TEST(WriteLayout, TabletModeKeepsTheNormalWindowState) {
    Settings s;
    s.DPI = 144;
    // The file's DPI=128 replaces the 144 set before parsing.
    ParseSettingsText("[Layout]\nWindowMaximized=false\nWindowFullscreen=false\nDPI=128\nTabletMode=true\n", &s);
    ApplyTabletMode(&s);
    EXPECT_TRUE(s.WindowFullscreen);
    EXPECT_TRUE(s.WindowMaximized);
    EXPECT_EQ(s.DPI, 96);
    EXPECT_TRUE(s.OnScreenKeyboard);
    const std::string written = FormatSettingsText(s);
    // The written text keeps the values the file held before ApplyTabletMode forced its own, and
    // it has no TabletMode line.
    EXPECT_NE(written.find("\r\nWindowMaximized=false\r\nWindowFullscreen=false\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nDPI=128\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("TabletMode"), std::string::npos);
    // A second call (a later start-up step) keeps the first values.
    ApplyTabletMode(&s);
    // A second call must not take the forced values as the ones to keep, or the file would end up
    // with fullscreen and DPI 96.
    EXPECT_EQ(FormatSettingsText(s), written);
    // What a normal start reads back from that file.
    Settings next;
    next.DPI = 144;
    // The written text has no TabletMode line, so this start is a normal one and nothing is
    // forced.
    ParseSettingsText(written, &next);
    ApplyTabletMode(&next);
    EXPECT_FALSE(next.WindowFullscreen);
    EXPECT_FALSE(next.WindowMaximized);
    EXPECT_EQ(next.DPI, 128);

    // Without tablet mode nothing is forced and the record is written as it is.
    Settings normal;
    normal.WindowFullscreen = true;
    normal.DPI = 192;
    ApplyTabletMode(&normal);
    // TabletKept stays empty unless tablet mode was set.
    EXPECT_FALSE(normal.TabletKept.has_value());
    EXPECT_NE(FormatSettingsText(normal).find("\r\nWindowFullscreen=true\r\n"), std::string::npos);
    EXPECT_NE(FormatSettingsText(normal).find("\r\nDPI=192\r\n"), std::string::npos);
}

// ---- written layout ------------------------------------------------------------

TEST(WriteLayout, GoldenText) {
    Settings s;
    s.DPI = 144;
    s.SessionDirectory = "/home/u/Documents/ORVEX";
    s.RecentSession = "Job 7";
    s.LayoutStyle = LayoutKind::SplitVertical;
    s.WindowWidth = 1200;
    s.WindowHeight = 800;
    s.WindowPosX = -10;
    s.WindowPosY = 20;
    s.WindowFullscreen = true;
    // The TabletMode line is left out of the golden text below.
    s.TabletMode = true;  // never written
    s.Split_Camera = 0.333333f;
    s.Split_Overlap = 2.0f;
    s.AxisLabelX = "Dist";
    s.AxisSelectY = 2;
    // Entry fields are, in order, Id, Index, Window, Config and Uri. The golden text shows that
    // the third and fourth entries, with neither Config nor Uri, are not written, and that an
    // empty Config or Uri line is omitted.
    s.CameraEntries = {{305419896u, 1, 2, "", "tcp://127.0.0.1"}, {7u, 0, 0, "cfg", ""}, {0u, 0, 0, "", ""},
                       {9u, 0, 1, "", ""}};
    CameraConfig recent;
    // Written as Name=<recent-primary>, as the golden text shows.
    recent.Name = RecentPrimaryConfigName;
    recent.EnableCapture = false;
    recent.Params = {{23, 5}, {94, -1}};
    recent.Messages = {{3, "Pipe A"}};
    // The default CameraConfig is still written, with an empty Name and both flags true.
    s.CameraConfigs = {recent, CameraConfig{}};
    const char* golden =
        "[File]\r\n"
        "SessionDirectory=/home/u/Documents/ORVEX\r\n"
        "RecentSession=Job 7\r\n"
        "RecentExport=\r\n"
        "\r\n"
        "[Layout]\r\n"
        "LayoutStyle=SplitVertical\r\n"
        "WindowWidth=1200\r\n"
        "WindowHeight=800\r\n"
        "WindowPosX=-10\r\n"
        "WindowPosY=20\r\n"
        "WindowMaximized=false\r\n"
        "WindowFullscreen=true\r\n"
        "Split_Session=0.85\r\n"
        "Split_Camera=0.333333\r\n"
        "Split_Overlap=2\r\n"
        "DPI=144\r\n"
        "\r\n"
        "[Hardware]\r\n"
        "AxisLabelX=Dist\r\n"
        "AxisLabelY=\r\n"
        "AxisSelectX=0\r\n"
        "AxisSelectY=2\r\n"
        "\r\n"
        "[Camera]\r\n"
        "Id=305419896\r\n"
        "Index=1\r\n"
        "Window=2\r\n"
        "Uri=tcp://127.0.0.1\r\n"
        "\r\n"
        "[Camera]\r\n"
        "Id=7\r\n"
        "Index=0\r\n"
        "Window=0\r\n"
        "Config=cfg\r\n"
        "\r\n"
        "[Camera Config]\r\n"
        "Name=<recent-primary>\r\n"
        "EnableRecord=true\r\n"
        "EnableCapture=false\r\n"
        "Param_23=5\r\n"
        "Param_94=-1\r\n"
        "Message_3=Pipe A\r\n"
        "\r\n"
        "[Camera Config]\r\n"
        "Name=\r\n"
        "EnableRecord=true\r\n"
        "EnableCapture=true\r\n"
        "\r\n";
    // The comparison is exact. Every line ends in CRLF, a blank line closes each section, and
    // fields not set show their defaults, such as Split_Session=0.85. Floats are written in short
    // form: 2.0 as "2".
    EXPECT_EQ(FormatSettingsText(s), golden);
}

TEST(WriteLayout, RoundTripIsStable) {
    Settings s;
    s.Split_Session = 0.1f;
    // Negative Index and Window values have to survive a parse and a second write.
    s.CameraEntries = {{1u, -1, -2, "x", "y"}};
    CameraConfig c;
    c.Name = "n";
    // The extreme int32 values, a negative message index and non-ASCII text must each come back
    // unchanged.
    c.Params = {{1, INT32_MIN}, {2, INT32_MAX}};
    c.Messages = {{-4, "\xC3\xA9 text"}};
    s.CameraConfigs = {c};
    const std::string first = FormatSettingsText(s);
    Settings back;
    ParseSettingsText(first, &back);
    EXPECT_EQ(back.CameraEntries[0].Index, -1);
    EXPECT_EQ(back.CameraEntries[0].Window, -2);
    // Formatting the parsed record must give exactly the same text, so a save after a load changes
    // nothing.
    EXPECT_EQ(FormatSettingsText(back), first);
}

TEST(WriteLayout, EveryLineFits255Bytes) {
    Settings s;
    // The value lengths are chosen to go past the 255-byte line limit.
    s.RecentExport = std::string(600, 'e');
    CameraConfig c;
    c.Name = std::string(300, 'n');
    c.Messages = {{1, std::string(254, 'm')}};
    s.CameraConfigs = {c};
    const std::string text = FormatSettingsText(s);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        // The length counts the CRLF, so a full line is 253 bytes of text plus 2.
        EXPECT_LE(end + 2 - start, 255u);
        start = end + 2;
    }
    // "RecentExport=" is 13 bytes, so 13 + 240 + 2 = 255.
    EXPECT_NE(text.find("RecentExport=" + std::string(240, 'e') + "\r\n"), std::string::npos);
    // "Message_1=" is 10 bytes, so 10 + 243 + 2 = 255. The 254-byte message loses 11 bytes.
    EXPECT_NE(text.find("Message_1=" + std::string(243, 'm') + "\r\n"), std::string::npos);
}

// ---- the file: reading, writing, backup -------------------------------------------

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Dir().empty());
        // The log goes only to a file in logDir_ at debug level, so each test can search the full
        // text with LogText.
        LogSetStderr(false);
        LogSetLevel(LOG_DEBUG);
        ASSERT_TRUE(LogOpenFile(logDir_.AsPath()));
    }
    void TearDown() override {
        LogCloseFile();
        // Stderr logging is turned back on for the tests that run after this one.
        LogSetStderr(true);
    }
    std::string LogText() { return ReadText(LogFilePath()); }
    std::string Ini() const { return dir_.File("settings.ini"); }
    std::string Backup() const { return dir_.File("settings.ini.bk"); }

    TempFolder dir_;
    // A folder separate from dir_, so the log file never sits next to settings.ini.
    TempFolder logDir_;
};

TEST_F(SettingsFile, MissingFileLeavesRecord) {
    Settings s;
    s.DPI = 144;
    EXPECT_FALSE(ReadSettings(dir_.AsPath(), &s));
    EXPECT_EQ(s.DPI, 144);
    // A missing file returns false and logs nothing under ReadSettings.
    EXPECT_EQ(LogText().find("ReadSettings"), std::string::npos) << "a missing file is the normal first start";
    // a folder named settings.ini is unreadable, not a crash, and the log says so
    ASSERT_EQ(mkdir(Ini().c_str(), 0700), 0);
    EXPECT_FALSE(ReadSettings(dir_.AsPath(), &s));
    // A folder in place of the file is logged as a warning that begins with "could not read" and
    // the path.
    EXPECT_NE(LogText().find("WARN : ReadSettings | could not read " + Ini() + ": "), std::string::npos) << LogText();
    // nor is an endless device behind a link of that name
    TempFolder other;
    ASSERT_EQ(symlink("/dev/zero", other.File("settings.ini").c_str()), 0);
    // ReadSettings returns false for a link to an endless device instead of reading forever, and
    // the record is untouched.
    EXPECT_FALSE(ReadSettings(other.AsPath(), &s));
    EXPECT_EQ(s.DPI, 144);
}

TEST_F(SettingsFile, GarbageIsNotUsedAndTheLogSaysWhy) {
    const std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);
    WriteText(Ini(), png);
    Settings s;
    s.DPI = 144;
    EXPECT_FALSE(ReadSettings(dir_.AsPath(), &s));
    EXPECT_EQ(s.DPI, 144);
    EXPECT_NE(LogText().find("WARN : ReadSettings | " + Ini() + " holds no setting this program knows; not used\n"),
              std::string::npos)
        << LogText();
    // The reader only reads: the file is as it was.
    EXPECT_EQ(ReadText(Ini()), png);
}

TEST_F(SettingsFile, FirstSaveCreatesFileWithoutBackup) {
    Settings s;
    s.WindowWidth = 1200;
    EXPECT_TRUE(WriteSettings(s, dir_.AsPath()));
    EXPECT_EQ(ReadText(Ini()), FormatSettingsText(s));
    // With no earlier file there is no backup, and no .tmp file is left behind.
    EXPECT_FALSE(Exists(Backup()));
    EXPECT_FALSE(Exists(dir_.File("settings.ini.tmp")));
    // Nothing to back up on a fresh machine is not a failed copy.
    EXPECT_EQ(LogText().find("ERROR"), std::string::npos) << LogText();

    Settings back;
    EXPECT_TRUE(ReadSettings(dir_.AsPath(), &back));
    EXPECT_EQ(back.WindowWidth, 1200);
}

TEST_F(SettingsFile, SecondSaveReplacesAndRemovesBackupQuietly) {
    Settings s;
    ASSERT_TRUE(WriteSettings(s, dir_.AsPath()));
    LogCloseFile();
    ASSERT_TRUE(LogOpenFile(logDir_.AsPath(), 1));
    // The mode set here has to survive the replacement below.
    ASSERT_EQ(chmod(Ini().c_str(), 0600), 0);
    s.DPI = 128;
    EXPECT_TRUE(WriteSettings(s, dir_.AsPath()));
    struct stat st {};
    ASSERT_EQ(stat(Ini().c_str(), &st), 0);
    // The new file keeps the 0600 mode of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadText(Ini()).find("\r\nDPI=128\r\n"), std::string::npos);
    // The backup is removed after a good save, and no ERROR is logged.
    EXPECT_FALSE(Exists(Backup()));
    EXPECT_EQ(LogText().find("ERROR"), std::string::npos);
}

TEST_F(SettingsFile, FailedWriteKeepsOldFile) {
    // The new text goes to settings.ini.tmp first; a folder of that name makes
    // the write fail for every user, root included.
    const std::string old = "[Layout]\r\nWindowWidth=640\r\n";
    WriteText(Ini(), old);
    ASSERT_EQ(mkdir(dir_.File("settings.ini.tmp").c_str(), 0700), 0);
    // The old file is never rewritten in place (a crash then could leave it
    // cut short): its modification time stays where it was.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    // A modification time of 1000000000 seconds would change if the old file were written in
    // place.
    ASSERT_EQ(utimensat(AT_FDCWD, Ini().c_str(), longAgo, 0), 0);
    Settings s;
    s.WindowWidth = 1200;
    EXPECT_FALSE(WriteSettings(s, dir_.AsPath()));
    EXPECT_EQ(ReadText(Ini()), old);
    struct stat st {};
    ASSERT_EQ(stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // No backup is left behind after the failed save.
    EXPECT_FALSE(Exists(Backup()));
    // The failed save itself is logged; no copy or deletion failed.
    const std::string log = LogText();
    EXPECT_NE(log.find("ERROR: WriteSettings | could not write " + Ini() + "; the previous file is kept\n"),
              std::string::npos)
        << log;
    // Only the failed save is logged: no message of a failed copy or deletion.
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
}

TEST_F(SettingsFile, DataFolderThatIsAFileLogsTheFailedWrite) {
    // A file where the data folder should be: backup, write and restore fail.
    const std::string notAFolder = dir_.File("data");
    WriteText(notAFolder, "x");
    Settings s;
    EXPECT_FALSE(WriteSettings(s, Path(notAFolder)));
    const std::string log = LogText();
    const std::string ini = notAFolder + "/settings.ini";
    // There was no settings file to back up or restore: only the failed
    // write is logged.
    EXPECT_NE(log.find("ERROR: WriteSettings | could not write " + ini), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    // The file where the data folder should be is left as it was.
    EXPECT_EQ(ReadText(notAFolder), "x");
}

TEST_F(SettingsFile, SettingsFileThatIsADeviceIsReplacedNotCopied) {
    // The backup copy of an endless device would never end; it is refused
    // (logged) and the new text takes the link's place.
    ASSERT_EQ(symlink("/dev/zero", Ini().c_str()), 0);
    Settings s;
    s.WindowWidth = 1200;
    // WriteSettings still returns true, because only the backup copy failed.
    EXPECT_TRUE(WriteSettings(s, dir_.AsPath()));
    EXPECT_EQ(ReadText(Ini()), FormatSettingsText(s));
    EXPECT_FALSE(Exists(Backup()));
    // The refused copy is logged as an error naming both paths, and no backup file is made.
    EXPECT_NE(LogText().find("ERROR: Platform_Linux - Could not copy from " + Ini() + " to " + Backup() + "\n"),
              std::string::npos);
}

TEST_F(SettingsFile, SaveRunsTheRecentConfigHookFirst) {
    int calls = 0;
    // The hook appends a config to the record being saved, so that config appears in the file.
    SetRecentConfigHook([&](Settings& s) {
        ++calls;
        CameraConfig c;
        c.Name = RecentSatelliteConfigName;
        c.Params = {{5, 6}};
        s.CameraConfigs.push_back(c);
    });
    Settings s;
    EXPECT_TRUE(SaveSettings(s, dir_.AsPath()));
    // Clearing the hook is why the second save below leaves calls at 1.
    SetRecentConfigHook(nullptr);
    EXPECT_EQ(calls, 1);
    // The hook's config is written after the record's own configs, with both flags at their
    // default of true.
    EXPECT_NE(ReadText(Ini()).find("[Camera Config]\r\nName=<recent-satellite>\r\nEnableRecord=true\r\n"
                                   "EnableCapture=true\r\nParam_5=6\r\n\r\n"),
              std::string::npos);
    EXPECT_TRUE(SaveSettings(s, dir_.AsPath()));
    EXPECT_EQ(calls, 1);
}

TEST_F(SettingsFile, SecondFileOverridesFirst) {
    TempFolder work;
    WriteText(work.File("settings.ini"), "[Layout]\nDPI=100\nWindowWidth=5\n[Camera Config]\nName=A\n");
    WriteText(Ini(), "[Layout]\nDPI=120\n[Camera Config]\nParam_1=1\nName=B\n");
    Settings s;
    // Reads are layered: the second ReadSettings applies on top of what the first one loaded.
    ASSERT_TRUE(ReadSettings(work.AsPath(), &s));
    ASSERT_TRUE(ReadSettings(dir_.AsPath(), &s));
    EXPECT_EQ(s.DPI, 120);
    // WindowWidth is in only the first file, so it keeps that file's value, while DPI takes the
    // second file's 120.
    EXPECT_EQ(s.WindowWidth, 5);
    // Configs from both files are appended in order: A, then B.
    ASSERT_EQ(s.CameraConfigs.size(), 2u);
    // the Param_1 line came before the second file's first Name: ignored
    EXPECT_TRUE(s.CameraConfigs[0].Params.empty());
    EXPECT_EQ(s.CameraConfigs[1].Name, "B");
}

}  // namespace
