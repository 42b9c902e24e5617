// Media file names found in the storage folder
// ("%s-%02d.%02d.%02d.%03d-%s-%u-%d.%s"). A name that parses must be one the
// program could have written: naming the parsed entry gives a name that
// parses to the same session and entry. And the input taken as a new
// session's name (trimmed, as the session store takes it): when the name
// rule accepts it, it is valid UTF-8 and every media name written for it
// gives it back byte for byte.
#include <string>

#include "Base/Text.h"
#include "Fuzz/FuzzSupport.h"
#include "Session/MediaName.h"

namespace {

void CheckNewSessionName(std::string_view input) {
    const std::string name = TrimUnicodeSpace(input);
    if (!IsAcceptableSessionName(name)) return;
    FUZZ_CHECK(IsValidUtf8(name));
    const MediaEntry video{MediaType::Video, 3723456000LL, 7, 1};
    std::string session;
    MediaEntry entry;
    FUZZ_CHECK(ParseMediaFileName(MediaFileName(name, video), &session, &entry));
    FUZZ_CHECK(session == name);
    FUZZ_CHECK(entry == video);
    FUZZ_CHECK(ParseMediaFileName(SessionDataFileName(name), &session, &entry));
    FUZZ_CHECK(session == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    CheckNewSessionName(name);
    std::string session;
    MediaEntry entry;
    if (!ParseMediaFileName(name, &session, &entry)) return 0;
    // Names read from a folder never hold a separator or NUL; the namer
    // replaces those on purpose, so such a session cannot come back as it was.
    if (session.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return 0;
    const std::string written = MediaFileName(session, entry);
    std::string session2;
    MediaEntry entry2;
    FUZZ_CHECK(ParseMediaFileName(written, &session2, &entry2));
    FUZZ_CHECK(entry2 == entry);
    FUZZ_CHECK(session2 == session);
    return 0;
}
