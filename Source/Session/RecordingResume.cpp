/*
 * Carries recordings through a camera drop-out using three lists: recordings now running, losses
 * waiting for their camera to come back, and recent resumes whose notice is still shown.
 * NoteStarted adds to the running list. Step is called once per frame: it first moves lost
 * recordings into the waiting list, then drops stale notices, cancels waits that may no longer
 * resume, and restarts recording on an active slot that carries the waiting camera. CancelAll
 * empties all three lists. Pending, AnyPending and ResumedRecently only read the lists for the
 * views.
 */
#include "Session/RecordingResume.h"

#include <algorithm>

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "Session/RecordControls.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/Service.h"

// Reads the id under the service's table lock, from group 0's CameraId parameter, and narrows it
// to 32 bits.
uint32_t SlotCameraId(const AV::CameraSlot* slot) {
    picam::ServiceRef service = picam::AcquireService(slot->cameraIndex);
    std::lock_guard<std::mutex> hold(service->tableLock);
    return static_cast<uint32_t>(service->groups[0].params[picam::CameraId].value);
}

const char* ChannelName(int channel) { return channel == 0 ? "PRIMARY" : "SATELLITE"; }

void RecordingResume::NoteStarted(AV::CameraSlot* slot, uint32_t cameraId, int channel,
                                  const std::string& sessionName, const std::string& path) {
    // A loss told for an earlier recording of the slot is not this one's.
    slot->SetFlags(0, AV::kSlotRecordingLost);
    // Erasing before the push keeps at most one Running entry per slot, so a restart or a resume
    // replaces the slot's old entry.
    running_.erase(std::remove_if(running_.begin(), running_.end(), [&](const Running& r) { return r.slot == slot; }),
                   running_.end());
    running_.push_back(Running{slot, cameraId, channel, sessionName, path});
}

// Only the waits are logged. Running recordings are forgotten silently, and notices are dropped so
// that "Recording resumed" does not show after a stop.
void RecordingResume::CancelAll(const char* why) {
    for (const Waiting& w : pending_)
        LOGF(LOG_INFO, LOG_SRC_SESSION, "ResumeRecordings | camera %u %s: no resume (%s)", w.cameraId,
             ChannelName(w.channel), why);
    running_.clear();
    pending_.clear();
    notices_.clear();
}

void RecordingResume::NoticeEndedRecordings(bool cameraMode, int64_t now_us) {
    for (auto it = running_.begin(); it != running_.end();) {
        const Running& r = *it;
        const bool lost = (r.slot->Flags() & AV::kSlotRecordingLost) != 0;
        // The flag is cleared once it is read, so a later recording in the same slot is not also
        // taken as lost.
        if (lost) r.slot->SetFlags(0, AV::kSlotRecordingLost);
        // A unit that went away is told by the binding at once, while the
        // slot's thread may still be finishing the file: the loss counts now.
        if (!lost && r.slot->stream.IsRecordingTo(r.path)) {
            ++it;
            continue;
        }
        // Every path below ends in the erase at the bottom. A loss in camera mode becomes a
        // Waiting entry, and anything else is simply forgotten.
        if (!lost) {
            // Ended otherwise (its view was hidden, a write failed, a setting
            // that needs a new stream was applied): nothing to resume.
        } else if (!cameraMode) {
            LOGF(LOG_INFO, LOG_SRC_SESSION, "ResumeRecordings | camera %u %s lost while recording: no resume (player shown)",
                 r.cameraId, ChannelName(r.channel));
        } else {
            LOGF(LOG_INFO, LOG_SRC_SESSION,
                 "ResumeRecordings | camera %u %s lost while recording: its recording resumes when it streams again "
                 "within %d minutes",
                 r.cameraId, ChannelName(r.channel), int(kResumeWindow_us / 60000000));
            // lost_us is the moment the loss was noticed, so the window and the shown seconds
            // count from here.
            pending_.push_back(Waiting{r.cameraId, r.channel, r.session, now_us});
        }
        it = running_.erase(it);
    }
}

bool RecordingResume::TryResume(RecordingContext& context, const Waiting& w, AV::CameraSlot* slot, int64_t now_us) {
    const uint32_t flags = slot->Flags();
    // Returning false keeps the wait in pending_, so the next Step tries again.
    if ((flags & AV::kSlotStreaming) == 0 || (flags & AV::kSlotSuspended) != 0 || !slot->recordEnabled) return false;
    if (!slot->stream.CanStartRecording()) return false;  // still connecting, or its last file not yet finished
    SessionStore& store = context.store;
    MediaEntry entry;
    entry.type = MediaType::Video;
    // The file goes into the current session, which Step has just checked is still w.session.
    entry.time = store.SessionTimeNow();
    entry.cameraId = w.cameraId;
    entry.cameraSlot = slot->channel;
    const std::string path = store.MediaPath(store.currentIndex, entry).Text();
    if (!slot->stream.StartRecording(path)) {
        PostAlert("Could not start recording. Please ensure adequate disk space.", LOG_ERROR);
        return true;  // not tried again: the failure is the user's to see to
    }
    LOGF(LOG_INFO, LOG_SRC_SESSION, "ResumeRecordings | Recording resumed: camera %u %s after %.1f s, into %s",
         w.cameraId, ChannelName(w.channel), double(now_us - w.lost_us) / 1e6, path.c_str());
    // Putting the new recording back into running_ lets a second drop-out be resumed as well.
    NoteStarted(slot, w.cameraId, w.channel, w.session, path);
    notices_.push_back(Notice{w.cameraId, w.channel, now_us});
    return true;
}

void RecordingResume::Step(RecordingContext& context, bool cameraMode, int64_t now_us) {
    NoticeEndedRecordings(cameraMode, now_us);
    // Notices drop out after kResumeNotice_us. For example, one resumed at 10,000,000 µs is gone
    // at 14,000,000 µs.
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(),
                                  [&](const Notice& n) { return now_us - n.resumed_us >= kResumeNotice_us; }),
                   notices_.end());
    if (pending_.empty()) return;

    SessionStore& store = context.store;
    bool resumed = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        const Waiting& w = *it;
        const char* cancel = nullptr;
        // The order of these checks decides the reason logged: leaving camera mode wins over a
        // session change, which wins over the timeout.
        if (!cameraMode) cancel = "left camera mode";
        else if (store.currentIndex < 0 || store.currentName != w.session) cancel = "the session changed";
        else if (now_us - w.lost_us > kResumeWindow_us) cancel = "not back within 10 minutes";
        if (cancel != nullptr) {
            LOGF(LOG_INFO, LOG_SRC_SESSION, "ResumeRecordings | camera %u %s: no resume (%s)", w.cameraId,
                 ChannelName(w.channel), cancel);
            it = pending_.erase(it);
            continue;
        }
        AV::CameraSlot* match = nullptr;
        for (AV::CameraSlot* slot : context.activeSlots) {
            // The match is by channel and camera id, not by slot pointer, because the binding may
            // give the camera another slot.
            if (slot->channel == w.channel && SlotCameraId(slot) == w.cameraId) {
                match = slot;
                break;
            }
        }
        if (match != nullptr && TryResume(context, w, match, now_us)) {
            resumed = true;
            it = pending_.erase(it);
            continue;
        }
        ++it;
    }
    // The refresh and the awake hold run once per Step, however many cameras resumed.
    if (resumed) {
        store.RefreshSessions();  // the new file shows "(recording...)" in the list
        if (context.holdAwake) context.holdAwake(IsAnyRecording(context.activeSlots));
    }
}

bool RecordingResume::Pending(uint32_t cameraId, int channel, int64_t now_us, double* seconds) const {
    for (const Waiting& w : pending_) {
        if (w.cameraId != cameraId || w.channel != channel) continue;
        // `seconds` is written only when a match is found.
        if (seconds != nullptr) *seconds = double(now_us - w.lost_us) / 1e6;
        return true;
    }
    return false;
}

bool RecordingResume::AnyPending(int64_t now_us, double* seconds) const {
    if (pending_.empty()) return false;
    // The earliest lost_us is the longest wait. For losses at 5 s and 20 s with now at 30 s,
    // `seconds` is 25.
    int64_t earliest = pending_.front().lost_us;
    for (const Waiting& w : pending_) earliest = std::min(earliest, w.lost_us);
    if (seconds != nullptr) *seconds = double(now_us - earliest) / 1e6;
    return true;
}

bool RecordingResume::ResumedRecently(uint32_t cameraId, int channel, int64_t now_us) const {
    for (const Notice& n : notices_)
        if (n.cameraId == cameraId && n.channel == channel && now_us - n.resumed_us < kResumeNotice_us) return true;
    return false;
}
