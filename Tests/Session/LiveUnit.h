// A simulated two-channel unit, listed for the program (its service as
// ServiceList entry with the camera id kLiveCameraId), and two camera slots
// streaming it with their real video threads. The unit can go away and come
// back on the same address (a drop-out).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CameraSim/Unit.h"
#include "Support/Wait.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Service.h"

constexpr int32_t kLiveCameraId = 0x4F525831;

class LiveUnit {
public:
    explicit LiveUnit(const std::string& address) : address_(address) {
        started_ = StartSimulator();
        service_.version = 9000;
        service_.SetHost(address);
        service_.groups[0].params[1].value = kLiveCameraId;
        std::lock_guard<std::mutex> hold(picam::serviceListLock);
        index_ = static_cast<int>(picam::ServiceList.size());
        picam::ServiceList.push_back(&service_);
    }
    ~LiveUnit() {
        for (AV::CameraSlot& s : slots) AV::StopSlot(&s);
        std::lock_guard<std::mutex> hold(picam::serviceListLock);
        picam::ServiceList[static_cast<size_t>(index_)] = &picam::NullService;
    }
    bool StartStreaming() {
        if (!started_) return false;
        for (int ch = 0; ch < 2; ++ch) {
            slots[ch].cameraIndex = index_;
            slots[ch].channel = ch;
            slots[ch].viewPosition = ch;
            AV::StartSlot(&slots[ch], AV::Stream::Options::LiveCamera());
            active.push_back(&slots[ch]);
        }
        return BothStreaming();
    }
    // Both slots stream (within 20 s).
    bool BothStreaming() {
        return testsupport::WaitUntil(
            [this] { return (slots[0].Flags() & slots[1].Flags() & AV::kSlotStreaming) != 0; },
            std::chrono::milliseconds(20000));
    }
    picam::Service& Service() { return service_; }
    // The unit goes away: every connection closes. The program loses its
    // address first, as when the unit is no longer found, so that no slot
    // connects again to a simulator that is still shutting down.
    void StopUnit() {
        service_.SetHost("");
        unit_->Stop();
    }
    // The unit comes back on the same address (the slots connect again by themselves).
    bool RestartUnit() {
        unit_.reset();
        const bool started = StartSimulator();
        service_.SetHost(address_);
        return started;
    }

    AV::CameraSlot slots[2];
    std::vector<AV::CameraSlot*> active;

private:
    bool StartSimulator() {
        camsim::Options o;
        o.address = address_;
        o.mdns = false;
        unit_ = std::make_unique<camsim::Unit>(o);
        for (int g = 0; g < 2; ++g) {
            unit_->SetParamValue(g, 117, 320);  // video width, height, frame rate
            unit_->SetParamValue(g, 118, 240);
            unit_->SetParamValue(g, 119, 15);
        }
        return unit_->Start();
    }

    std::string address_;
    std::unique_ptr<camsim::Unit> unit_;
    bool started_ = false;
    picam::Service service_;
    int index_ = 0;
};
