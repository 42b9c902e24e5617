/*
 * Tests the text helpers: recognising and trimming Unicode spaces, decoding and checking UTF-8,
 * strictly parsing decimals, leniently reading numbers in the manner of the C functions, and the
 * version text. The Utf8 helper builds the bytes for each listed space code point, so the same
 * list drives both the space check and the trimming checks. The table cases pin each helper's
 * answer on broken, overlong, truncated and out-of-range input, and the number tests pin how
 * values past the type limits are clamped.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cfloat>
#include <cstdint>
#include <string>

#include "Base/Text.h"
#include "Base/Version.h"

namespace {

// UTF-8 encoding of one code point.
std::string Utf8(uint32_t c) {
    // Covers code points below 0x10000 only, since anything from 0x800 up gets the three-byte
    // form; every value in this file is at most 0xFFFF.
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For example, 0xA0 gives 0xC0|2 = 0xC2, then 0x80|0x20 = 0xA0, which is the pair used in
        // the trim cases.
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // For example, 0x3000 gives 0xE3 0x80 0x80: 0x3000>>12 = 3, and both six-bit groups are 0.
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

class SpaceCodePoint : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SpaceCodePoint, IsSpaceAndIsTrimmedFromBothEnds) {
    const std::string space = Utf8(GetParam());
    EXPECT_TRUE(IsUnicodeSpace(space));
    // Leading runs of several spaces and the trailing space go, while the space between a and b
    // stays.
    EXPECT_EQ(TrimUnicodeSpace(space + space + "a" + space + "b" + space), "a" + space + "b");
    // A string made only of spaces trims to empty.
    EXPECT_EQ(TrimUnicodeSpace(space), "");
}

// These 31 code points are the whole accepted set; the next test checks the values just outside
// each run.
INSTANTIATE_TEST_SUITE_P(Listed, SpaceCodePoint,
                         ::testing::Values(9u, 10u, 11u, 12u, 13u, 32u, 0x85u, 0xA0u, 0x1680u, 0x180Eu, 0x2000u,
                                           0x2001u, 0x2002u, 0x2003u, 0x2004u, 0x2005u, 0x2006u, 0x2007u, 0x2008u,
                                           0x2009u, 0x200Au, 0x200Bu, 0x200Cu, 0x200Du, 0x2028u, 0x2029u, 0x202Fu,
                                           0x205Fu, 0x2060u, 0x3000u, 0xFEFFu));

TEST(UnicodeSpace, NeighboursOfTheListAreNotSpaces) {
    // Each value sits one below or one above a run of listed code points, so an off-by-one range
    // bound fails here. 0xFFFF is the largest value Utf8 can encode.
    for (uint32_t c : {8u, 14u, 31u, 33u, 0x84u, 0x86u, 0x9Fu, 0xA1u, 0x167Fu, 0x1681u, 0x180Du, 0x180Fu, 0x1FFFu,
                       0x200Eu, 0x2027u, 0x202Au, 0x202Eu, 0x2030u, 0x205Eu, 0x2061u, 0x2FFFu, 0x3001u, 0xFEFEu,
                       0xFFFFu}) {
        EXPECT_FALSE(IsUnicodeSpace(Utf8(c))) << std::hex << c;
    }
}

// The name field becomes the test name through the lambda below, so it must contain only letters,
// digits and underscores.
struct TrimCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, KeepsWholeCharacters) { EXPECT_EQ(TrimUnicodeSpace(GetParam().input), GetParam().expected); }

// In lone_0xA0 the ASCII spaces are trimmed but the bare 0xA0 byte stays, because it is not a
// complete two-byte character. In space_after_broken the invalid 0xFF is kept, while E2 80 83
// (U+2003) after it is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(
        TrimCase{"empty", "", ""},
        TrimCase{"plain", "  WindowWidth ", "WindowWidth"},
        TrimCase{"inner_space_kept", "\t a b \r\n", "a b"},
        TrimCase{"multibyte_text_kept", "\xC2\xA0\xC3\xA9t\xC3\xA9\xE3\x80\x80", "\xC3\xA9t\xC3\xA9"},
        // a lone continuation byte equal to the last byte of U+0085 / U+00A0 is not a space
        TrimCase{"lone_0x85", "\x85x\x85", "\x85x\x85"},
        TrimCase{"lone_0xA0", " \xA0 ", "\xA0"},
        // truncated sequences at either end are kept, never split or read past
        TrimCase{"truncated_lead_end", "a \xE3\x80", "a \xE3\x80"},
        TrimCase{"truncated_lead_start", "\xE2\x80 a", "\xE2\x80 a"},
        TrimCase{"lead_then_ascii", "\xE2 a", "\xE2 a"},
        // an overlong form of the space character is not a space
        TrimCase{"overlong_space", "\xC0\xA0x", "\xC0\xA0x"},
        TrimCase{"four_byte_kept", " \xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
        // a space after a broken sequence is still trimmed
        TrimCase{"space_after_broken", "\xFF\xE2\x80\x83", "\xFF"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// One character at the start of the bytes: its code point and length, or
// refused (length 1) for anything that is not well-formed UTF-8.
TEST(Utf8, DecodesWellFormedCharactersOnly) {
    // On refusal, length is 1, so a caller can step past one bad byte and go on.
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        uint32_t codePoint;
        int length;
    } cases[] = {
        {"ASCII", "A", true, 'A', 1},
        {"two bytes", "\xC3\xA9", true, 0xE9, 2},
        {"three bytes", "\xE7\xAE\xA1", true, 0x7BA1, 3},
        {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
        {"last code point", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"last before the surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3},
        {"lone continuation", "\x80", false, 0, 1},
        {"cut two-byte", "\xC3", false, 0, 1},
        {"cut three-byte", "\xE7\xAE", false, 0, 1},
        {"ASCII in place of a continuation", "\xE7" "A\xA1", false, 0, 1},
        {"overlong slash", "\xC0\xAF", false, 0, 1},
        {"overlong three-byte", "\xE0\x80\xAF", false, 0, 1},
        {"surrogate", "\xED\xA0\x80", false, 0, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1},
        {"not a lead byte", "\xFF", false, 0, 1},
    };
    for (const Case& c : cases) {
        // The 99 sentinels show whether DecodeUtf8 writes the length even on failure; the code
        // point is compared only when the input is valid.
        uint32_t cp = 99;
        int n = 99;
        EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.data() + c.bytes.size(), &cp, &n), c.valid) << c.name;
        EXPECT_EQ(n, c.length) << c.name;
        if (c.valid) {
            EXPECT_EQ(cp, c.codePoint) << c.name;
        }
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
        // Embedding the bytes in ASCII checks that a bad sequence in mid-string is still caught
        // and a good one is still accepted.
        EXPECT_EQ(IsValidUtf8("ok " + c.bytes + " ok"), c.valid) << c.name;
    }
    uint32_t cp = 0;
    int n = 0;
    // An empty range is refused by the decoder, while the empty string counts as valid text.
    EXPECT_FALSE(DecodeUtf8(nullptr, nullptr, &cp, &n));
    EXPECT_TRUE(IsValidUtf8(""));
}

struct IntCase {
    const char* text;
    int32_t value;
    bool matched;
};

// Unlike DecodeUtf8, Utf8SequenceAt answers 0 for an invalid start and also at the end position
// (see "abc" at 3). The explicit size lets a case hold a NUL byte.
TEST(Utf8, WellFormedSequencesOnly) {
    const struct {
        const char* bytes;
        size_t size;
        size_t first;  // length of the character at 0
        bool wellFormed;
    } cases[] = {
        {"a", 1, 1, true},
        {"\xC3\xBC", 2, 2, true},               // ü
        {"\xE6\xA0\xB9", 3, 3, true},           // 根
        {"\xF0\x9F\x8C\xB1", 4, 4, true},       // 🌱
        {"\xC0\xAF", 2, 0, false},               // overlong '/'
        {"\xED\xA0\x80", 3, 0, false},           // a surrogate
        {"\xF4\x90\x80\x80", 4, 0, false},       // past U+10FFFF
        {"\xE6\xA0", 2, 0, false},               // cut short
        {"\x80", 1, 0, false},                   // a continuation byte alone
        {"\xE9t\xE9", 3, 0, false},              // Latin-1
        {"a\0b", 3, 1, false},                   // NUL
    };
    for (const auto& c : cases) {
        const std::string_view text(c.bytes, c.size);
        EXPECT_EQ(Utf8SequenceAt(text, 0), c.first) << testing::PrintToString(text);
        EXPECT_EQ(IsWellFormedUtf8(text), c.wellFormed) << testing::PrintToString(text);
    }
    EXPECT_EQ(Utf8SequenceAt("abc", 3), 0u);
    EXPECT_TRUE(IsWellFormedUtf8(""));
}

// Accepts an optional sign and digits with an optional point, needing at least one digit.
// Exponents, surrounding spaces, commas, hex, inf and nan are all refused.
TEST(Decimal, PlainNumbersOnly) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"12", true, 12},     {"+1.5", true, 1.5}, {"-0.25", true, -0.25}, {".5", true, 0.5},
                 {"7.", true, 7},      {"", false, 0},      {"-", false, 0},       {".", false, 0},
                 {"1e3", false, 0},    {" 1", false, 0},    {"1 ", false, 0},      {"1,5", false, 0},
                 {"0x10", false, 0},   {"inf", false, 0},   {"nan", false, 0},     {"--1", false, 0}};
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseDecimal(c.text, &v), c.ok) << c.text;
        // On failure the output is left untouched, as the -99 sentinel shows.
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
    }
    double v = 0;
    // 1 followed by 400 zeros is 10^400, which is beyond the largest double (about 1.8e308).
    EXPECT_FALSE(ParseDecimal("1" + std::string(400, '0'), &v)) << "past the double range";
}

// Leading whitespace is skipped, reading stops at the first non-digit, and values are clamped to
// the int32 range. A sign must be followed directly by a digit, so "- 5" fails.
TEST(LenientNumbers, Int32LikeAtoi) {
    const IntCase cases[] = {
        {" 1200", 1200, true},   {"-17x", -17, true},         {"+5", 5, true},
        {"\t\n 42 ", 42, true},  {"abc", 0, false},           {"", 0, false},
        {"- 5", 0, false},       {"99999999999", INT32_MAX, true}, {"-99999999999", INT32_MIN, true},
        {"2147483647", INT32_MAX, true}, {"-2147483648", INT32_MIN, true},
        {"00000000000000000000000000000007", 7, true},
    };
    for (const IntCase& c : cases) {
        // The flag starts at the opposite of the expected value, so the test proves the call
        // writes it.
        bool matched = !c.matched;
        EXPECT_EQ(LenientInt32(c.text, &matched), c.value) << c.text;
        EXPECT_EQ(matched, c.matched) << c.text;
    }
}

TEST(LenientNumbers, Uint32LikeStrtoul) {
    // Values above 4294967295 clamp to it, and "-1" gives the same maximum.
    EXPECT_EQ(LenientUint32("4294967295"), 4294967295u);
    EXPECT_EQ(LenientUint32("4294967296"), 4294967295u);
    EXPECT_EQ(LenientUint32("-1"), 4294967295u);
    EXPECT_EQ(LenientUint32(" 305419896junk"), 305419896u);
    EXPECT_EQ(LenientUint32("x"), 0u);
    // %u of a negative int32 reads back unchanged
    EXPECT_EQ(LenientInt32Wrapping("4294967295"), -1);
    EXPECT_EQ(LenientInt32Wrapping("1"), 1);
    EXPECT_EQ(LenientInt32Wrapping("-3"), -3);
    EXPECT_EQ(LenientInt32Wrapping("99999999999"), INT32_MAX);
}

// Overflow clamps to ±FLT_MAX rather than infinity, and underflow gives 0. 1e39 exceeds the float
// maximum of about 3.4e38. A bare trailing e is ignored, and nan, inf and hex all read as 0.
TEST(LenientNumbers, FloatLikeAtof) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.85", 0.85f}, {" -0.5x", -0.5f}, {".25", 0.25f},  {"2.", 2.0f},    {"1e2", 100.0f},
        {"1e", 1.0f},    {"abc", 0.0f},     {"nan", 0.0f},   {"inf", 0.0f},   {"0x10", 0.0f},
        {"1e999", FLT_MAX}, {"-1e999", -FLT_MAX}, {"1e-999", 0.0f}, {"1e39", FLT_MAX}, {"0.333333", 0.333333f},
    };
    for (const auto& c : cases) EXPECT_EQ(LenientFloat(c.text), c.value) << c.text;
    // a megabyte of digits is read without trouble
    EXPECT_EQ(LenientFloat("0." + std::string(1 << 20, '0') + "1"), 0.0f);
    EXPECT_EQ(LenientFloat(std::string(1 << 20, '9')), FLT_MAX);
}

TEST(Version, TextAndConstants) {
    EXPECT_STREQ(AppVersion, "1.0.13");
    EXPECT_EQ(AppBuild, 216);
    // The text is the version followed by the build number in parentheses.
    EXPECT_EQ(AppVersionText(), "1.0.13 (216)");
}

}  // namespace
