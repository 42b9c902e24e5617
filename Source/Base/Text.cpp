/*
 * Decodes UTF-8 strictly, finds and trims Unicode spaces, and reads decimal text as numbers the
 * same way in any process locale. DecodeUtf8 is the one decoder: IsValidUtf8, Utf8SequenceAt,
 * IsWellFormedUtf8 and the space helpers step through text by the length it reports, and a failed
 * decode advances one byte. The integer readers share ReadMagnitude, which saturates at a limit
 * picked for each result type, so no step overflows. The float readers check the decimal syntax
 * themselves and pass only that span to strtod_l, using a "C" locale that each function creates
 * once.
 */
#include "Base/Text.h"

#include <cfloat>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <locale.h>

// Lead patterns are 110xxxxx for 2, 1110xxxx for 3 and 11110xxx for 4. Continuation bytes and
// 0xF8..0xFF return 1, which DecodeUtf8 refuses unless the byte is below 0x80.
int Utf8CharLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

bool DecodeUtf8(const char* p, const char* end, uint32_t* codePoint, int* length) {
    *length = 1;
    *codePoint = 0;
    if (p == nullptr || p >= end) return false;
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
        *codePoint = lead;
        return true;
    }
    const int n = Utf8CharLength(lead);
    if (n == 1 || end - p < n) return false;
    // Keeps only the payload bits of the lead byte: for n=2, 0xFF>>3 = 0x1F keeps five bits; for
    // n=4, 0xFF>>5 = 0x07 keeps three.
    uint32_t cp = lead & (0xFF >> (n + 1));
    for (int i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // kSmallest[n] is the smallest code point that needs n bytes, so anything below it is an
    // overlong form. For example, C0 80 decodes to 0, which is below 0x80, and is refused.
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    *codePoint = cp;
    *length = n;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        uint32_t c = 0;
        int n = 0;
        if (!DecodeUtf8(p, end, &c, &n)) return false;
        p += n;
    }
    return true;
}

namespace {

constexpr uint32_t kNotACharacter = 0xFFFFFFFFu;

// Decodes one character. Broken text decodes to kNotACharacter with length
// 1 (DecodeUtf8), so it is never mistaken for a space (a lone 0x85 or 0xA0
// byte is not U+0085 or U+00A0).
uint32_t DecodeAt(const char* p, const char* end, int* length) {
    uint32_t cp = 0;
    return DecodeUtf8(p, end, &cp, length) ? cp : kNotACharacter;
}

bool IsSpaceCodePoint(uint32_t c) {
    // Tab, line feed, vertical tab, form feed, carriage return and space.
    if ((c >= 9 && c <= 13) || c == 32) return true;
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x2060: case 0x3000: case 0xFEFF:
            return true;
        default:
            // U+2000..U+200D covers the fixed-width spaces, the zero-width space and the
            // zero-width joiners.
            return c >= 0x2000 && c <= 0x200D;
    }
}

}  // namespace

bool IsUnicodeSpace(const char* p, const char* end) {
    if (p == nullptr || p >= end) return false;
    int n = 0;
    return IsSpaceCodePoint(DecodeAt(p, end, &n));
}

std::string TrimUnicodeSpace(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && IsUnicodeSpace(begin, end)) {
        int n = 0;
        // Decoding is done only for the length, so whole characters are skipped and a broken byte
        // moves one step.
        DecodeAt(begin, end, &n);
        begin += n;
    }
    // Walk forward to find the last non-space character's end, so that
    // multi-byte characters are never split.
    const char* lastEnd = begin;
    // lastEnd starts at begin, so a text made only of spaces gives an empty string.
    for (const char* p = begin; p < end;) {
        int n = 0;
        DecodeAt(p, end, &n);
        if (!IsUnicodeSpace(p, end)) lastEnd = p + n;
        p += n;
    }
    return std::string(begin, lastEnd);
}

// ---- lenient numbers ------------------------------------------------------------

namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips C whitespace and a sign; reads the decimal digits into a magnitude
// that saturates at `limit`. Returns false when there is no digit.
bool ReadMagnitude(std::string_view text, uint64_t limit, bool* negative, uint64_t* magnitude) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) *negative = text[i++] == '-';
    uint64_t m = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Pins m to limit once m*10+digit would pass it. For limit 2^32, m=429496729 and digit 7:
        // (4294967296-7)/10 = 429496728 < m, so m becomes 2^32.
        m = (m > (limit - digit) / 10) ? limit : m * 10 + digit;
    }
    *magnitude = any ? m : 0;
    return any;
}

}  // namespace

int32_t LenientInt32(std::string_view text, bool* matched) {
    bool negative = false;
    uint64_t m = 0;
    // The limit 2^32 lies past the int32 range, so a saturated magnitude still tests as out of
    // range. "-2147483648" gives m = 2^31 and returns INT32_MIN without negating past the int32
    // range.
    const bool any = ReadMagnitude(text, uint64_t{1} << 32, &negative, &m);
    if (matched) *matched = any;
    if (negative) return m >= uint64_t{1} << 31 ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(m);
    return m > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(m);
}

uint32_t LenientUint32(std::string_view text, bool* matched) {
    bool negative = false;
    uint64_t m = 0;
    const bool any = ReadMagnitude(text, uint64_t{1} << 33, &negative, &m);
    if (matched) *matched = any;
    // With the limit at 2^33, any magnitude above 0xFFFFFFFF lands here. "-1" gives 0u-1 =
    // 0xFFFFFFFF.
    if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto value = static_cast<uint32_t>(m);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

int32_t LenientInt32Wrapping(std::string_view text) {
    bool negative = false;
    uint64_t m = 0;
    ReadMagnitude(text, uint64_t{1} << 33, &negative, &m);
    if (negative) return m >= uint64_t{1} << 31 ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(m);
    if (m > 0xFFFFFFFFull) return std::numeric_limits<int32_t>::max();
    // Magnitudes from 2^31 to 0xFFFFFFFF wrap, so "4294967295" reads back as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

float LenientFloat(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t start = i;
    auto digits = [&]() {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    // A text with no digits on either side of the point, such as ".", "-" or "e5", gives 0.
    if (count == 0) return 0.0f;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const size_t mark = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // In "1e" or "1e+", the index goes back to the 'e', so the span is "1" and reads as 1.
        if (digits() == 0) i = mark;
    }
    // The span holds only decimal syntax now; strtod_l in the "C" locale
    // gives correct rounding and 0 or HUGE_VAL past the double range.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // The span starts after the sign. A result past the double range comes back as HUGE_VAL, which
    // is clamped to FLT_MAX before the float cast, so it never becomes infinity. The sign is
    // applied after that.
    const std::string span(text.substr(start, i - start));
    double value = strtod_l(span.c_str(), nullptr, cLocale);
    if (value > static_cast<double>(FLT_MAX)) value = static_cast<double>(FLT_MAX);
    const float f = static_cast<float>(value);
    return negative ? -f : f;
}

size_t Utf8SequenceAt(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    uint32_t cp = 0;
    int n = 0;
    return DecodeUtf8(text.data() + i, text.data() + text.size(), &cp, &n) ? static_cast<size_t>(n) : 0;
}

bool IsWellFormedUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceAt(text, i);
        // A NUL byte decodes as U+0000, but it is refused here.
        if (n == 0 || text[i] == '\0') return false;
        i += n;
    }
    return true;
}

bool ParseDecimal(std::string_view text, double* out) {
    size_t i = 0;
    // Unlike the lenient readers, no leading whitespace is skipped. "1." and ".5" are accepted
    // because digits on both sides of the point are counted together.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Any character left over, such as the "e5" in "1e5" or a trailing space, makes the text fail.
    if (digits == 0 || i != text.size()) return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string span(text);
    const double value = strtod_l(span.c_str(), nullptr, cLocale);
    // A digit string too long for a double gives HUGE_VAL, which fails here.
    if (!std::isfinite(value)) return false;
    *out = value;
    return true;
}
