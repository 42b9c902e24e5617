/*
 * Gathers what a session's report shows. GatherReport checks the storage folder, finds the session
 * in a library scan and reads its data file. It then turns the session's notes into numbered
 * observations and a list of unreadable notes, merges the cameras seen in the media with those in
 * the history, and measures each recording's duration and wall-clock start. The length helpers
 * convert metres into the report's unit at two decimals. Each call starts from an empty
 * ReportData, so a Failed or Cancelled result leaves only what was gathered up to that point.
 */
#include "Report/ReportData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Base/Log.h"
#include "Session/Library.h"
#include "Session/SessionFile.h"
#include "Video/AV/DurationProbe.h"
#include "Video/Camera/Catalogue.h"

namespace report {

namespace {

// Exact by definition, so 1 ft gives 0.3048 m and 10 m gives 32.81 ft after rounding.
constexpr double kMetresPerFoot = 0.3048;
// A data file larger than this is not one the program wrote.
constexpr uint64_t kMaxDataFile_bytes = 512ull * 1024 * 1024;

bool IsFolder(const Path& path) {
    platform::FileInfo info;
    return platform::GetFileInfo(path, &info) && info.isDirectory;
}

bool UsesImperialUnits(const NoteDistance& d) { return d.unit == "in" || d.unit == "ft"; }

// Reads the data file without touching it; a missing file is an empty history.
bool ReadHistory(const Path& storage, const std::string& session, SessionData* history, std::string* error) {
    // A data file that cannot even be sized counts as missing, not damaged: the history stays
    // empty and gathering goes on.
    const Path path = SessionDataPath(storage, session);
    uint64_t size = 0;
    if (!platform::FileSize(path, &size)) return true;
    std::vector<uint8_t> bytes;
    // The size is checked before reading so that a huge file is never loaded. A file that is too
    // large, cannot be read or does not decode gives the same "damaged" message.
    if (size > kMaxDataFile_bytes || !platform::ReadWholeFile(path, &bytes) ||
        !DecodeSessionFile(bytes.data(), bytes.size(), history)) {
        *error = "The session data file " + std::string(path.Name()) + " of \"" + session +
                 "\" is damaged; no report was made.";
        return false;
    }
    return true;
}

// Camera id 0 is skipped, so it never appears in the report. Slot 0 marks channel 0 (PRIMARY), and
// every other slot marks channel 1 (SATELLITE).
void AddCamera(std::map<uint32_t, ReportCamera>* cameras, uint32_t id, int32_t slot) {
    if (id == 0) return;
    ReportCamera& c = (*cameras)[id];
    c.id = id;
    c.channel[slot == 0 ? 0 : 1] = true;
}

}  // namespace

const char* LengthUnitSymbol(LengthUnit unit) { return unit == LengthUnit::Feet ? "ft" : "m"; }

// Rounds half away from zero to hundredths: 12.345 m gives 12.35 m, and 12.345 m in feet
// (40.5019…) gives 40.50.
double LengthInUnit(double metres, LengthUnit unit) {
    const double v = unit == LengthUnit::Feet ? metres / kMetresPerFoot : metres;
    return std::round(v * 100.0) / 100.0;
}

std::string FormatLength(double metres, LengthUnit unit) {
    char buffer[400];
    // Adding 0.0 turns a rounded -0.00 into 0.00, so a tiny negative length never prints a minus
    // sign.
    std::snprintf(buffer, sizeof buffer, "%.2f %s", LengthInUnit(metres, unit) + 0.0, LengthUnitSymbol(unit));
    return buffer;
}

const char* ChannelName(int32_t slot) { return slot == 0 ? "PRIMARY" : "SATELLITE"; }

InspectedLength LengthInspected(const std::vector<ReportObservation>& observations, const SessionData& history) {
    // The crawler positions recorded with the session will be read from
    // history.spareSeries here; until they are, the observations say how far
    // the survey went.
    (void)history;
    // The first observation with a distance opens the span. Zero is always inside it, so a single
    // observation at 7 m spans 0..7 m and one at -2 m spans -2..0 m.
    InspectedLength length;
    for (const ReportObservation& o : observations) {
        if (!o.hasDistance) continue;
        if (!length.known) {
            length.known = true;
            length.from_m = std::min(0.0, o.distance_m);
            length.to_m = std::max(0.0, o.distance_m);
            continue;
        }
        length.from_m = std::min(length.from_m, o.distance_m);
        length.to_m = std::max(length.to_m, o.distance_m);
    }
    return length;
}

GatherResult GatherReport(const Path& storage, const std::string& session, ReportData* data, std::string* error,
                          const GatherProgress& progress) {
    *data = ReportData{};
    data->session = session;
    data->storage = storage;
    if (!IsFolder(storage)) {
        *error = "The storage folder " + storage.Text() + " does not exist or is not a folder.";
        return GatherResult::Failed;
    }
    // Only a session that the library scan lists by this exact name is reported. Files that the
    // scan does not recognise leave it unfound.
    const std::vector<Session> sessions = ScanLibrary(storage);
    const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const Session& s) { return s.name == session; });
    if (found == sessions.end()) {
        *error = "There is no session \"" + session + "\" in " + storage.Text() + ".";
        return GatherResult::Failed;
    }
    const Session& s = *found;

    SessionData history;
    if (!ReadHistory(storage, session, &history, error)) return GatherResult::Failed;

    // Notes: the job details, the observations, the ones that cannot be read.
    for (SessionNote& note : ReadSessionNotes(storage, s)) {
        // An unreadable job note is recorded twice: once as jobError, for the job section, and
        // once in the unreadable list with the observation notes.
        if (!note.readable) {
            if (note.kind == NoteKind::Job) data->jobError = note.error;
            data->unreadable.push_back({note.fileName, note.error});
            LOGF(LOG_WARN, LOG_SRC_SESSION, "GatherReport | %s could not be read: %s", note.fileName.c_str(),
                 note.error.c_str());
            continue;
        }
        if (note.kind == NoteKind::Job) {
            data->hasJob = true;
            data->job = std::move(note.job);
            continue;
        }
        ReportObservation o;
        o.entry = note.entry;
        o.fileName = std::move(note.fileName);
        o.observation = std::move(note.observation);
        // A distance that cannot be converted to metres leaves hasDistance false, which sends the
        // observation to the end of the order.
        o.hasDistance = DistanceInMetres(o.observation.distance, &o.distance_m);
        data->observations.push_back(std::move(o));
    }
    // Observations with a distance come first, in ascending distance; ties and those without a
    // distance follow in note time. The sort is stable, so equal times keep the order the notes
    // were read in.
    std::stable_sort(data->observations.begin(), data->observations.end(),
                     [](const ReportObservation& a, const ReportObservation& b) {
                         if (a.hasDistance != b.hasDistance) return a.hasDistance;
                         if (a.hasDistance && a.distance_m != b.distance_m) return a.distance_m < b.distance_m;
                         return a.entry.time < b.entry.time;
                     });
    // Numbers follow the sorted order, so observation 1 is the one nearest the start of the pipe.
    for (size_t i = 0; i < data->observations.size(); ++i) data->observations[i].number = static_cast<int>(i) + 1;
    // Only the first observation that has a distance decides the unit: if it was in inches or feet
    // the whole report uses feet, otherwise metres, whatever the later observations use.
    for (const ReportObservation& o : data->observations) {
        if (!o.hasDistance) continue;
        if (UsesImperialUnits(o.observation.distance)) data->unit = LengthUnit::Feet;
        break;
    }
    data->length = LengthInspected(data->observations, history);

    // Cameras: those that made the session's files, and those in its history.
    std::map<uint32_t, ReportCamera> cameras;
    for (const MediaEntry& e : s.media) AddCamera(&cameras, e.cameraId, e.cameraSlot);
    // Every history camera gets its PRIMARY channel; it gets SATELLITE too when the count value in
    // its first group is 2 or more.
    for (const auto& h : history.cameras) {
        const uint32_t id = static_cast<uint32_t>(h->Id());
        AddCamera(&cameras, id, 0);
        if (h->groups[0].params[picam::GroupCount].value >= 2) AddCamera(&cameras, id, 1);
    }
    // The std::map keeps ids ascending, which gives the "by id" order of data->cameras and removes
    // duplicates seen in both media and history.
    for (const auto& [id, camera] : cameras) data->cameras.push_back(camera);

    // Recordings and stills; the first file's day is the job's when the job note has none.
    size_t videoCount = 0;
    // Counted first so that the progress fraction reaches exactly 1 at the last recording. With no
    // recordings the loop never calls progress, so the count is never zero as a divisor.
    for (const MediaEntry& e : s.media) videoCount += e.type == MediaType::Video;
    platform::FileTime firstWrite = 0;
    size_t measured = 0;
    for (const MediaEntry& e : s.media) {
        if (e.type == MediaType::Image) ++data->stillCount;
        const Path path = Join(storage, MediaFileName(session, e));
        platform::FileInfo info;
        const bool haveInfo = platform::GetFileInfo(path, &info);
        // The earliest last-write time of any recording or still becomes the fallback date. Data
        // files are left out, and 0 stands for "none seen yet".
        if (haveInfo && e.type != MediaType::Data && (firstWrite == 0 || info.lastWrite < firstWrite))
            firstWrite = info.lastWrite;
        if (e.type != MediaType::Video) continue;
        ReportRecording r;
        r.entry = e;
        r.fileName = std::string(path.Name());
        // A negative probe result means the duration could not be measured, stored as -1 seconds.
        const int64_t duration_us = AV::ProbeFileDuration_us(path.Text());
        r.duration_s = duration_us >= 0 ? static_cast<double>(duration_us) / 1e6 : -1;
        if (haveInfo) {
            // Microseconds times 10 gives 100 ns ticks: a 90 s recording moves the start back
            // 900,000,000 ticks. With no known duration, the start is the last write itself.
            const platform::FileTime start =
                info.lastWrite - (duration_us > 0 ? duration_us * 10 : 0);  // file times count 100 ns
            r.startKnown = LocalTimeOf(start, &r.start);
        }
        data->recordings.push_back(std::move(r));
        ++measured;
        // Progress is reported after each recording, so cancelling stops at the next one; the
        // recordings measured so far stay in data.
        if (progress && !progress(static_cast<double>(measured) / static_cast<double>(videoCount)))
            return GatherResult::Cancelled;
    }
    // A date typed in the job note wins, even one in another format. Otherwise the first file's
    // local day is formatted as YYYY-MM-DD, and with no file time the date stays empty.
    if (!data->job.date.empty()) {
        data->date = data->job.date;
    } else if (firstWrite != 0) {
        LocalTime t;
        if (LocalTimeOf(firstWrite, &t)) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.year, t.month, t.day);
            data->date = buffer;
        }
    }
    return GatherResult::Ok;
}

}  // namespace report
