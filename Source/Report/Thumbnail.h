// Thumbnails of stills for the report: the camera's JPEG (up to 8 megapixels)
// decoded at an eighth, a quarter or half of its size by FFmpeg's JPEG
// decoder (which skips the rest of the work), scaled to fit a box with
// swscale, and encoded again as a small JPEG. The PDF embeds that small JPEG
// as it is, so a report of hundreds of stills stays a few megabytes.
//
// Threads: any; each call has its own decoder and encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Path.h"

namespace report {

struct Thumbnail {
    int width = 0;
    int height = 0;
    // width x height pixels, 4 bytes each in cairo's native ARGB32 order
    // (B, G, R, A in memory), opaque; rows of width * 4 bytes.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> jpeg;  // the same picture as a JPEG file
};

// Stills larger than this are not read.
constexpr uint64_t kMaxStill_bytes = 64ull * 1024 * 1024;

// A thumbnail of the JPEG file at `path` that fits `maxWidth` x `maxHeight`
// with the picture's own proportions (never enlarged). False with a short
// reason ("missing", "not a JPEG picture", ...) in `error`.
bool MakeThumbnail(const Path& path, int maxWidth, int maxHeight, Thumbnail* out, std::string* error);
// The same from JPEG bytes in memory.
bool MakeThumbnailFromJpeg(const uint8_t* jpeg, size_t size, int maxWidth, int maxHeight, Thumbnail* out,
                           std::string* error);

}  // namespace report
