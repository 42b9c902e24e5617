// The whole-picture check of stills: a real camera JPEG and every cut of it,
// and crafted files where a naive "ends in FF D9" test goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraSim/CaptureServer.h"
#include "Video/Camera/StillJpeg.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A marker segment: FF code, length (counting itself), payload.
Bytes Segment(uint8_t code, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    Bytes s = {0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};
// A frame header and a scan header of one component (contents not decoded).
const Bytes kSof = Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
// Scan data with a stuffed FF 00 and a restart marker in it.
const Bytes kScanData = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78};
// An APP1 block carrying an embedded thumbnail's end marker (FF D9).
const Bytes kApp1WithThumbEnd = Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 1, 2, 0xFF, 0xD9});

struct Case {
    const char* label;
    Bytes bytes;
    JpegProblem expected;
};
// ctest names each case by its label.
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class StillJpegCrafted : public ::testing::TestWithParam<Case> {};

TEST_P(StillJpegCrafted, Verdict) {
    const Case& c = GetParam();
    const JpegCheck check = CheckStillJpeg(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(check.problem, c.expected) << c.label << ": " << JpegProblemText(check.problem);
    EXPECT_EQ(check.Whole(), c.expected == JpegProblem::None) << c.label;
}

const Bytes kWhole = Cat({kSoi, kApp1WithThumbEnd, kSof, kSos, kScanData, kEoi});

INSTANTIATE_TEST_SUITE_P(
    Table, StillJpegCrafted,
    ::testing::Values(
        Case{"whole", kWhole, JpegProblem::None},
        Case{"whole with zero padding", Cat({kWhole, {0, 0, 0}}), JpegProblem::None},
        Case{"whole with FF fill", Cat({kWhole, {0xFF, 0xFF}}), JpegProblem::None},
        Case{"fill bytes before a marker", Cat({kSoi, {0xFF}, kSof, kSos, kScanData, {0xFF}, kEoi}), JpegProblem::None},
        Case{"empty", {}, JpegProblem::Empty},
        Case{"no start marker", Cat({{0x00, 0xD8}, kSof, kSos, kScanData, kEoi}), JpegProblem::NoStartMarker},
        Case{"one byte", {0xFF}, JpegProblem::NoStartMarker},
        Case{"start marker only", kSoi, JpegProblem::Truncated},
        Case{"cut in the picture data", Cat({kSoi, kSof, kSos, kScanData}), JpegProblem::Truncated},
        Case{"cut after a lone FF in the picture data", Cat({kSoi, kSof, kSos, kScanData, {0xFF}}),
             JpegProblem::Truncated},
        Case{"cut inside a segment length", Cat({kSoi, {0xFF, 0xC0, 0x00}}), JpegProblem::Truncated},
        // The thumbnail's end marker is the file's last two bytes: the file
        // ends in FF D9 and is still cut inside its APP1 block.
        Case{"cut right after an embedded end marker",
             Cat({kSoi, {0xFF, 0xE1, 0x00, 0x20}, {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 1, 2, 0xFF, 0xD9}}),
             JpegProblem::Truncated},
        Case{"end marker inside the data, more after it", Cat({kSoi, kSof, kSos, {0x12, 0xFF, 0xD9, 0x34, 0x56}}),
             JpegProblem::DataAfterEnd},
        Case{"a second picture begun after the end", Cat({kWhole, kSoi, kSof}), JpegProblem::DataAfterEnd},
        Case{"end marker before any scan", Cat({kSoi, kSof, kEoi}), JpegProblem::NoPicture},
        Case{"bytes where a marker must be", Cat({kSoi, {0x12, 0x34}, kEoi}), JpegProblem::BadSegment},
        Case{"segment length below 2", Cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}, kSof, kSos, kScanData, kEoi}),
             JpegProblem::BadSegment},
        Case{"second start marker", Cat({kSoi, kSoi, kSof, kSos, kScanData, kEoi}), JpegProblem::BadSegment}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// The simulator's camera JPEG (libavcodec's encoder) is whole, padded or not;
// every cut of it short of its end marker is not, and neither is its first
// half, which is what a camera that stops half-way sends.
TEST(StillJpeg, CameraPictureAndEveryCutOfIt) {
    const Bytes jpeg = camsim::EncodeTestJpeg(64, 48, 85, 3);
    ASSERT_GT(jpeg.size(), 200u);
    JpegCheck whole = CheckStillJpeg(jpeg.data(), jpeg.size());
    EXPECT_TRUE(whole.Whole()) << JpegProblemText(whole.problem);
    EXPECT_EQ(whole.endOffset, jpeg.size());

    for (size_t cut = 0; cut < jpeg.size(); ++cut) {
        const JpegCheck check = CheckStillJpeg(jpeg.data(), cut);
        EXPECT_FALSE(check.Whole()) << "cut at " << cut << " of " << jpeg.size();
    }
    const JpegCheck half = CheckStillJpeg(jpeg.data(), jpeg.size() / 2);
    EXPECT_EQ(half.problem, JpegProblem::Truncated);

    // Padded with comment segments to a size that leaves fill after the end.
    for (size_t size : {jpeg.size() + 4, jpeg.size() + 5, jpeg.size() + 7, size_t{70000}}) {
        Bytes padded = jpeg;
        camsim::PadJpeg(&padded, size);
        const JpegCheck check = CheckStillJpeg(padded.data(), padded.size());
        EXPECT_TRUE(check.Whole()) << size << ": " << JpegProblemText(check.problem);
    }
}

}  // namespace
