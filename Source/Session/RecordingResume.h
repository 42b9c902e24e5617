// Recording through a drop-out. A recording that ends because its camera
// went away (its stream closed by itself, or its unit was lost) while its
// session stays current and nobody pressed Stop is carried on: when the same
// camera - the same camera id and channel, whichever slot the binding gives
// it now - streams again within kResumeWindow_us, a new file of the same
// session is recorded from the next key frame, named at the session time of
// the resume. Until then the camera view shows "Reconnecting..." with the
// seconds since the loss; afterwards, briefly, "Recording resumed". Stop,
// the emergency stop, a change of the current session or leaving camera mode
// cancel the resume.
//
// Threads: UI thread only. The loss is told by the slot's kSlotRecordingLost
// flag (slot lock), the recording state read from each stream's status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AV {
struct CameraSlot;
}
struct RecordingContext;

// A camera lost for longer than this is not resumed.
constexpr int64_t kResumeWindow_us = 10 * 60 * 1000000LL;
// How long the camera view shows "Recording resumed".
constexpr int64_t kResumeNotice_us = 4000000;

class RecordingResume {
public:
    // StartRecordings (and a resume): `slot` now records `path` for the camera
    // `cameraId`'s channel `channel` in the session `sessionName`.
    void NoteStarted(AV::CameraSlot* slot, uint32_t cameraId, int channel, const std::string& sessionName,
                     const std::string& path);
    // Stop pressed, the emergency stop: nothing recorded so far is resumed.
    void CancelAll(const char* why);

    // Once per frame, after the binding: notices recordings that were lost
    // (or ended otherwise, which are forgotten), cancels what may no longer
    // be resumed, and resumes a lost camera that streams again.
    // `cameraMode` is false while the player is shown. `now_us` is the
    // monotonic clock.
    void Step(RecordingContext& context, bool cameraMode, int64_t now_us);

    // ---- for the views and the controls -----------------------------------
    // True while the camera's recording waits for it to come back;
    // `seconds` receives the time since the loss.
    bool Pending(uint32_t cameraId, int channel, int64_t now_us, double* seconds) const;
    // The longest-waiting resume (for a body without any camera view).
    bool AnyPending(int64_t now_us, double* seconds) const;
    int PendingCount() const { return static_cast<int>(pending_.size()); }
    // True for kResumeNotice_us after the camera's recording resumed.
    bool ResumedRecently(uint32_t cameraId, int channel, int64_t now_us) const;

private:
    struct Running {
        AV::CameraSlot* slot;
        uint32_t cameraId;
        int channel;
        std::string session;
        std::string path;
    };
    struct Waiting {
        uint32_t cameraId;
        int channel;
        std::string session;
        int64_t lost_us;
    };
    struct Notice {
        uint32_t cameraId;
        int channel;
        int64_t resumed_us;
    };
    void NoticeEndedRecordings(bool cameraMode, int64_t now_us);
    // Resumes `w` on `slot` when the slot can record now; true when done.
    bool TryResume(RecordingContext& context, const Waiting& w, AV::CameraSlot* slot, int64_t now_us);

    std::vector<Running> running_;
    std::vector<Waiting> pending_;
    std::vector<Notice> notices_;
};

// The camera identity of the unit an active slot belongs to (parameter 1 of
// group 0; 0 while unknown).
uint32_t SlotCameraId(const AV::CameraSlot* slot);
// "PRIMARY" for channel 0, "SATELLITE" otherwise (log lines).
const char* ChannelName(int channel);
