// Sections: values and escapes | distances | format | parse | files | listing
#include "Session/Notes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <optional>

#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Base/Text.h"

namespace {

// ---- values and escapes -----------------------------------------------------------

constexpr const char* kKindKey = "Kind";
// The two values the first "Kind:" line may carry; ParseNote matches them ignoring ASCII case, and
// the formatters write them spelled as here.
constexpr const char* kJobKind = "Job";
constexpr const char* kObservationKind = "Observation";

// Field keys, in the order they are written.
enum JobKey { kDate, kLocation, kAsset, kStartNode, kFinishNode, kDirection, kMaterial, kDiameter, kOperator, kRemarks,
              kJobKeyCount };
// Indexed by JobKey, so the enum and this array must list the keys in the same order;
// FormatJobNote writes the fields in this order.
const char* const kJobKeys[kJobKeyCount] = {"Date",       "Location",  "Asset",    "Start node", "Finish node",
                                            "Direction",  "Material",  "Diameter", "Operator",   "Remarks"};
// Observation keys use their own index space; ParseNote's seen[] array holds indices of whichever
// kind the note turned out to be.
enum ObservationKey { kCode, kDescription, kDistance, kClockFrom, kClockTo, kExtent, kCamera, kRemark, kStill,
                      kObservationKeyCount };
// Indexed by ObservationKey and kept in the same order as that enum.
const char* const kObservationKeys[kObservationKeyCount] = {"Code",   "Description", "Distance", "Clock from", "Clock to",
                                                            "Extent", "Camera",      "Remark",   "Still"};

// 10 job keys against 9 observation keys gives 10, enough for seen[] in ParseNote whatever the
// note's kind.
constexpr int kMaxKeyCount = std::max<int>(kJobKeyCount, kObservationKeyCount);

// Only A to Z are folded; bytes of multi-byte UTF-8 characters pass unchanged, so non-ASCII keys
// must match byte for byte.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive equality. "start NODE" matches "Start node", but "Startnode" fails at
// once on length.
bool SameWords(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Linear search returning the index of the first key that matches, or -1 when none does.
int FindKey(const char* const* keys, int count, std::string_view key) {
    for (int i = 0; i < count; ++i)
        if (SameWords(keys[i], key)) return i;
    return -1;
}

// True for "Kind" and for a key of either note kind. ParseNote uses it to tell a misplaced key
// from an extra one, and extras may never take a known key's name.
bool IsKnownKey(std::string_view key) {
    return SameWords(key, kKindKey) || FindKey(kJobKeys, kJobKeyCount, key) >= 0 ||
           FindKey(kObservationKeys, kObservationKeyCount, key) >= 0;
}

// Writes a byte as "\x" and two uppercase hex digits: 0x07 becomes "\x07", a stray 0xC3 becomes
// "\xC3".
void AppendHexEscape(std::string* out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out->append("\\x");
    out->push_back(kHex[c >> 4]);
    out->push_back(kHex[c & 15]);
}

// One line of plain UTF-8 that reads back to exactly `value`.
std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // i advances by a whole sequence for well-formed multi-byte text and by one byte otherwise.
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // The backslash is doubled so that a typed "\n" reads back as backslash and 'n' rather
        // than as a line break.
        if (c == '\\') {
            out.append("\\\\");
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            AppendHexEscape(&out, c);
        } else if (c >= 0x80) {
            // A sequence length of 0 is treated as a byte that starts no character.
            const size_t n = Utf8SequenceAt(value, i);
            if (n == 0) {
                AppendHexEscape(&out, c);  // a stray byte: kept, but not as broken text
            } else {
                // The whole sequence is copied and i already moved past it, so continue skips the
                // ++i below.
                out.append(value.substr(i, n));
                i += n;
                continue;
            }
        } else {
            out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return out;
}

// Returns the digit's value, or -1 for anything that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of EscapeValue. A backslash that starts no known escape (a
// hand-typed "C:\temp") stays a backslash.
std::string UnescapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash that ends the text is kept as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\') {
            out.push_back('\\');
            ++i;
        } else if (next == 'n') {
            out.push_back('\n');
            ++i;
        } else if (next == 'r') {
            out.push_back('\r');
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            // The two digits rebuild one byte: "\x7F" gives 7 * 16 + 15 = 127.
            out.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
            i += 3;
        } else {
            // Only the backslash is pushed here; the following character is handled by the next
            // pass of the loop.
            out.push_back(c);
        }
    }
    return out;
}

// A key that can be written as "Key: value" and read back as itself.
bool IsWritableExtraKey(std::string_view key) {
    // ParseNote trims keys, so a key with leading or trailing space would read back as a different
    // key; known keys are refused so an extra can never be taken for a real field.
    if (key.empty() || IsKnownKey(key) || key != TrimUnicodeSpace(key)) return false;
    // ParseNote splits a line at its first colon, so a key holding one would be cut short.
    if (key.find(':') != std::string_view::npos) return false;
    for (char c : key) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Control bytes are refused outright; keys are never escaped, unlike values.
        if (u < 0x20 || u == 0x7F) return false;
    }
    // ParseNote rejects a whole note that is not well-formed UTF-8, so one bad key would make the
    // note unreadable.
    return IsWellFormedUtf8(key);
}

// An empty value is written as "Key:" with nothing after the colon, which ParseNote reads back as
// empty.
void AppendField(std::string* out, const char* key, std::string_view value) {
    out->append(key);
    out->push_back(':');
    // One space follows the colon; ParseNote strips exactly that one, so further leading spaces
    // stay part of the value.
    if (!value.empty()) {
        out->push_back(' ');
        out->append(EscapeValue(value));
    }
    out->push_back('\n');
}

// Extras whose keys would not read back as themselves are left out of the note without any report.
void AppendExtra(std::string* out, const std::vector<NoteField>& extra) {
    for (const NoteField& f : extra) {
        if (!IsWritableExtraKey(f.first)) continue;
        out->append(f.first);
        out->append(": ");
        out->append(EscapeValue(f.second));
        out->push_back('\n');
    }
}

// ---- distances ----------------------------------------------------------------------

const char* const kUnits[] = {"mm", "in", "m", "ft"};
// Parallel to kUnits: metres in one mm, in, m and ft.
const double kMetresPerUnit[] = {0.001, 0.0254, 1.0, 0.3048};

// Case-insensitive, so "M" finds "m"; returns -1 for a unit not among the four.
int UnitIndex(std::string_view unit) {
    for (int i = 0; i < 4; ++i)
        if (SameWords(unit, kUnits[i])) return i;
    return -1;
}

// Distances beyond this (a thousand kilometres in millimetres) are not a
// crawler's; refusing them keeps every written value short.
constexpr double kMaxDistanceValue = 1e9;

// The program runs in the "C" locale, so the point is always '.'.
std::string FormatHundredths(double v) {
    // The largest double printed in fixed notation takes a bit over 300 digits plus sign and
    // ".00", so 400 bytes always hold it.
    char buffer[400];  // the longest double in fixed notation fits
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// A distance with no axes counts as absent and is always writable; otherwise one or two finite
// axes of at most 1e9 in a known unit.
bool IsWritableDistance(const NoteDistance& d) {
    if (d.axisCount <= 0) return true;
    if (d.axisCount > 2 || UnitIndex(d.unit) < 0) return false;
    for (int i = 0; i < d.axisCount; ++i)
        if (!std::isfinite(d.value[i]) || std::fabs(d.value[i]) > kMaxDistanceValue) return false;
    return true;
}

// Trims only spaces and tabs, unlike TrimUnicodeSpace.
std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "<number> <unit>"
bool ParseAxis(std::string_view text, double* value, std::string* unit) {
    // Splits at the first space or tab: "12.50 m" gives number "12.50" and unit "m"; "12.50m" has
    // no space and fails.
    text = TrimAscii(text);
    const size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos) return false;
    const std::string_view number = text.substr(0, space);
    const std::string_view unitText = TrimAscii(text.substr(space));
    double v = 0;
    // The unit, the number and the size bound are all checked before anything is stored.
    if (UnitIndex(unitText) < 0 || !ParseDecimal(number, &v) || std::fabs(v) > kMaxDistanceValue) return false;
    // Kept to hundredths, as written, so that a value reads back unchanged.
    ParseDecimal(FormatHundredths(v), &v);
    *value = v;
    *unit = kUnits[UnitIndex(unitText)];
    return true;
}

// Empty or blank text is a valid absent distance: axisCount stays 0 and true is returned.
bool ParseDistance(std::string_view text, NoteDistance* d, std::string* why) {
    *d = NoteDistance{};
    if (TrimAscii(text).empty()) return true;
    // One semicolon separates two axes: "12500.00 mm; 30.00 mm" gives 12500 and 30, both in mm.
    const size_t semicolon = text.find(';');
    std::string unit2;
    const bool ok = semicolon == std::string_view::npos
                        ? ParseAxis(text, &d->value[0], &d->unit)
                        : ParseAxis(text.substr(0, semicolon), &d->value[0], &d->unit) &&
                              ParseAxis(text.substr(semicolon + 1), &d->value[1], &unit2);
    // On failure the distance is reset so no half-parsed axis is left behind.
    if (!ok) {
        *why = "\"Distance\" must read like \"12.50 m\" or \"12500.00 mm; 30.00 mm\" (units mm, in, m, ft)";
        *d = NoteDistance{};
        return false;
    }
    // Units are compared after ParseAxis stored them in kUnits spelling, so "mm; MM" passes.
    if (semicolon != std::string_view::npos && unit2 != d->unit) {
        *why = "the two axes of \"Distance\" have different units";
        *d = NoteDistance{};
        return false;
    }
    d->axisCount = semicolon == std::string_view::npos ? 1 : 2;
    return true;
}

// Empty text gives 0, meaning no clock position; otherwise one or two digits from 1 to 12, so "07"
// reads 7 while "0", "13" and "+3" fail.
bool ParseClock(std::string_view text, int* clock) {
    text = TrimAscii(text);
    if (text.empty()) {
        *clock = 0;
        return true;
    }
    if (text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const int v = text.size() == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    if (v < 1 || v > 12) return false;
    *clock = v;
    return true;
}

// 0 or any out-of-range value is written empty, which ParseClock reads back as 0.
std::string ClockText(int clock) { return clock >= 1 && clock <= 12 ? std::to_string(clock) : std::string(); }

// A still is named by its file name in the storage folder and nothing else,
// so a note can never point the report at a file elsewhere.
bool IsPlainFileName(std::string_view name) {
    // Empty passes. The set is built with an explicit length of 3 so the NUL is part of it; a
    // plain literal would end before it.
    if (name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

// Unknown is written as an empty Direction, which SetJobField reads back as Unknown.
const char* FlowDirectionText(FlowDirection direction) {
    switch (direction) {
        case FlowDirection::WithFlow: return "With flow";
        case FlowDirection::AgainstFlow: return "Against flow";
        case FlowDirection::Unknown: break;
    }
    return "";
}

// A distance that could not be read back is written as empty. The second axis reuses the first's
// unit: {12500, 30, "mm"} gives "12500.00 mm; 30.00 mm".
std::string NoteDistanceText(const NoteDistance& d) {
    if (d.axisCount <= 0 || !IsWritableDistance(d)) return std::string();
    std::string out = FormatHundredths(d.value[0]) + " " + d.unit;
    if (d.axisCount >= 2) out += "; " + FormatHundredths(d.value[1]) + " " + d.unit;
    return out;
}

// Only the first axis is converted; 12.5 ft gives 12.5 * 0.3048 = 3.81 m. On false, *metres is
// left unchanged.
bool DistanceInMetres(const NoteDistance& distance, double* metres) {
    const int unit = UnitIndex(distance.unit);
    if (distance.axisCount <= 0 || unit < 0) return false;
    *metres = distance.value[0] * kMetresPerUnit[unit];
    return true;
}

// ---- format -------------------------------------------------------------------------

std::string FormatJobNote(const JobDetails& job) {
    // Parallel to kJobKeys; Direction is an enum rather than a string, so its slot is null and the
    // loop writes its text instead.
    const std::string* values[kJobKeyCount] = {&job.date,       &job.location, &job.asset,    &job.startNode,
                                               &job.finishNode, nullptr,       &job.material, &job.diameter,
                                               &job.operatorName, &job.remarks};
    // The Kind line comes first, as ParseNote requires it before any other line.
    std::string out = std::string(kKindKey) + ": " + kJobKind + "\n";
    // Every key is written, empty ones included, so a note always lists its full set of fields.
    for (int k = 0; k < kJobKeyCount; ++k)
        AppendField(&out, kJobKeys[k], k == kDirection ? FlowDirectionText(job.direction) : *values[k]);
    AppendExtra(&out, job.extra);
    return out;
}

// Each field is written in kObservationKeys order, with distance and clock positions turned into
// their text forms.
std::string FormatObservationNote(const Observation& o) {
    std::string out = std::string(kKindKey) + ": " + kObservationKind + "\n";
    AppendField(&out, kObservationKeys[kCode], o.code);
    AppendField(&out, kObservationKeys[kDescription], o.description);
    AppendField(&out, kObservationKeys[kDistance], NoteDistanceText(o.distance));
    AppendField(&out, kObservationKeys[kClockFrom], ClockText(o.clockFrom));
    AppendField(&out, kObservationKeys[kClockTo], ClockText(o.clockTo));
    AppendField(&out, kObservationKeys[kExtent], o.extent);
    AppendField(&out, kObservationKeys[kCamera], o.camera);
    AppendField(&out, kObservationKeys[kRemark], o.remark);
    AppendField(&out, kObservationKeys[kStill], o.still);
    AppendExtra(&out, o.extra);
    return out;
}

// ---- parse --------------------------------------------------------------------------

namespace {

bool Fail(std::string* error, size_t line, const std::string& why) {
    if (error) *error = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
    return false;
}

// Text fields take the unescaped value untrimmed; only Direction is trimmed and matched ignoring
// ASCII case.
bool SetJobField(JobDetails* job, int key, const std::string& value, std::string* why) {
    switch (key) {
        case kDate: job->date = value; break;
        case kLocation: job->location = value; break;
        case kAsset: job->asset = value; break;
        case kStartNode: job->startNode = value; break;
        case kFinishNode: job->finishNode = value; break;
        case kDirection: {
            const std::string_view v = TrimAscii(value);
            if (v.empty()) job->direction = FlowDirection::Unknown;
            else if (SameWords(v, "With flow")) job->direction = FlowDirection::WithFlow;
            else if (SameWords(v, "Against flow")) job->direction = FlowDirection::AgainstFlow;
            else {
                *why = "\"Direction\" must be \"With flow\", \"Against flow\" or empty";
                return false;
            }
            break;
        }
        case kMaterial: job->material = value; break;
        case kDiameter: job->diameter = value; break;
        case kOperator: job->operatorName = value; break;
        case kRemarks: job->remarks = value; break;
        default: break;
    }
    return true;
}

// Distance faults return ParseDistance's own reason; the clock and still checks set theirs here.
bool SetObservationField(Observation* o, int key, const std::string& value, std::string* why) {
    switch (key) {
        case kCode: o->code = value; break;
        case kDescription: o->description = value; break;
        case kDistance: return ParseDistance(value, &o->distance, why);
        case kClockFrom:
        case kClockTo:
            if (!ParseClock(value, key == kClockFrom ? &o->clockFrom : &o->clockTo)) {
                *why = std::string("\"") + kObservationKeys[key] + "\" must be a clock position from 1 to 12";
                return false;
            }
            break;
        case kExtent: o->extent = value; break;
        case kCamera: o->camera = value; break;
        case kRemark: o->remark = value; break;
        case kStill:
            // The still is taken as it stands, so "sub/a.jpg" or ".." is refused rather than
            // trimmed.
            if (!IsPlainFileName(value)) {
                *why = "\"Still\" must be the name of a file in the storage folder";
                return false;
            }
            o->still = value;
            break;
        default: break;
    }
    return true;
}

}  // namespace

// On any failure *note still holds the fields read so far, and the return value is what tells the
// caller it is unusable.
bool ParseNote(std::string_view text, ParsedNote* note, std::string* error) {
    *note = ParsedNote{};
    // A leading UTF-8 byte order mark is skipped before anything else.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Checked for the whole text at once, so the line loop below works on valid UTF-8 only.
    if (!IsWellFormedUtf8(text)) return Fail(error, 0, "not UTF-8 text");

    std::optional<NoteKind> kind;
    // Marks each known key of the note's kind so a second occurrence fails.
    bool seen[kMaxKeyCount] = {};
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Lines end at '\n'; a trailing '\r' is dropped below so CRLF files read the same.
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Past the last line, at moves beyond the end and the loop stops.
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines are skipped but still counted, so error line numbers match the file.
        if (TrimAscii(line).empty()) continue;

        // Split at the first colon only, so a value may hold colons, as in "Remark: at 10:30".
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Fail(error, lineNumber, "not a \"Key: value\" line");
        // Keys are trimmed here; values are not.
        const std::string key = TrimUnicodeSpace(line.substr(0, colon));
        std::string_view raw = line.substr(colon + 1);
        // Exactly the one space AppendField writes after the colon is removed.
        if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
        if (key.empty()) return Fail(error, lineNumber, "a value without a key");

        // The first non-blank line must name the kind; it fixes which key set the later lines use.
        if (!kind) {
            if (!SameWords(key, kKindKey)) return Fail(error, lineNumber, "the first line must be \"Kind: Job\" or \"Kind: Observation\"");
            const std::string_view v = TrimAscii(raw);
            if (SameWords(v, kJobKind)) kind = NoteKind::Job;
            else if (SameWords(v, kObservationKind)) kind = NoteKind::Observation;
            else return Fail(error, lineNumber, "\"Kind\" must be \"Job\" or \"Observation\"");
            note->kind = *kind;
            continue;
        }
        // With the kind fixed, a second Kind line is an error rather than a change of kind.
        if (SameWords(key, kKindKey)) return Fail(error, lineNumber, "\"Kind\" given twice");

        // Only values are unescaped; keys are taken literally.
        const std::string value = UnescapeValue(raw);
        const bool job = *kind == NoteKind::Job;
        const int index = job ? FindKey(kJobKeys, kJobKeyCount, key) : FindKey(kObservationKeys, kObservationKeyCount, key);
        // An unknown key is either a key of the other kind, which fails, or an extra field kept
        // for writing back.
        if (index < 0) {
            if (IsKnownKey(key))
                return Fail(error, lineNumber, "\"" + key + "\" does not belong in " + (job ? "a job note" : "an observation"));
            // By here the key is trimmed, has no colon and is not a known key, so the message
            // names the case left over.
            if (!IsWritableExtraKey(key)) return Fail(error, lineNumber, "a key with control characters");
            // Extra keys are compared ignoring ASCII case, so "Weather" and "weather" count as the
            // same key given twice.
            for (const NoteField& f : job ? note->job.extra : note->observation.extra)
                if (SameWords(f.first, key)) return Fail(error, lineNumber, "\"" + key + "\" given twice");
            (job ? note->job.extra : note->observation.extra).emplace_back(key, value);
            continue;
        }
        if (seen[index]) return Fail(error, lineNumber, "\"" + key + "\" given twice");
        seen[index] = true;
        std::string why;
        const bool ok = job ? SetJobField(&note->job, index, value, &why)
                            : SetObservationField(&note->observation, index, value, &why);
        if (!ok) return Fail(error, lineNumber, why);
    }
    // A text that is empty or has only blank lines never set a kind.
    if (!kind) return Fail(error, 0, "empty: no \"Kind: Job\" or \"Kind: Observation\" line");
    return true;
}

// ---- files ----------------------------------------------------------------------------

namespace {

// Temporary names end in "-part" after the extension, so they never parse as media.
Path TemporaryFor(const Path& path) { return Path(path.Text() + "-part"); }

// The job note is the Note entry at time 0, camera 0, slot 0; any other Note entry is an
// observation.
bool IsJobNoteEntry(const MediaEntry& entry) { return entry == JobNoteEntry(); }

// Why an observation cannot be written as it is ("" when it can): a note the
// program writes must read back to what it was given.
std::string ObservationProblem(const Observation& o) {
    // Cheap checks come first with plain reasons; the note is then formatted and parsed, and any
    // reason the parser gives is returned.
    if (!IsWritableDistance(o.distance)) return "its distance is not a number in mm, in, m or ft";
    if (o.clockFrom < 0 || o.clockFrom > 12 || o.clockTo < 0 || o.clockTo > 12)
        return "a clock position is not between 1 and 12";
    if (!o.still.empty() && !IsPlainFileName(o.still)) return "the still is not a file name";
    ParsedNote back;
    std::string why;
    if (!ParseNote(FormatObservationNote(o), &back, &why)) return why;
    return std::string();
}

}  // namespace

MediaEntry JobNoteEntry() {
    MediaEntry e;
    e.type = MediaType::Note;
    return e;
}

Path JobNotePath(const Path& storageFolder, std::string_view session) {
    return Join(storageFolder, MediaFileName(session, JobNoteEntry()));
}

// Missing means there is no file; Unreadable covers I/O errors, oversized files and text that does
// not parse, with the reason in *error when given.
NoteRead ReadNoteFile(const Path& path, ParsedNote* note, std::string* error) {
    *note = ParsedNote{};
    uint64_t size = 0;
    if (!platform::FileSize(path, &size)) {
        // An absent file or an absent folder on the path both count as Missing, not as errors.
        if (errno == ENOENT || errno == ENOTDIR) return NoteRead::Missing;
        if (error) *error = std::string("cannot be read: ") + std::strerror(errno);
        return NoteRead::Unreadable;
    }
    // The size is checked before reading, so an oversized file is never loaded.
    if (size > kMaxNoteFile_bytes) {
        if (error) *error = "too large for a note (" + std::to_string(size) + " bytes)";
        return NoteRead::Unreadable;
    }
    std::vector<uint8_t> bytes;
    // errno is cleared so a failure that sets none is reported as "not a regular file".
    errno = 0;
    if (!platform::ReadWholeFile(path, &bytes)) {
        if (error) *error = errno != 0 ? std::string("cannot be read: ") + std::strerror(errno) : "not a regular file";
        return NoteRead::Unreadable;
    }
    std::string why;
    if (!ParseNote(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), note, &why)) {
        if (error) *error = why;
        return NoteRead::Unreadable;
    }
    return NoteRead::Ok;
}

// *job is reset first, so it holds empty details unless Ok is returned.
NoteRead ReadJobNote(const Path& storageFolder, std::string_view session, JobDetails* job, std::string* error) {
    *job = JobDetails{};
    ParsedNote note;
    const NoteRead r = ReadNoteFile(JobNotePath(storageFolder, session), &note, error);
    if (r != NoteRead::Ok) return r;
    // A note that parses but holds an observation is treated as unreadable job details.
    if (note.kind != NoteKind::Job) {
        if (error) *error = "it is an observation, not the job details";
        return NoteRead::Unreadable;
    }
    *job = note.job;
    return NoteRead::Ok;
}

// Missing or readable details are replaced; an unreadable file is left for the user to correct
// rather than overwritten.
bool WriteJobNote(const Path& storageFolder, std::string_view session, const JobDetails& job, std::string* error) {
    const Path path = JobNotePath(storageFolder, session);
    JobDetails existing;
    std::string why;
    if (ReadJobNote(storageFolder, session, &existing, &why) == NoteRead::Unreadable) {
        LOGF(LOG_WARN, LOG_SRC_SESSION, "WriteJobNote | %s is not replaced: %s", path.CStr(), why.c_str());
        if (error)
            *error = "The job details of \"" + std::string(session) + "\" were not saved: the file " +
                     std::string(path.Name()) + " could not be read (" + why +
                     "). Correct or remove it, then try again.";
        return false;
    }
    const std::string text = FormatJobNote(job);
    // The note is written under its "-part" name and then put in place of the job note.
    if (!platform::WriteFileReplacing(path, TemporaryFor(path), text.data(), text.size())) {
        // errno is saved before logging, since the log call may change it.
        const int e = errno;
        LOGF(LOG_ERROR, LOG_SRC_SESSION, "WriteJobNote | could not write %s: %s", path.CStr(), std::strerror(e));
        if (error) *error = "Error saving to " + path.Text();
        return false;
    }
    LOGF(LOG_INFO, LOG_SRC_SESSION, "WriteJobNote | %s", path.CStr());
    return true;
}

bool WriteObservationNote(const Path& storageFolder, std::string_view session, MediaEntry wanted,
                          const Observation& observation, MediaEntry* written, std::string* error) {
    // The observation is refused before any file is created if it would not read back as given.
    const std::string problem = ObservationProblem(observation);
    if (!problem.empty()) {
        LOGF(LOG_ERROR, LOG_SRC_SESSION, "WriteObservationNote | refused: %s", problem.c_str());
        if (error) *error = "The observation was not saved: " + problem + ".";
        return false;
    }
    // The caller's entry supplies time, camera and slot; the type is always Note.
    wanted.type = MediaType::Note;
    // Negative times become 0; others round down to whole milliseconds: 12,345,678 us becomes
    // 12,345,000 us.
    wanted.time = wanted.time < 0 ? 0 : wanted.time / 1000 * 1000;  // names hold whole milliseconds
    const std::string text = FormatObservationNote(observation);
    // A few thousand tries cover any burst of observations; past that
    // something else is wrong with the folder.
    for (int attempt = 0; attempt < 10000; ++attempt, wanted.time += 1000) {
        // Time 0 with camera 0 and slot 0 is the job note's name, so the search moves 1 ms on.
        if (IsJobNoteEntry(wanted)) continue;  // that name is the job note's
        const Path path = Join(storageFolder, MediaFileName(session, wanted));
        const platform::NewFileResult r = platform::WriteNewFile(path, TemporaryFor(path), text.data(), text.size());
        // A name already taken moves the try 1 ms later, so two observations in the same
        // millisecond get consecutive names.
        if (r == platform::NewFileResult::Exists) continue;
        if (r == platform::NewFileResult::Failed) {
            const int e = errno;
            LOGF(LOG_ERROR, LOG_SRC_SESSION, "WriteObservationNote | could not write %s: %s", path.CStr(),
                 std::strerror(e));
            if (error) *error = "Error saving to " + path.Text();
            return false;
        }
        // Reports the entry actually used, which may be later than the one asked for.
        if (written) *written = wanted;
        LOGF(LOG_INFO, LOG_SRC_SESSION, "WriteObservationNote | %s", path.CStr());
        return true;
    }
    // After the last try the time is 10,000 ms past the first one, and that name is reported.
    LOGF(LOG_ERROR, LOG_SRC_SESSION, "WriteObservationNote | no free name near %s", MediaFileName(session, wanted).c_str());
    if (error) *error = "Error saving to " + Join(storageFolder, MediaFileName(session, wanted)).Text();
    return false;
}

// ---- listing --------------------------------------------------------------------------

std::vector<SessionNote> ReadSessionNotes(const Path& storageFolder, const Session& session) {
    std::vector<SessionNote> notes;
    // One SessionNote for each Note entry of the session, in media order, whether it reads or not.
    for (const MediaEntry& entry : session.media) {
        if (entry.type != MediaType::Note) continue;
        SessionNote n;
        n.entry = entry;
        n.fileName = MediaFileName(session.name, entry);
        // The kind comes from the name alone; the content is then checked against it.
        n.kind = IsJobNoteEntry(entry) ? NoteKind::Job : NoteKind::Observation;
        ParsedNote parsed;
        const NoteRead r = ReadNoteFile(Join(storageFolder, n.fileName), &parsed, &n.error);
        // An unreadable file already carries ReadNoteFile's reason in n.error; a missing one gets
        // its own text.
        if (r == NoteRead::Missing) {
            n.error = "the file is gone";
        } else if (r == NoteRead::Ok && parsed.kind != n.kind) {
            n.error = n.kind == NoteKind::Job ? "it is an observation, not the job details"
                                              : "it holds job details, not an observation";
        } else if (r == NoteRead::Ok) {
            // Only a note that reads and matches its expected kind is marked readable and gets its
            // fields.
            n.readable = true;
            n.job = std::move(parsed.job);
            n.observation = std::move(parsed.observation);
        }
        notes.push_back(std::move(n));
    }
    return notes;
}

// Filters by the kind taken from the name, so unreadable observation notes are listed too, with
// their errors.
std::vector<SessionNote> ListObservations(const Path& storageFolder, const Session& session) {
    std::vector<SessionNote> notes = ReadSessionNotes(storageFolder, session);
    std::vector<SessionNote> observations;
    for (SessionNote& n : notes)
        if (n.kind == NoteKind::Observation) observations.push_back(std::move(n));
    return observations;
}
