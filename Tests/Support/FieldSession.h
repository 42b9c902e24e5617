// A session as a crew leaves it in the storage folder, made of real files:
// stills from the simulator's JPEG encoder, a recording of the simulator's
// live H.264, notes written by the program's own note writer. For the report
// tests and the report benchmark.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Base/FileServices.h"
#include "CameraSim/CaptureServer.h"
#include "CameraSim/Unit.h"
#include "Session/MediaName.h"
#include "Session/Notes.h"
#include "Support/Wait.h"
#include "Video/AV/Stream.h"

namespace testsupport {

inline MediaEntry Entry(MediaType type, int64_t time_us, uint32_t cameraId, int32_t slot) {
    MediaEntry e;
    e.type = type;
    e.time = time_us;
    e.cameraId = cameraId;
    e.cameraSlot = slot;
    return e;
}

// Job details as a crew fills them in, with text beyond ASCII and a remark
// of two lines.
inline JobDetails SampleJob() {
    JobDetails j;
    j.date = "2026-03-05";
    j.location = "Hauptstraße 12–20, Zürich";
    j.asset = "SW-1043";
    j.startNode = "MH 12";
    j.finishNode = "MH 13";
    j.direction = FlowDirection::WithFlow;
    j.material = "Vitrified clay";
    j.diameter = "300 mm";
    j.operatorName = "Łukasz Kowalski";
    j.remarks = "Dry weather.\nTraffic control by the city; key at C:\\site\\box.";
    return j;
}

// A camera still of `width` x `height` under its media name; returns the name.
inline std::string WriteStill(const Path& storage, const std::string& session, const MediaEntry& entry, int width,
                              int height, uint32_t seed, int quality = 85) {
    const std::vector<uint8_t> jpeg = camsim::EncodeTestJpeg(width, height, quality, seed);
    const std::string name = MediaFileName(session, entry);
    if (jpeg.empty() || !platform::WriteWholeFile(Join(storage, name), jpeg.data(), jpeg.size())) return std::string();
    return name;
}

// Records about `seconds` of the live video of a simulated unit started on
// `address` (a 127.x.y.z of the test's own) into `path`; false on failure.
inline bool RecordFromSimulator(const std::string& address, const std::string& path, double seconds) {
    camsim::Options o;
    o.address = address;
    o.mdns = false;
    camsim::Unit unit(o);
    if (!unit.Start()) {
        std::fprintf(stderr, "RecordFromSimulator: the simulator did not start on %s\n", address.c_str());
        return false;
    }
    AV::Stream stream;
    if (!stream.Open("tcp://" + address + ":8012", AV::Stream::Options::LiveCamera()) || !stream.StartRecording(path)) {
        std::fprintf(stderr, "RecordFromSimulator: no video from %s\n", address.c_str());
        return false;
    }
    const bool recorded = WaitUntil(
        [&] {
            if (stream.Process() < 0) return false;
            while (stream.PopFrame()) {
            }
            return stream.RecordedSeconds() >= seconds;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(0));
    const bool stopped = stream.StopRecording() > 0;
    stream.Close();
    unit.Stop();
    if (!recorded || !stopped)
        std::fprintf(stderr, "RecordFromSimulator: %.2f s recorded from %s\n", stream.RecordedSeconds(), address.c_str());
    return recorded && stopped;
}

}  // namespace testsupport
