/*
 * Builds the observations CSV as one string. It writes a header row from kColumns, then one row
 * for each observation in the order of data.observations, with fields joined by commas and each
 * row ended with CR LF. Text taken from notes goes through CsvTextField. Numbers, the unit symbol,
 * the camera id, the channel name and the session time are written exactly as this file formats
 * them.
 */
#include "Report/ObservationsCsv.h"

#include <cinttypes>
#include <cstdio>

#include "Session/Csv.h"

namespace report {

namespace {

const char* const kColumns[] = {"session", "no",     "distance",  "unit",      "distance_2", "code",
                                "description", "clock_from", "clock_to", "extent", "camera", "camera_id",
                                "channel", "remark", "still",     "session_time", "note_file"};

// Two decimals in the report's unit, so 12.345 gives "12.35". Adding 0.0 turns a negative zero
// into positive zero, so the field reads "0.00" and never "-0.00".
std::string Number(double metres, LengthUnit unit) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", LengthInUnit(metres, unit) + 0.0);
    return buffer;
}

// Copies the distance, moves its second axis value into the first slot and converts that copy. The
// result is empty when there are fewer than two axes or when the conversion fails.
std::string SecondAxis(const NoteDistance& d, LengthUnit unit) {
    if (d.axisCount < 2) return std::string();
    NoteDistance second = d;
    second.value[0] = d.value[1];
    double metres = 0;
    return DistanceInMetres(second, &metres) ? Number(metres, unit) : std::string();
}

}  // namespace

// The milliseconds are micros / 1000, so parts of 1 h, 2 min, 3 s and 456789 µs print as
// "01:02:03.456".
std::string SessionTimeText(int64_t time_us) {
    const SessionTimeParts t = SplitSessionTime(time_us);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02d:%02d.%03d", t.hours, t.minutes, t.seconds, t.micros / 1000);
    return buffer;
}

std::string ObservationsCsv(const ReportData& data) {
    std::string out;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (i > 0) out.push_back(',');
        out.append(kColumns[i]);
    }
    out.append("\r\n");
    for (const ReportObservation& row : data.observations) {
        const Observation& o = row.observation;
        char id[16];
        // Upper-case hex with no prefix, so an id of 3054 becomes "BEE".
        std::snprintf(id, sizeof id, "%X", row.entry.cameraId);
        // Must stay in the same order as kColumns, with 17 entries each. A clock value of 0 or
        // less leaves its field empty.
        const std::string fields[] = {
            CsvTextField(data.session),
            std::to_string(row.number),
            row.hasDistance ? Number(row.distance_m, data.unit) : std::string(),
            LengthUnitSymbol(data.unit),
            row.hasDistance ? SecondAxis(o.distance, data.unit) : std::string(),
            CsvTextField(o.code),
            CsvTextField(o.description),
            o.clockFrom > 0 ? std::to_string(o.clockFrom) : std::string(),
            o.clockTo > 0 ? std::to_string(o.clockTo) : std::string(),
            CsvTextField(o.extent),
            CsvTextField(o.camera),
            id,
            ChannelName(row.entry.cameraSlot),
            CsvTextField(o.remark),
            CsvTextField(o.still),
            SessionTimeText(row.entry.time),
            CsvTextField(row.fileName),
        };
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0) out.push_back(',');
            out.append(fields[i]);
        }
        out.append("\r\n");
    }
    return out;
}

}  // namespace report
