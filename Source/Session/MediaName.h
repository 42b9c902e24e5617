// Media file names: the only record the program keeps of a media file. The
// session list and every session's media list are rebuilt from these names
// alone, so formatting and parsing must round-trip exactly.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/FileServices.h"

enum class MediaType : int32_t {
    None = 0,
    Video = 1,
    Image = 2,
    Note = 3,
    Data = 4,
};
constexpr int kMediaTypeCount = 5;

// Letter in names, extension, and the labels the delete confirmation uses.
const char* MediaTypeLetter(MediaType type);
const char* MediaTypeExtension(MediaType type);
const char* MediaTypeLabel(MediaType type, bool plural);

struct MediaEntry {
    MediaType type = MediaType::None;
    int64_t time = 0;       // microseconds of session time when the file was started
    uint32_t cameraId = 0;  // the camera's identity value; 0 for the data file
    int32_t cameraSlot = 0; // 0 primary view, 1 satellite view

    bool operator==(const MediaEntry& o) const {
        return type == o.type && time == o.time && cameraId == o.cameraId && cameraSlot == o.cameraSlot;
    }
};

// Prefix of files named while no session exists.
inline constexpr const char* kDefaultSessionName = "ORVEX";

// "%s-%02d.%02d.%02d.%03d-%s-%u-%d.%s", the session name kept whole however
// long it is. A path separator or NUL in `session` becomes '_' so a name can
// never leave the storage folder.
std::string MediaFileName(std::string_view session, const MediaEntry& entry);
bool ParseMediaFileName(std::string_view name, std::string* session, MediaEntry* entry);
std::string SessionDataFileName(std::string_view session);

// Session time split into hours (not reduced modulo 24), minutes, seconds and
// the microseconds below the second.
struct SessionTimeParts {
    int64_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t micros = 0;
};
SessionTimeParts SplitSessionTime(int64_t timeUs);

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
// File time (100-ns ticks since 1601 UTC) to local calendar time.
bool LocalTimeOf(platform::FileTime fileTime, LocalTime* out);

std::string ExportFileName(std::string_view prefix, const MediaEntry& entry, const platform::FileInfo& info);
// `prefix` empty: the form without the session name.
std::string MediaTimeLabel(std::string_view prefix, const MediaEntry& entry, const platform::FileInfo& info);

// Session names as new sessions may have them: valid UTF-8 of 1..40
// characters, none of " * / : < > ? \ | (path separators, and what other
// systems' file names cannot hold when media are exported), no control
// characters (C0, DEL, C1, the line and paragraph separators, the bidi
// controls that would show a name otherwise than it is stored), only
// characters the UI can edit (the Basic Multilingual Plane: no emoji or
// other characters past U+FFFF, no U+FFFD, which the UI puts in place of
// those, no noncharacter U+FFFE/U+FFFF), not "." or "..", and not made of
// spaces and dashes alone. Every character a name keeps is kept byte-exact
// in its media names and data file. Names found in the storage folder are
// taken as they are; this guards names that create files.
enum class SessionNameFault {
    None,
    Empty,
    TooLong,           // more than 40 characters
    DotName,           // "." or ".."
    OnlySpacesAndDashes,
    ReservedCharacter, // " * / : < > ? \ |
    ControlCharacter,
    Unsupported,       // past U+FFFF, U+FFFD, U+FFFE, U+FFFF
    NotUtf8,
};
inline constexpr int kSessionNameMaxCharacters = 40;
SessionNameFault CheckSessionName(std::string_view name);
// The rule for one character typed into a name (a code point).
SessionNameFault CheckSessionNameCharacter(uint32_t codePoint);
// The line shown under the name field for a fault; empty for None and Empty.
const char* SessionNameFaultText(SessionNameFault fault);
inline bool IsAcceptableSessionName(std::string_view name) { return CheckSessionName(name) == SessionNameFault::None; }
