#include "Video/Camera/StillJpeg.h"

#include <cstring>

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

bool IsRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Markers without a length: restarts and TEM.
bool IsStandalone(uint8_t code) { return IsRestart(code) || code == 0x01; }

// SOF0 .. SOF15 less DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

JpegCheck Problem(JpegProblem problem) {
    JpegCheck check;
    check.problem = problem;
    return check;
}

// From just past a scan header: the offset of the marker that ends the
// entropy-coded data, or `size` when the data runs to the end. Inside the
// data a 0xFF is followed by a stuffed 0x00, a restart marker or more fill.
size_t EndOfScanData(const uint8_t* data, size_t size, size_t at) {
    while (at < size) {
        const void* found = memchr(data + at, kMarker, size - at);
        if (found == nullptr) return size;
        at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        if (at + 1 >= size) return size;
        const uint8_t next = data[at + 1];
        if (next == 0x00 || IsRestart(next)) {
            at += 2;
        } else if (next == kMarker) {
            at += 1;  // fill before the marker
        } else {
            return at;
        }
    }
    return size;
}

}  // namespace

JpegCheck CheckStillJpeg(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return Problem(JpegProblem::Empty);
    if (size < 2 || data[0] != kMarker || data[1] != kStartOfImage) return Problem(JpegProblem::NoStartMarker);
    bool frame = false, scan = false;
    size_t at = 2;
    for (;;) {
        if (at >= size) return Problem(JpegProblem::Truncated);
        if (data[at] != kMarker) return Problem(JpegProblem::BadSegment);
        while (at < size && data[at] == kMarker) ++at;  // fill bytes before a marker
        if (at >= size) return Problem(JpegProblem::Truncated);
        const uint8_t code = data[at++];
        if (code == kEndOfImage) {
            if (!frame || !scan) return Problem(JpegProblem::NoPicture);
            JpegCheck check;
            check.endOffset = at;
            for (size_t i = at; i < size; ++i) {
                if (data[i] != 0x00 && data[i] != kMarker) {
                    check.problem = JpegProblem::DataAfterEnd;
                    break;
                }
            }
            return check;
        }
        if (code == 0x00 || code == kStartOfImage) return Problem(JpegProblem::BadSegment);
        if (IsStandalone(code)) continue;
        if (size - at < 2) return Problem(JpegProblem::Truncated);
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        if (length < 2) return Problem(JpegProblem::BadSegment);
        if (size - at < length) return Problem(JpegProblem::Truncated);
        at += length;
        if (IsFrameHeader(code)) frame = true;
        if (code == kStartOfScan) {
            scan = true;
            at = EndOfScanData(data, size, at);
        }
    }
}

const char* JpegProblemText(JpegProblem problem) {
    switch (problem) {
    case JpegProblem::None:
        return "a whole picture";
    case JpegProblem::Empty:
        return "no bytes";
    case JpegProblem::NoStartMarker:
        return "no start-of-image marker";
    case JpegProblem::Truncated:
        return "no end-of-image marker, the file stops early";
    case JpegProblem::BadSegment:
        return "a broken marker segment";
    case JpegProblem::NoPicture:
        return "no picture data before the end-of-image marker";
    case JpegProblem::DataAfterEnd:
        return "unexpected bytes after the end-of-image marker";
    }
    return "unknown";
}
