/*
 * Checks how a media entry and its file name convert into each other. ParseMediaFileName splits a
 * name into a session, a type letter, a time in microseconds, a camera id and a slot, and it
 * clears its outputs when it refuses a name. MediaFileName builds the name back, and the
 * round-trip cases require that both directions agree. Further tests cover session name
 * acceptance, per-character checks, the session data file name, and the export names and time
 * labels built from a file's local write time.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Session/MediaName.h"

namespace {

// One parse case: the name, whether it must parse, and the session, type, time in microseconds,
// camera id and slot it must yield. Rows that expect refusal leave the rest zeroed because the
// test does not read them.
struct NameCase {
    const char* name;
    bool ok;
    const char* session;
    MediaType type;
    int64_t time;
    uint32_t id;
    int32_t slot;
};

class ParseName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseName, ParsesOrRefuses) {
    const NameCase& c = GetParam();
    // The outputs start as "stale" and time 99, so the test shows that the parser overwrites them.
    // On refusal the session must come back as "" and the type as None.
    std::string session = "stale";
    MediaEntry e;
    e.time = 99;
    ASSERT_EQ(ParseMediaFileName(c.name, &session, &e), c.ok) << c.name;
    if (!c.ok) {
        EXPECT_EQ(session, "");
        EXPECT_EQ(e.type, MediaType::None);
        return;
    }
    EXPECT_EQ(session, c.session);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.time, c.time);
    EXPECT_EQ(e.cameraId, c.id);
    EXPECT_EQ(e.cameraSlot, c.slot);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ParseName,
    ::testing::Values(
        NameCase{"A-B-00.00.10.250-P-12-0.jpg", true, "A-B", MediaType::Image, 10250000, 12, 0},
        NameCase{"Job-00.00.10.250-X-12-0.jpg", false, "", MediaType::None, 0, 0, 0},
        NameCase{"Job-00.00.10-P-12-0.jpg", false, "", MediaType::None, 0, 0, 0},
        NameCase{"Job--00.00.10.250-P-12-0.jpg", true, "Job-", MediaType::Image, 10250000, 12, 0},
        NameCase{"x-00.00.01.000-V-5-0.jpg", true, "x", MediaType::Video, 1000000, 5, 0},
        NameCase{"Main St-01.02.03.456-V-7-1.mkv", true, "Main St", MediaType::Video, 3723456000LL, 7, 1},
        NameCase{"Main St-00.00.00.000-D-0-0.qsd", true, "Main St", MediaType::Data, 0, 0, 0},
        NameCase{"Deep-123.04.05.006-N-3-0.txt", true, "Deep", MediaType::Note, 443045006000LL, 3, 0},
        NameCase{" Pad -00.00.02.000-P-4294967295-1.jpg", true, "Pad", MediaType::Image, 2000000, 4294967295u, 1},
        NameCase{"Job-00.00.00.000-none-1-0.bad", false, "", MediaType::None, 0, 0, 0},
        NameCase{"Job-99999999999999.00.00.000-V-1-0.mkv", false, "", MediaType::None, 0, 0, 0},
        NameCase{"Job-00.00.00.000-V-1-2147483647.mkv", true, "Job", MediaType::Video, 0, 1, 2147483647},
        NameCase{"Job-00.00.00.000-V-1-3000000000.mkv", false, "", MediaType::None, 0, 0, 0},
        NameCase{"\t-00.*00.01.00-V-2-SS", false, "", MediaType::None, 0, 0, 0},
        NameCase{" -00.00.01.000-V-2-0.mkv", false, "", MediaType::None, 0, 0, 0},
        NameCase{"\xc2\xa0--0.0.1.5-P\xc2\xa0-6---\xff", false, "", MediaType::None, 0, 0, 0},
        NameCase{"- --00.00.01.000-V-2-0.mkv", true, "- -", MediaType::Video, 1000000, 2, 0},
        NameCase{"a-b-c-d", false, "", MediaType::None, 0, 0, 0},
        NameCase{".", false, "", MediaType::None, 0, 0, 0},
        NameCase{"", false, "", MediaType::None, 0, 0, 0}));

// One format case: the session and entry to format, plus the exact name expected. The test also
// parses that name back, so every row must survive the round trip.
struct FormatCase {
    const char* session;
    MediaEntry entry;
    const char* name;
};

class FormatName : public ::testing::TestWithParam<FormatCase> {};

// The parsed entry is compared whole with ==, so every row's time must be a whole number of
// milliseconds, the finest unit the name holds.
TEST_P(FormatName, FormatsAndRoundTrips) {
    const FormatCase& c = GetParam();
    const std::string name = MediaFileName(c.session, c.entry);
    EXPECT_EQ(name, c.name);
    std::string session;
    MediaEntry back;
    ASSERT_TRUE(ParseMediaFileName(name, &session, &back));
    EXPECT_EQ(session, c.session);
    EXPECT_EQ(back, c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FormatName,
    ::testing::Values(
        FormatCase{"Main St", {MediaType::Video, 3723456000LL, 7, 1}, "Main St-01.02.03.456-V-7-1.mkv"},
        FormatCase{"Main St", {MediaType::Data, 0, 0, 0}, "Main St-00.00.00.000-D-0-0.qsd"},
        FormatCase{"Job-", {MediaType::Image, 10250000, 12, 0}, "Job--00.00.10.250-P-12-0.jpg"},
        FormatCase{"Long", {MediaType::Video, 100LL * 3600000000LL + 61001000LL, 0x4F525831u, 0},
                   "Long-100.01.01.001-V-1330796593-0.mkv"},
        FormatCase{"N", {MediaType::Note, 59999000, 1, 0}, "N-00.00.59.999-N-1-0.txt"}));

// A session name found in the folder can be far longer than the popup
// allows: the name written for it keeps it whole, so the file parses back
// with its type and is listed again.
TEST(MediaName, LongSessionNamesAreWrittenWhole) {
    // 40 is the longest name IsAcceptableSessionName takes. Names up to 400 characters must still
    // be formatted and parsed back without being cut.
    for (const size_t length : {40u, 200u, 250u, 400u}) {
        const std::string session(length, 'S');
        // 2000000 hours and the largest uint32_t camera id check that neither field is clipped or
        // padded. The hours print as "2000000".
        const MediaEntry entry{MediaType::Video, 2000000LL * 3600000000LL + 59999000LL, 4294967295u, 1};
        const std::string name = MediaFileName(session, entry);
        EXPECT_EQ(name, session + "-2000000.00.59.999-V-4294967295-1.mkv");
        std::string back;
        MediaEntry parsed;
        ASSERT_TRUE(ParseMediaFileName(name, &back, &parsed)) << length;
        EXPECT_EQ(back, session);
        EXPECT_EQ(parsed.type, MediaType::Video);
        EXPECT_EQ(parsed.time, entry.time);
    }
}

// A path separator in the session becomes "_", so "../x" gives ".._x" and the data file name stays
// inside the folder. The bool picks the plural label. A value outside the enumerators gets the
// extension "bad".
TEST(MediaName, DataFileNameAndSeparatorsNeverLeaveTheFolder) {
    EXPECT_EQ(SessionDataFileName("Main St"), "Main St-00.00.00.000-D-0-0.qsd");
    EXPECT_EQ(SessionDataFileName("../x"), ".._x-00.00.00.000-D-0-0.qsd");
    EXPECT_EQ(MediaTypeLabel(MediaType::Data, false), std::string("Data file"));
    EXPECT_EQ(MediaTypeLabel(MediaType::Video, true), std::string("Videos"));
    EXPECT_EQ(MediaTypeExtension(static_cast<MediaType>(17)), std::string("bad"));
}

// The limit counts characters, not bytes: 40 'a' pass and 41 are refused. Hyphens and spaces are
// fine as long as the name does not consist only of them, and ".." is refused.
TEST(MediaName, AcceptableSessionNames) {
    EXPECT_TRUE(IsAcceptableSessionName("Job-1 . x"));
    EXPECT_TRUE(IsAcceptableSessionName(std::string(40, 'a')));
    EXPECT_TRUE(IsAcceptableSessionName("\xC3\xA9t\xC3\xA9"));  // UTF-8 characters count once
    EXPECT_FALSE(IsAcceptableSessionName(std::string(41, 'a')));
    EXPECT_FALSE(IsAcceptableSessionName(""));
    EXPECT_FALSE(IsAcceptableSessionName(".."));
    EXPECT_TRUE(IsAcceptableSessionName("- -"));
    EXPECT_TRUE(IsAcceptableSessionName("-a-"));
    // Names whose media would read back as belonging to no session.
    for (const char* none : {"-", "---", " ", " - ", "\xC2\xA0-"}) {
        // Names made only of hyphens and spaces yield media names that the parser refuses. The
        // acceptance check and the parser must agree here, or files saved under such a session
        // would never be listed.
        EXPECT_FALSE(IsAcceptableSessionName(none)) << none;
        std::string session;
        MediaEntry entry;
        EXPECT_FALSE(ParseMediaFileName(MediaFileName(none, MediaEntry{MediaType::Video, 0, 1, 0}), &session, &entry))
            << none;
    }
    // Each reserved file-name character and a line break is refused wherever it sits in the name.
    for (const char* bad : {"a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b", "a\nb"}) {
        EXPECT_FALSE(IsAcceptableSessionName(bad)) << bad;
    }
}

// The rule the session name field's filter applies to each typed character
// (the UI hands it 16-bit characters, U+FFFD for anything past U+FFFF).
TEST(MediaName, SessionNameCharacters) {
    // Each row pairs a 16-bit character, or a value past U+FFFF, with the fault
    // CheckSessionNameCharacter must return. In this table, everything past U+FFFF falls under
    // Unsupported, just as U+FFFD does.
    struct Case {
        uint32_t c;
        SessionNameFault fault;
    } cases[] = {
        {'a', SessionNameFault::None},       {' ', SessionNameFault::None},
        {'-', SessionNameFault::None},       {'#', SessionNameFault::None},
        {0xE9, SessionNameFault::None},      {0x7BA1, SessionNameFault::None},
        {0x0416, SessionNameFault::None},    {0xA0, SessionNameFault::None},
        {0xE000, SessionNameFault::None},    {0xFFFC, SessionNameFault::None},
        {'/', SessionNameFault::ReservedCharacter},  {'\\', SessionNameFault::ReservedCharacter},
        {'"', SessionNameFault::ReservedCharacter},  {'|', SessionNameFault::ReservedCharacter},
        {0, SessionNameFault::ControlCharacter},     {'\n', SessionNameFault::ControlCharacter},
        {0x7F, SessionNameFault::ControlCharacter},  {0x85, SessionNameFault::ControlCharacter},
        {0x9F, SessionNameFault::ControlCharacter},  {0x202E, SessionNameFault::ControlCharacter},
        {0x2066, SessionNameFault::ControlCharacter}, {0x2029, SessionNameFault::ControlCharacter},
        {0xD800, SessionNameFault::NotUtf8},         {0xFFFD, SessionNameFault::Unsupported},
        {0xFFFF, SessionNameFault::Unsupported},     {0x1F600, SessionNameFault::Unsupported},
    };
    // std::hex makes a failing case print its character code in hexadecimal.
    for (const Case& c : cases) EXPECT_EQ(CheckSessionNameCharacter(c.c), c.fault) << std::hex << c.c;
}

// Builds the file time of a local wall-clock moment. mktime reads the fields as local time, the
// seconds are scaled by 10000000 into the 100 ns ticks the tests use (1230000 ticks is 123 ms),
// and a fixed offset is added.
platform::FileTime LocalFileTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies. A fixed 0 would shift dates inside it
    // by an hour, and "14.07.09" would no longer match.
    t.tm_isdst = -1;
    const time_t unix = mktime(&t);
    return static_cast<platform::FileTime>(unix) * 10000000 + 116444736000000000LL;
}

TEST(MediaName, ExportNameAndTimeLabel) {
    platform::FileInfo info;
    info.lastWrite = LocalFileTime(2024, 3, 5, 14, 7, 9) + 1230000;  // plus 123 ms
    const MediaEntry sat{MediaType::Video, 3723456000LL, 7, 1};
    // With a convertible write time, the name and label use the file's local date and time to the
    // second. This slot-1 entry gets the satellite suffix, and an empty session drops the "Site: "
    // prefix.
    EXPECT_EQ(ExportFileName("Site", sat, info), "Site_2024-03-05_14.07.09_satellite.mkv");
    EXPECT_EQ(MediaTimeLabel("Site", sat, info), "Site: 2024-03-05 14:07:09 Satellite");
    EXPECT_EQ(MediaTimeLabel("", sat, info), "2024-03-05 14:07:09 Satellite");
    LocalTime lt;
    // The milliseconds survive in LocalTime even though the names and labels stop at seconds.
    ASSERT_TRUE(LocalTimeOf(info.lastWrite, &lt));
    EXPECT_EQ(lt.millisecond, 123);

    platform::FileInfo bad;
    // When the write time cannot be converted, the name and label fall back to the entry's offset
    // into the session. 3723456000 µs shows as 01.02.03 plus 456000 microseconds, with dots in the
    // file name and colons in the label.
    bad.lastWrite = -1;  // not convertible
    const MediaEntry img{MediaType::Image, 3723456000LL, 7, 0};
    EXPECT_EQ(ExportFileName("Site", img, bad), "Site_01.02.03.456000.jpg");
    EXPECT_EQ(MediaTimeLabel("Site", img, bad), "Site: 01:02:03:456000");
    EXPECT_EQ(MediaTimeLabel("", img, bad), "01:02:03:456000");
}

}  // namespace
