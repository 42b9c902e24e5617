/*
 * Starts and stops the recordings of every active camera slot in the current session, and stops
 * them all when storage runs low. StartRecordings names each file by session time, camera id and
 * slot, then refreshes the session list and the awake hold. StopRecordings and EmergencyStop
 * cancel pending resumes before stopping the slots. LowStorageWatchdog::Step runs every frame but
 * checks free space only once a second, calling EmergencyStop below kLowStorage_bytes.
 */
#include "Session/RecordControls.h"

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "Base/FileServices.h"
#include "Session/RecordingResume.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/Service.h"

// The recorder itself removes a file left empty because no key frame arrived.
void StopSlotRecording(AV::CameraSlot* slot) { slot->stream.StopRecording(); }

bool IsAnyRecording(const std::vector<AV::CameraSlot*>& activeSlots) {
    for (AV::CameraSlot* slot : activeSlots)
        if (slot->stream.IsRecording()) return true;
    return false;
}

bool StartRecordings(RecordingContext& context) {
    SessionStore& store = context.store;
    if (store.currentIndex < 0) return false;
    for (AV::CameraSlot* slot : context.activeSlots) {
        int32_t cameraId;
        {
            // The camera id is read under the service's table lock for every slot, even one
            // skipped below; it goes into the media name.
            picam::ServiceRef service = picam::AcquireService(slot->cameraIndex);
            std::lock_guard<std::mutex> hold(service->tableLock);
            cameraId = service->groups[0].params[picam::CameraId].value;
        }
        // Slots with recording switched off or not streaming get no file.
        if (!slot->recordEnabled || (slot->Flags() & AV::kSlotStreaming) == 0) continue;
        MediaEntry entry;
        entry.type = MediaType::Video;
        entry.time = store.SessionTimeNow();
        entry.cameraId = static_cast<uint32_t>(cameraId);
        entry.cameraSlot = slot->channel;
        const std::string path = store.MediaPath(store.currentIndex, entry).Text();
        if (!slot->stream.StartRecording(path)) {
            PostAlert("Could not start recording. Please ensure adequate disk space.", LOG_ERROR);
        } else if (context.resume != nullptr) {
            context.resume->NoteStarted(slot, entry.cameraId, slot->channel, store.CurrentSession().name, path);
        }
    }
    store.RefreshSessions();
    if (context.holdAwake) context.holdAwake(IsAnyRecording(context.activeSlots));
    return true;
}

void StopRecordings(RecordingContext& context) {
    // Resumes are cancelled first, so no slot waiting after a drop-out starts again once the stop
    // is done.
    if (context.resume != nullptr) context.resume->CancelAll("Stop pressed");
    for (AV::CameraSlot* slot : context.activeSlots) StopSlotRecording(slot);
    context.store.RefreshSessions();
    if (context.holdAwake) context.holdAwake(false);
}

void EmergencyStop(RecordingContext& context) {
    if (context.resume != nullptr) context.resume->CancelAll("emergency stop");
    for (AV::CameraSlot* slot : context.activeSlots) StopSlotRecording(slot);
    // Unlike StopRecordings, the session data is saved rather than just refreshed.
    context.store.SaveCurrentSessionData();
    if (context.saveSettings) context.saveSettings();
    if (context.holdAwake) context.holdAwake(false);
}

void LowStorageWatchdog::Step(int64_t now_us, RecordingContext& context, StorageMonitor& monitor) {
    // On the first call checked_ is false, so the check runs at once whatever now_us is.
    if (checked_ && now_us - lastCheck_us_ < 1000000) return;
    // A stall longer than a second does not make the checks that were due
    // run back to back: the next one is a second after this one.
    lastCheck_us_ = now_us;
    checked_ = true;
    monitor.SetFolder(context.store.StorageFolder().Text());
    {
        std::lock_guard<std::mutex> hold(monitor.Lock());
        // Compared unsigned, so the unknown value (-1) never counts as low.
        if (static_cast<uint64_t>(monitor.FreeBytes_locked()) < static_cast<uint64_t>(kLowStorage_bytes)) {
            if (IsAnyRecording(context.activeSlots))
                PostAlert("Storage space is critically low. Recording stopped to ensure file integrity.", LOG_ERROR);
            LOGF(LOG_WARN, LOG_SRC_MAIN, "EmergencyStop - storage space low");
            EmergencyStop(context);
        }
    }
    if (context.holdAwake) context.holdAwake(IsAnyRecording(context.activeSlots));
}
