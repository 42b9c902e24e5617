/*
 * Starts a still capture for a streaming slot and delivers the result through SnapshotSaveQueue.
 * RequestSnapshot reads the slot's flags, reads the shown size and quality under the service's
 * table lock, marks the slot capturing, and hands a callback to StartCapture. The callback either
 * queues a copy of the bytes with their JPEG check or raises an alert when no picture came; either
 * way it clears kSlotCapturing last.
 */
#include "Video/AV/SlotSnapshot.h"

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Capture.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/Service.h"

namespace {

void ClearCapturing(AV::CameraSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->flags &= ~static_cast<uint32_t>(AV::kSlotCapturing);
}

}  // namespace

void SnapshotSaveQueue::Push(CaptureRequest request) {
    std::lock_guard<std::mutex> hold(lock_);
    items_.push_back(std::move(request));
}

size_t SnapshotSaveQueue::Size() {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.size();
}

void RequestSnapshot(AV::CameraSlot& slot, int64_t sessionTimeUs, SnapshotSaveQueue& queue) {
    uint32_t flags;
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        flags = slot.flags;
    }
    // A slot that is not streaming gets no capturing mark and no capture.
    if ((flags & AV::kSlotStreaming) == 0) return;

    picam::ServiceRef service = picam::AcquireService(slot.cameraIndex);
    const int group = slot.channel;
    CaptureRequest request;
    request.slot = &slot;
    request.mediaType = 2;
    request.sessionTime = sessionTimeUs;
    request.group = group;
    {
        std::lock_guard<std::mutex> hold(service->tableLock);
        // The camera id always comes from group 0. Size and quality come from the slot's own
        // channel group, and any group other than 1 reads group 0.
        const picam::ParamGroup& g = service->groups[group == 1 ? 1 : 0];
        request.cameraId = service->groups[0].params[picam::CameraId].value;
        request.imageWidth = static_cast<int32_t>(picam::ShownValueInt(g.params[picam::ImageWidth]));
        request.imageHeight = static_cast<int32_t>(picam::ShownValueInt(g.params[picam::ImageHeight]));
        request.jpegQuality = static_cast<int32_t>(picam::ShownValueInt(g.params[picam::JpegQuality]));
    }
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        slot.flags |= AV::kSlotCapturing;
    }
    SnapshotSaveQueue* target = &queue;
    // The request moves into the callback. Only the queue's address is captured, since the queue
    // lives as long as the process.
    StartCapture(*service, group, [request = std::move(request), target](const uint8_t* data, size_t size) {
        if (data != nullptr && size > 0) {
            CaptureRequest done = request;
            done.jpeg.assign(data, data + size);
            // Checked here, where the bytes arrive, so the UI thread only
            // reads the verdict.
            done.jpegProblem = CheckStillJpeg(data, size).problem;
            target->Push(std::move(done));
        } else {
            LOGF(LOG_ERROR, LOG_SRC_AV, "RequestSnapshot | the %s camera sent no picture",
                     request.group == 1 ? "SATELLITE" : "PRIMARY");
            PostAlert("The snapshot failed: the camera sent no picture.");
        }
        // This runs on both paths, so the capturing mark never outlasts the callback.
        ClearCapturing(request.slot);
    });
}
