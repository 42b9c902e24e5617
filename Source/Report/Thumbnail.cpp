/*
 * Makes a report thumbnail from a JPEG still. Decode uses FFmpeg's MJPEG decoder at a reduced
 * resolution, Scaler converts and shrinks the picture, and the result is stored twice: as packed
 * opaque BGRA pixels and as a small re-encoded JPEG. The still is first decoded at one eighth of
 * its size, and decoded again at a finer reduction only when the box needs more pixels. Every
 * FFmpeg object is held by a unique_ptr with its own free function, so each early return releases
 * what was allocated.
 */
#include "Report/Thumbnail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Base/FileServices.h"

namespace report {

namespace {

// The largest reduction FFmpeg's JPEG decoder offers: 1/8 (lowres 3).
constexpr int kMaxLowres = 3;
// Quantiser of the thumbnail JPEG (2 best .. 31 worst): small, still sharp at print size.
constexpr int kThumbnailQuality = 5;

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Sends the whole JPEG as one packet, flushes with a null packet and takes the single frame. Any
// step that fails returns null with a message for the user.
FramePtr Decode(const uint8_t* jpeg, size_t size, int lowres, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    CodecPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!ctx || !packet || !frame) {
        *error = "no JPEG decoder";
        return nullptr;
    }
    // The request is capped at the decoder's own maximum reduction.
    ctx->lowres = lowres < codec->max_lowres ? lowres : codec->max_lowres;
    ctx->thread_count = 1;
    // The packet gets its own buffer from av_new_packet, which adds the padding FFmpeg's readers
    // expect, and the bytes are copied into it.
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 || av_new_packet(packet.get(), static_cast<int>(size)) < 0) {
        *error = "no JPEG decoder";
        return nullptr;
    }
    std::memcpy(packet->data, jpeg, size);
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_send_packet(ctx.get(), nullptr) < 0 ||
        avcodec_receive_frame(ctx.get(), frame.get()) < 0 || frame->width <= 0 || frame->height <= 0) {
        *error = "not a JPEG picture";
        return nullptr;
    }
    return frame;
}

// The decoder's full-range ("J") formats as the plain ones swscale prefers;
// `fullRange` says which range the samples use.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
        default: return format;
    }
}

SwsPtr Scaler(const AVFrame* from, int width, int height, AVPixelFormat to, bool toFullRange) {
    // A frame tagged full range, or in one of the J formats, is read as full range. Otherwise its
    // samples are taken as limited range.
    bool fullRange = from->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = PlainFormat(static_cast<AVPixelFormat>(from->format), &fullRange);
    // SWS_AREA averages the source pixels under each output pixel, which suits large reductions.
    SwsPtr sws(sws_getContext(from->width, from->height, source, width, height, to, SWS_AREA, nullptr, nullptr,
                              nullptr));
    if (!sws) return nullptr;
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        // Only the range flags change. For the JPEG the destination is full range; for the BGRA
        // pixels it keeps swscale's own choice.
        sws_setColorspaceDetails(sws.get(), inverse, fullRange ? 1 : 0, table, toFullRange ? 1 : dstRange, brightness,
                                 contrast, saturation);
    }
    return sws;
}

// Scales the decoded frame again, this time into full-range YUV 4:2:0, and encodes it at a fixed
// quantiser. The encoder is flushed, and its single packet is the JPEG.
bool EncodeJpeg(const AVFrame* picture, int width, int height, std::vector<uint8_t>* jpeg) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    CodecPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return false;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->color_range = AVCOL_RANGE_JPEG;
    // A video encoder will not open without a time base; for a single picture its value is not
    // used.
    ctx->time_base = AVRational{1, 25};
    // With QSCALE, global_quality sets the quantiser and the frame's quality repeats it, so each
    // picture is coded at kThumbnailQuality.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * kThumbnailQuality;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    SwsPtr sws = Scaler(picture, width, height, AV_PIX_FMT_YUV420P, true);
    if (!sws) return false;
    sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height, frame->data, frame->linesize);
    frame->quality = ctx->global_quality;
    frame->pts = 0;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0 ||
        avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        return false;
    jpeg->assign(packet->data, packet->data + packet->size);
    return true;
}

}  // namespace

bool MakeThumbnailFromJpeg(const uint8_t* jpeg, size_t size, int maxWidth, int maxHeight, Thumbnail* out,
                           std::string* error) {
    *out = Thumbnail{};
    // Fewer than 4 bytes, an empty box or a buffer larger than kMaxStill_bytes is rejected before
    // any decoding.
    if (jpeg == nullptr || size < 4 || size > kMaxStill_bytes || maxWidth < 1 || maxHeight < 1) {
        *error = "not a JPEG picture";
        return false;
    }
    // An eighth of the picture first; when the thumbnail needs more pixels
    // than that, the smallest reduction that still gives them.
    FramePtr frame = Decode(jpeg, size, kMaxLowres, error);
    if (!frame) return false;
    // The eighth-size frame is multiplied back up to estimate the full size. For a 4000×3000 still
    // decoded at 500×375 and a 1200×900 box, wanted is 1200; 500 and then 1000 are too small, so
    // it decodes again at lowres 1 (2000×1500).
    const double fullWidth = static_cast<double>(frame->width) * (1 << kMaxLowres);
    const double fullHeight = static_cast<double>(frame->height) * (1 << kMaxLowres);
    const double wanted = fullWidth * std::min({1.0, maxWidth / fullWidth, maxHeight / fullHeight});
    int lowres = kMaxLowres;
    while (lowres > 0 && fullWidth / (1 << lowres) < wanted) --lowres;
    if (lowres < kMaxLowres) {
        frame = Decode(jpeg, size, lowres, error);
        if (!frame) return false;
    }

    // Fit the box, keeping the proportions; never enlarge.
    double scale = std::min(static_cast<double>(maxWidth) / frame->width, static_cast<double>(maxHeight) / frame->height);
    if (scale > 1.0) scale = 1.0;
    // Rounded to the nearest pixel and never below 1: in the example above, a scale of 0.6 gives
    // 1200×900. A picture already inside the box keeps its decoded size.
    const int width = std::max(1, static_cast<int>(frame->width * scale + 0.5));
    const int height = std::max(1, static_cast<int>(frame->height * scale + 0.5));

    SwsPtr sws = Scaler(frame.get(), width, height, AV_PIX_FMT_BGRA, false);
    if (!sws) {
        *error = "picture format not supported";
        return false;
    }
    // swscale's vector code writes whole blocks of pixels: its rows get the
    // alignment and padding it expects, then they are packed.
    FramePtr bgra(av_frame_alloc());
    if (!bgra) {
        *error = "out of memory";
        return false;
    }
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = width;
    bgra->height = height;
    if (av_frame_get_buffer(bgra.get(), 0) < 0) {
        *error = "out of memory";
        return false;
    }
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize);
    // The frame's rows may be longer than width×4 bytes, so each row is copied into the tightly
    // packed pixels.
    const size_t row = static_cast<size_t>(width) * 4;
    out->pixels.resize(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(out->pixels.data() + row * static_cast<size_t>(y), bgra->data[0] + static_cast<ptrdiff_t>(y) * bgra->linesize[0], row);
    // Every fourth byte from index 3 is the alpha of a BGRA pixel; setting it to 255 makes the
    // thumbnail fully opaque.
    for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
    // The JPEG is encoded from the decoded frame, not from the BGRA pixels. If it fails, the
    // output is cleared so that no half-made thumbnail is returned.
    if (!EncodeJpeg(frame.get(), width, height, &out->jpeg)) {
        *error = "thumbnail could not be encoded";
        *out = Thumbnail{};
        return false;
    }
    out->width = width;
    out->height = height;
    return true;
}

bool MakeThumbnail(const Path& path, int maxWidth, int maxHeight, Thumbnail* out, std::string* error) {
    *out = Thumbnail{};
    uint64_t size = 0;
    // A missing file is reported as "missing"; any other failure gives the system's reason from
    // errno.
    if (!platform::FileSize(path, &size)) {
        *error = errno == ENOENT ? "missing" : std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    // The size is checked before reading so that an oversized still is never loaded into memory.
    if (size > kMaxStill_bytes) {
        *error = "too large";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, &bytes)) {
        *error = "cannot be read";
        return false;
    }
    return MakeThumbnailFromJpeg(bytes.data(), bytes.size(), maxWidth, maxHeight, out, error);
}

}  // namespace report
