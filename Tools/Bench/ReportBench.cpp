// orvex-bench-report: the inspection report of a large session.
//   A session of N observations (default 500), each with a 3280 x 2464
//   camera still (the simulator's JPEG encoder; 20 different pictures, each
//   file separate), a job note and one unreadable note, in a temporary
//   storage folder. Prints the time of one thumbnail, of the whole report
//   (gathering, pages, thumbnails, CSV), the page count and the file sizes.
// Targets: the report in seconds, the PDF a few megabytes (thumbnails, not
// the stills).
//
// The simulator's test picture compresses well (about 180 KB at 8
// megapixels); --still uses a JPEG of your own (a real camera still of 1 to
// 3 MB costs several times more to decode) for every observation instead.
//
//   orvex-bench-report [--observations N] [--still FILE.jpg] [--keep DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Report/Report.h"
#include "Report/Thumbnail.h"
#include "Session/Notes.h"
#include "Support/FieldSession.h"
#include "Support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

uint64_t SizeOf(const Path& path) {
    uint64_t size = 0;
    platform::FileSize(path, &size);
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 500;
    std::string keep;
    std::string still;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--observations") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else if (std::strcmp(argv[i], "--still") == 0 && i + 1 < argc) {
            still = argv[++i];
        } else {
            std::fprintf(stderr, "usage: orvex-bench-report [--observations N] [--still FILE.jpg] [--keep DIR]\n");
            return 2;
        }
    }
    LogSetLevel(LOG_ERROR);
    TempFolder temp;
    const Path storage = keep.empty() ? temp.AsPath() : Path(keep);
    platform::CreateDirectories(storage);
    const std::string session = "Bench Street";

    // The stills: 20 pictures (or the one given), each observation's a file of its own.
    std::vector<std::vector<uint8_t>> pictures;
    double encode_ms = 0;
    if (!still.empty()) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(Path(still), &bytes) || bytes.empty()) {
            std::fprintf(stderr, "could not read %s\n", still.c_str());
            return 1;
        }
        pictures.push_back(std::move(bytes));
    } else {
        std::printf("making %d stills of 3280x2464 ...\n", count);
        const auto encodeStart = Clock::now();
        for (uint32_t seed = 1; seed <= 20; ++seed) pictures.push_back(camsim::EncodeTestJpeg(3280, 2464, 85, seed));
        encode_ms = MsSince(encodeStart) / 20;
    }
    uint64_t stillBytes = 0;

    const JobDetails job = testsupport::SampleJob();
    std::string error;
    if (!WriteJobNote(storage, session, job, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const char* const codes[] = {"CRK", "FRC", "DEF", "JDS", "RTI", "INF", "DEP", "CON"};
    for (int i = 0; i < count; ++i) {
        const int64_t time_us = 10'000'000LL + i * 2'000'000LL;
        const MediaEntry still = testsupport::Entry(MediaType::Image, time_us, 0x1A2B, i % 2);
        const std::vector<uint8_t>& jpeg = pictures[static_cast<size_t>(i) % pictures.size()];
        const std::string stillName = MediaFileName(session, still);
        if (!platform::WriteWholeFile(Join(storage, stillName), jpeg.data(), jpeg.size())) {
            std::fprintf(stderr, "could not write %s\n", stillName.c_str());
            return 1;
        }
        stillBytes += jpeg.size();
        Observation o;
        o.code = codes[i % 8];
        o.description = "Finding number " + std::to_string(i + 1);
        o.distance.axisCount = 1;
        o.distance.value[0] = 150.0 * ((i * 37) % count);  // out of time order along 75 m
        o.distance.unit = "mm";
        o.clockFrom = 1 + i % 12;
        o.remark = i % 5 == 0 ? "A longer remark that wraps onto a second line of the observation cell, as crews write them."
                              : "";
        o.still = stillName;
        MediaEntry written;
        if (!WriteObservationNote(storage, session, testsupport::Entry(MediaType::Note, time_us, 0x1A2B, i % 2), o,
                                  &written, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    platform::WriteWholeFile(Join(storage, session + "-00.00.05.000-N-6699-0.txt"), "edited by hand\n", 15);

    report::Thumbnail thumbnail;
    const auto thumbStart = Clock::now();
    report::MakeThumbnailFromJpeg(pictures[0].data(), pictures[0].size(), 320, 240, &thumbnail, &error);
    const double thumb_ms = MsSince(thumbStart);

    report::ReportRequest request;
    request.storage = storage;
    request.session = session;
    const auto start = Clock::now();
    double lastProgress = 0;
    const report::ReportResult result = report::MakeReport(request, [&](double f) {
        lastProgress = f;
        return true;
    });
    const double report_ms = MsSince(start);
    if (result.status != report::ReportResult::Status::Ok) {
        std::fprintf(stderr, "report failed: %s\n", result.error.c_str());
        return 1;
    }
    const uint64_t pdf = SizeOf(result.pdf);
    const uint64_t csv = SizeOf(result.csv);
    std::printf("one still: %.0f KB (made in %.0f ms); its thumbnail %dx%d (%.1f KB) in %.1f ms\n",
                pictures[0].size() / 1024.0, encode_ms, thumbnail.width, thumbnail.height, thumbnail.jpeg.size() / 1024.0,
                thumb_ms);
    std::printf("observations %d, stills %.1f MB in all, unreadable notes %d\n", result.observations,
                stillBytes / 1048576.0, result.unreadableNotes);
    std::printf("report: %.2f s (%.1f ms per observation), %d pages, progress ended at %.2f\n", report_ms / 1000.0,
                report_ms / count, result.pages, lastProgress);
    std::printf("PDF %.2f MB (%.1f KB per observation), CSV %.1f KB\n", pdf / 1048576.0, pdf / 1024.0 / count,
                csv / 1024.0);
    if (!keep.empty()) std::printf("kept in %s\n", storage.CStr());
    return 0;
}
