/*
 * MediaDeletion runs a deletion as a list filled once by a Fill call and used up from the back,
 * one path per Step call. Names refused because they are being recorded collect in refused_ and
 * give one alert at the end. A Step returns true only when its list is empty and the shown bar has
 * reached kDoneProgress, so the bar finishes before the store is refreshed.
 */
#include "Session/Deletion.h"

#include <algorithm>

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "Base/FileServices.h"
#include "Video/AV/RecordingFiles.h"

namespace {
constexpr float kDoneProgress = 0.99f;
}

void MediaDeletion::DeleteLogged(const Path& path) {
    // Checked at the moment of deletion, as a recording may have started since the list was
    // filled.
    if (AV::IsRecordingFile(path.Text())) {
        LOGF(LOG_WARN, LOG_SRC_SESSION, "MediaDeletion | %s is being recorded: not deleted", path.CStr());
        refused_.emplace_back(path.Name());
        return;
    }
    if (!platform::DeleteFile(path))
        LOGF(LOG_ERROR, LOG_SRC_PLATFORM, "Platform_Linux - Could not delete %s", path.CStr());
}

void MediaDeletion::AlertRefused() {
    if (refused_.empty()) return;
    std::string list;
    // Names joined as "a, b, c".
    for (const std::string& name : refused_) list += (list.empty() ? "" : ", ") + name;
    PostAlert(refused_.size() == 1
                  ? list + " is being recorded and was not deleted. Stop the recording first."
                  : std::to_string(refused_.size()) + " files are being recorded and were not deleted (" + list +
                        "). Stop the recordings first.");
    refused_.clear();
}

void MediaDeletion::FillFileDeletion(std::vector<Path> paths) {
    files = std::move(paths);
    filesTotal = files.size();
}

bool MediaDeletion::FileDeletionStep(float displayedProgress) {
    if (!files.empty()) {
        const Path path = files.back();
        // The player is stopped before the file it shows is deleted.
        if (!store_.viewed.path.Empty() && path == store_.viewed.path) store_.StopPlayer();
        DeleteLogged(path);
        files.pop_back();
        return false;
    }
    // An empty list still waits for the eased bar, so it is seen to complete.
    if (displayedProgress < kDoneProgress) return false;
    AlertRefused();
    store_.RefreshSessions();
    return true;
}

void MediaDeletion::FillSessionDeletion(int s) {
    sessionFiles.clear();
    sessionIndex = s;
    if (s >= 0 && s < static_cast<int>(store_.sessions.size())) {
        // A session that is being recorded stays whole: deleting all but the
        // live file would also drop its history while it is being made.
        for (const MediaEntry& e : store_.sessions[s].media) {
            if (!AV::IsRecordingFile(store_.MediaPath(s, e).Text())) continue;
            LOGF(LOG_WARN, LOG_SRC_SESSION, "MediaDeletion | session \"%s\" is being recorded: not deleted",
                 store_.sessions[s].name.c_str());
            PostAlert("The session \"" + store_.sessions[s].name +
                      "\" is being recorded and was not deleted. Stop the recording first.");
            // With sessionIndex -1 the following step erases no session and only refreshes.
            sessionIndex = -1;
            sessionTotal = 0;
            return;
        }
        for (const MediaEntry& e : store_.sessions[s].media) {
            if (s == store_.selectedList) store_.StopPlayer();
            sessionFiles.push_back(store_.MediaPath(s, e));
        }
    }
    sessionTotal = sessionFiles.size();
}

bool MediaDeletion::SessionDeletionStep(float displayedProgress) {
    if (!sessionFiles.empty()) {
        DeleteLogged(sessionFiles.back());
        sessionFiles.pop_back();
        return false;
    }
    if (displayedProgress < kDoneProgress) return false;
    AlertRefused();
    const int s = sessionIndex;
    const int c = store_.currentIndex;
    if (s >= 0 && s < static_cast<int>(store_.sessions.size())) {
        // Removing an earlier session shifts the current one down: s 1 and c 3 make currentIndex
        // 2.
        if (s < c) store_.currentIndex = c - 1;
        // The next refresh loads the history of whichever session becomes current.
        if (s == c) store_.currentName.clear();
        store_.sessions.erase(store_.sessions.begin() + s);
    }
    // last is -1 when no session is left, so both indexes become -1.
    const int last = static_cast<int>(store_.sessions.size()) - 1;
    sessionIndex = std::min(sessionIndex, last);
    store_.currentIndex = std::min(store_.currentIndex, last);
    store_.RefreshSessions();
    sessionIndex = -1;
    return true;
}
