/*
 * Turns queued camera stills into files of the current session. Each capture request becomes a
 * MediaEntry, the store supplies its path, and the JPEG bytes are written to a "-part" temporary
 * name that then replaces the media file. Whole stills are saved as media; a still with a JPEG
 * problem goes under an "-incomplete" name instead. SavePendingSnapshots holds the queue lock for
 * the whole drain, writes every request in order, refreshes the store's sessions once, and then
 * clears the queue.
 */
#include "Session/SnapshotSave.h"

#include "Base/Alerts.h"
#include "Base/FileServices.h"
#include "Base/Log.h"

// The request's mediaType and cameraId are cast straight into the entry's types. group becomes the
// slot, and a group of 1 is reported as the SATELLITE camera below.
MediaEntry SnapshotEntry(const CaptureRequest& request) {
    MediaEntry e;
    e.type = static_cast<MediaType>(request.mediaType);
    e.time = request.sessionTime;
    e.cameraId = static_cast<uint32_t>(request.cameraId);
    e.cameraSlot = request.group;
    return e;
}

bool SaveMediaFile(SessionStore& store, const MediaEntry& entry, const uint8_t* bytes, size_t length) {
    const Path path = store.MediaPath(store.currentIndex, entry);
    // "-part" after the extension keeps the temporary name from parsing as media.
    const bool ok = bytes != nullptr && length > 0 && platform::WriteFileReplacing(path, Path(path.Text() + "-part"), bytes, length);
    if (!ok)
        PostAlert((entry.type == MediaType::Image ? "Error saving image to " : "Error saving to ") + path.Text(),
                  LOG_ERROR);
    return ok;
}

Path IncompleteSnapshotPath(const SessionStore& store, const MediaEntry& entry) {
    const std::string media = store.MediaPath(store.currentIndex, entry).Text();
    const std::string extension = std::string(".") + MediaTypeExtension(entry.type);
    // The extension is cut only when the name ends with it and is longer than it, so "Job.ext"
    // gives "Job-incomplete.ext". Any other name keeps its whole text and gets "-incomplete" and
    // the extension appended.
    const std::string stem = media.size() > extension.size() &&
                                     media.compare(media.size() - extension.size(), extension.size(), extension) == 0
                                 ? media.substr(0, media.size() - extension.size())
                                 : media;
    return Path(stem + "-incomplete" + extension);
}

bool KeepIncompleteSnapshot(SessionStore& store, const CaptureRequest& request) {
    const Path path = IncompleteSnapshotPath(store, SnapshotEntry(request));
    // An empty JPEG is never written and counts as not kept, but the error line and the alert
    // below still follow.
    const bool kept = !request.jpeg.empty() && platform::WriteFileReplacing(path, Path(path.Text() + "-part"),
                                                                            request.jpeg.data(), request.jpeg.size());
    const char* camera = request.group == 1 ? "SATELLITE" : "PRIMARY";
    if (kept)
        LOGF(LOG_ERROR, LOG_SRC_SESSION, "SavePendingSnapshots | the %s camera's still is incomplete (%s, %zu bytes); kept as %s, not as media",
             camera, JpegProblemText(request.jpegProblem), request.jpeg.size(), path.CStr());
    else
        LOGF(LOG_ERROR, LOG_SRC_SESSION, "SavePendingSnapshots | the %s camera's still is incomplete (%s, %zu bytes); could not keep it as %s",
             camera, JpegProblemText(request.jpegProblem), request.jpeg.size(), path.CStr());
    PostAlert("The snapshot was incomplete: the camera sent only part of the picture.", LOG_ERROR);
    return kept;
}

void SavePendingSnapshots(SnapshotSaveQueue& queue, SessionStore& store) {
    std::lock_guard<std::mutex> hold(queue.Lock());
    std::vector<CaptureRequest>& items = queue.Items_locked();
    // An empty queue returns before the refresh, so a frame with no captures does not rescan the
    // sessions.
    if (items.empty()) return;
    for (const CaptureRequest& r : items) {
        if (r.jpegProblem == JpegProblem::None)
            SaveMediaFile(store, SnapshotEntry(r), r.jpeg.data(), r.jpeg.size());
        else
            KeepIncompleteSnapshot(store, r);
    }
    // One refresh after all writes makes the new files show up. The items are cleared afterwards,
    // still under the lock, so requests whose save failed are dropped as well and are not retried.
    store.RefreshSessions();
    items.clear();
}
