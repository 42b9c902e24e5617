// Note files: a session's job details and its observations, kept as media of
// type Note ("N", "txt") beside the recordings and stills, so that they are
// listed, counted, exported and deleted with the session's other files.
//
// A note is plain UTF-8 text a person can read and edit, one "Key: value"
// line per field, the first line saying what it is:
//
//   Kind: Job                          Kind: Observation
//   Date: 2026-03-05                   Code: RTI
//   Location: Main St, 12-20           Description: Root intrusion
//   Asset: SW-1043                     Distance: 12345.60 mm; 20.00 mm
//   Start node: MH 12                  Clock from: 2
//   Finish node: MH 13                 Clock to: 4
//   Direction: With flow               Extent: 30%
//   Material: Vitrified clay           Camera: PRIMARY
//   Diameter: 300 mm                   Remark: fine roots\nat the joint
//   Operator: J. Smith                 Still: Main St-00.12.03.450-P-7-0.jpg
//   Remarks: dry weather
//
// Values are one line each. A backslash, a line break, a carriage return and
// the other control characters except the tab are written as "\\", "\n", "\r"
// and "\xHH", and read back to exactly what was written; everything else
// (non-ASCII text, spaces at either end) is kept as it is. Keys are matched
// without regard to case, the space after the colon may be missing, a UTF-8
// byte-order mark and CR LF line ends (a note saved by a Windows editor) are
// accepted. Keys the program does not know are kept, in order, and written
// back when the note is saved again.
//
// The job note of a session is the note at session time 0, camera id 0,
// slot 0. An observation note is named at the observation's session time,
// camera id and slot; it never takes the job note's name, and when its name
// is taken (two observations in the same millisecond) its time moves on by a
// millisecond until the name is free.
//
// A note that cannot be parsed is unreadable: it is listed as such with the
// reason, and is never overwritten.
//
// Threads: pure functions and file operations with no shared state; any
// thread (the UI thread writes notes, the report worker reads them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Path.h"
#include "Session/MediaName.h"
#include "Session/Session.h"

// A key the program does not know, kept as it was read (value unescaped).
using NoteField = std::pair<std::string, std::string>;

enum class FlowDirection { Unknown, WithFlow, AgainstFlow };
// "With flow", "Against flow", "" (Unknown).
const char* FlowDirectionText(FlowDirection direction);

struct JobDetails {
    std::string date;  // the job's date as the crew gives it (the UI offers today's)
    std::string location;
    std::string asset;  // pipe or asset id
    std::string startNode;
    std::string finishNode;
    FlowDirection direction = FlowDirection::Unknown;
    std::string material;
    std::string diameter;
    std::string operatorName;
    std::string remarks;
    std::vector<NoteField> extra;

    bool operator==(const JobDetails&) const = default;
};

// Where the crawler was: one or two axis positions in one unit. Values are
// kept to hundredths of the unit (the crawler shows them so).
struct NoteDistance {
    int axisCount = 0;  // 0: not known
    double value[2] = {0, 0};
    std::string unit;  // "mm", "in", "m" or "ft"

    bool operator==(const NoteDistance&) const = default;
};
// As the note writes it: "12345.60 mm", "12345.60 mm; 20.00 mm", "" when not known.
std::string NoteDistanceText(const NoteDistance& distance);
// The distance along the pipe (the first axis) in metres; false when not known.
bool DistanceInMetres(const NoteDistance& distance, double* metres);

struct Observation {
    std::string code;
    std::string description;
    NoteDistance distance;
    int clockFrom = 0;  // 1..12, 0 = not given
    int clockTo = 0;
    std::string extent;  // an extent or a percentage, as typed
    std::string camera;  // the camera's name as shown ("PRIMARY", a user's name)
    std::string remark;
    std::string still;  // file name of the still in the storage folder, "" = none
    std::vector<NoteField> extra;

    bool operator==(const Observation&) const = default;
};

enum class NoteKind { Job, Observation };

struct ParsedNote {
    NoteKind kind = NoteKind::Job;
    JobDetails job;              // when kind is Job
    Observation observation;     // when kind is Observation
};

// The note's text. Distances are written with two decimals.
std::string FormatJobNote(const JobDetails& job);
std::string FormatObservationNote(const Observation& observation);
// False with a one-line reason ("line 3: ...") when the text is not a note.
bool ParseNote(std::string_view text, ParsedNote* note, std::string* error);

// ---- files ----------------------------------------------------------------------

// Larger files are not notes (and are not read whole).
constexpr uint64_t kMaxNoteFile_bytes = 64 * 1024;

// {Note, 0, 0, 0}
MediaEntry JobNoteEntry();
Path JobNotePath(const Path& storageFolder, std::string_view session);

enum class NoteRead { Ok, Missing, Unreadable };
// `error` receives the reason for Unreadable (a file that is there but cannot
// be read, is too large, or is not a note of the wanted kind).
NoteRead ReadNoteFile(const Path& path, ParsedNote* note, std::string* error);
NoteRead ReadJobNote(const Path& storageFolder, std::string_view session, JobDetails* job, std::string* error);

// Writes (or replaces) the session's job note. Refuses, with a message for
// the user in `error`, when a job note is there that cannot be read: the
// crew's hand-made edit is never replaced unseen.
bool WriteJobNote(const Path& storageFolder, std::string_view session, const JobDetails& job, std::string* error);

// Writes a new observation note named at `wanted` (type set to Note); the
// name it got (its time moved on by whole milliseconds when taken) goes to
// `written`. Never replaces a file. `error` is a message for the user.
bool WriteObservationNote(const Path& storageFolder, std::string_view session, MediaEntry wanted,
                          const Observation& observation, MediaEntry* written, std::string* error);

// One note of a session as the file list and the report show it.
struct SessionNote {
    MediaEntry entry;
    std::string fileName;
    bool readable = false;
    std::string error;  // why it could not be read
    NoteKind kind = NoteKind::Observation;
    JobDetails job;
    Observation observation;
};
// Every note of the session's media (the job note included), in the media
// order (session time). Reads the files now.
std::vector<SessionNote> ReadSessionNotes(const Path& storageFolder, const Session& session);
// The observations among them (readable or not; the job note left out),
// for the file list: code and distance of each.
std::vector<SessionNote> ListObservations(const Path& storageFolder, const Session& session);
