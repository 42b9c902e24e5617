// What an inspection report says, gathered from one session in a storage
// folder: the job details, the observations in distance order, the notes
// that could not be read, the recordings with their start and duration, the
// cameras and the length inspected. Nothing in the storage folder is changed
// (the session data file is read, never moved aside or rewritten), so the
// report of a session copied from the field leaves the copy as it was.
//
// Threads: runs on the report worker (or a command-line program); no shared
// state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Base/FileServices.h"
#include "Base/Path.h"
#include "Session/MediaName.h"
#include "Session/Notes.h"
#include "Session/SessionData.h"

namespace report {

// The unit the report gives lengths in: metres, or feet when the crawler
// counted in inches.
enum class LengthUnit { Metres, Feet };
const char* LengthUnitSymbol(LengthUnit unit);  // "m", "ft"
// "12.35 m" / "40.52 ft" for a length in metres.
std::string FormatLength(double metres, LengthUnit unit);
// A length in metres given in `unit`, to hundredths.
double LengthInUnit(double metres, LengthUnit unit);

struct ReportObservation {
    int number = 0;  // 1.. in distance order: the row, the mark on the strip, the CSV "no"
    MediaEntry entry;
    std::string fileName;
    Observation observation;
    bool hasDistance = false;
    double distance_m = 0;  // along the pipe (first axis), metres
};

struct UnreadableNote {
    std::string fileName;
    std::string error;
};

struct ReportRecording {
    MediaEntry entry;
    std::string fileName;
    double duration_s = -1;   // -1: could not be measured
    bool startKnown = false;  // wall-clock start (the file's last write less its duration)
    LocalTime start;
};

struct ReportCamera {
    uint32_t id = 0;
    bool channel[2] = {false, false};  // PRIMARY, SATELLITE seen in its media or history
};

struct InspectedLength {
    bool known = false;
    double from_m = 0;
    double to_m = 0;
    double Length_m() const { return to_m - from_m; }
};

struct ReportData {
    std::string session;
    Path storage;
    std::string date;  // the job's date: the job note's, else the day of the session's first file

    bool hasJob = false;  // a readable job note
    JobDetails job;
    std::string jobError;  // why the job note could not be read ("" when it could or there is none)

    std::vector<ReportObservation> observations;  // by distance, those without one last (by time)
    std::vector<UnreadableNote> unreadable;       // observation notes and the job note that could not be read
    std::vector<ReportRecording> recordings;      // by session time
    int stillCount = 0;
    std::vector<ReportCamera> cameras;  // by id
    InspectedLength length;
    LengthUnit unit = LengthUnit::Metres;
};

// The length of pipe the session covered. For now it spans the observations'
// distances from the start of the pipe (0, or the smallest distance when one
// lies before it) to the largest; `history` is where crawler positions
// recorded through the session join it (the session data's spare series).
InspectedLength LengthInspected(const std::vector<ReportObservation>& observations, const SessionData& history);

// "PRIMARY" for slot 0, "SATELLITE" otherwise.
const char* ChannelName(int32_t slot);

// Called with 0..1 as the recordings are measured; false stops the gathering.
using GatherProgress = std::function<bool(double fraction)>;

enum class GatherResult { Ok, Failed, Cancelled };
// Reads the session `session` of `storage`. Failed, with a message for the
// user in `error`: the folder cannot be listed, no file of the session is
// there, or its data file is damaged.
GatherResult GatherReport(const Path& storage, const std::string& session, ReportData* data, std::string* error,
                          const GatherProgress& progress = nullptr);

}  // namespace report
