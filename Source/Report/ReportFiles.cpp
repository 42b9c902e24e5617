#include "Report/ReportFiles.h"

#include <algorithm>

#include "Session/MediaName.h"

namespace report {

namespace {

bool ParsesAsMedia(std::string_view name) {
    std::string session;
    MediaEntry entry;
    return ParseMediaFileName(name, &session, &entry);
}

std::string TemporaryName(std::string_view name) { return "." + std::string(name) + ".orvexpart"; }

// A session's file name that no library scan takes for media. Names the
// program writes for sessions may hold anything but a path separator.
std::string SessionFileName(std::string_view session, std::string_view suffix) {
    std::string safe(session);
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\\', '_');
    std::string name = safe + std::string(suffix);
    if (ParsesAsMedia(name) || ParsesAsMedia(TemporaryName(name))) {
        // Without a dash a name has one token, and a media name needs five.
        std::replace(safe.begin(), safe.end(), '-', '_');
        name = safe + std::string(suffix);
    }
    return name;
}

}  // namespace

std::string ReportPdfName(std::string_view session) { return SessionFileName(session, " report.pdf"); }

std::string ObservationsCsvName(std::string_view session) { return SessionFileName(session, " observations.csv"); }

Path ReportTemporaryPath(const Path& destination) {
    const std::string& text = destination.Text();
    Path temporary(text.substr(0, destination.NameStart()));
    temporary.Append(TemporaryName(destination.Name()));
    return temporary;
}

}  // namespace report
