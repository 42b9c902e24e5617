// Whether the bytes of a still are one whole JPEG picture.
//
// The capture connection carries no length: the camera sends its file and
// closes, so a camera that stops half-way (power lost, a cable pulled, the
// receive time-out) looks like a finished transfer. Only the bytes tell.
// The check walks the file's marker segments by their lengths and the
// entropy-coded data up to its next marker, so an end marker inside a
// segment (the thumbnail of an EXIF block, say) is never taken for the end
// of the file. A whole picture starts with the start-of-image marker, has a
// frame header and at least one scan, and ends with the end-of-image marker;
// after it only fill bytes (0x00 or 0xFF, which some cameras pad a file
// with) may follow.
//
// Pure function; any thread. The walk is linear in the size (memchr over
// the picture data), a few milliseconds for the largest stills.
#pragma once

#include <cstddef>
#include <cstdint>

enum class JpegProblem {
    None,           // a whole picture
    Empty,          // no bytes at all
    NoStartMarker,  // does not begin with FF D8
    Truncated,      // ends inside a segment or the picture data: no end-of-image marker
    BadSegment,     // bytes where a marker must be, a length below 2, a second start marker
    NoPicture,      // end-of-image marker before any frame header and scan
    DataAfterEnd,   // bytes other than fill after the end-of-image marker
};

struct JpegCheck {
    JpegProblem problem = JpegProblem::None;
    size_t endOffset = 0;  // just past the end-of-image marker, when one was reached
    bool Whole() const { return problem == JpegProblem::None; }
};

JpegCheck CheckStillJpeg(const uint8_t* data, size_t size);

// A short phrase for log lines ("no end-of-image marker", ...).
const char* JpegProblemText(JpegProblem problem);
