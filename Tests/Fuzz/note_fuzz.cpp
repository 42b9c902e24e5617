// Note files found in the storage folder (a job's details, an observation),
// possibly edited by hand. A text that reads as a note must be one the
// program can write back: its written text reads back to the same note, and
// writing that again gives the same text.
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Session/Notes.h"

namespace {

std::string Format(const ParsedNote& note) {
    return note.kind == NoteKind::Job ? FormatJobNote(note.job) : FormatObservationNote(note.observation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParsedNote note;
    std::string error;
    if (!ParseNote(std::string_view(reinterpret_cast<const char*>(data), size), &note, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const std::string written = Format(note);
    ParsedNote again;
    FUZZ_CHECK(ParseNote(written, &again, &error));
    FUZZ_CHECK(again.kind == note.kind);
    FUZZ_CHECK(again.job == note.job);
    FUZZ_CHECK(again.observation == note.observation);
    FUZZ_CHECK(Format(again) == written);
    return 0;
}
