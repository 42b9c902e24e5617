// Stills saved during a recording never cut it: the frame steps run as the
// running program runs them (snapshot saving with its session refresh, the
// binding, the suspension update, the recording resume, every slot's picture
// update, and the file list asking each row's information and recording
// state) at many moments of two-camera recordings from a simulated unit -
// right after Record before any picture, at the first key frame, inside a
// cluster, in every frame, right after Stop - and afterwards every file on
// disk lasts what its recorder recorded, within one frame, and none was
// "made whole" while it was being written.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/AppState.h"
#include "App/CameraBinding.h"
#include "App/Gui/Frame.h"
#include "Base/Alerts.h"
#include "Base/Clock.h"
#include "Base/Log.h"
#include "CameraSim/Unit.h"
#include "Session/RecordControls.h"
#include "Session/RecordingResume.h"
#include "Session/SessionStore.h"
#include "Session/SnapshotSave.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"
#include "UI/Binding/BindingFixture.h"
#include "Video/AV/CameraSlot.h"
#include "Video/AV/DurationProbe.h"
#include "Video/AV/SlotSnapshot.h"
#include "Video/Camera/Service.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

constexpr int kFramesPerSecond = 15;

// When, in a recording, a still arrives: given the packets written to both
// files so far (the fewer of the two) and whether one arrived already.
struct Moment {
    const char* name;
    std::function<bool(int64_t packets, bool taken)> now;
};

class SnapshotDuringRecordingTest : public BindingTest {
protected:
    // Made before SetUp starts any thread: the first capture installs the
    // log's process lock.
    testsupport::LogCapture log_;

    void Tweak(camsim::Options& o) override {
        o.address = "127.0.50.31";
    }
    void SetUp() override {
        BindingTest::SetUp();
        if (HasFatalFailure()) return;
        // Small pictures at 15 a second (a key frame every second), so that
        // two encoders and two decoders keep up on a busy machine.
        for (const char* name : {RecentPrimaryConfigName, RecentSatelliteConfigName}) {
            CameraConfig config;
            config.Name = name;
            config.Params = {{117, 320}, {118, 240}, {119, kFramesPerSecond}};
            app_->settings.CameraConfigs.push_back(config);
        }
        app_->settings.SessionDirectory = dir_.Dir();
        store_ = std::make_unique<SessionStore>(app_->settings, app_->sessionElapsed_us, app_->sessionBase_us);
        store_->SetActiveSlots(&app_->activeSlots);
        context_ = std::make_unique<RecordingContext>(
            RecordingContext{*store_, app_->activeSlots, nullptr, nullptr, &resume_});
        start_us_ = MonotonicUs();
    }
    void TearDown() override {
        BindingTest::TearDown();
        TakeAlerts();
    }

    // One frame's camera and session steps, in the main loop's order.
    void Frame() {
        AppState& app = *app_;
        app.sessionElapsed_us = MonotonicUs() - start_us_;
        SavePendingSnapshots(queue_, *store_);  // step 3: saves, then refreshes the sessions
        BindCameras(app);
        AssignViewPositions(app);
        AV::UpdateSlotSuspension(app.activeSlots.data(), int(app.activeSlots.size()), false, false);
        resume_.Step(*context_, true, MonotonicUs());
        for (int i = 0; i < app.boundSlotCount; ++i) gui::UpdateSlotPicture(app, &app.slots[i]);
        // The file list, drawn every frame.
        for (int i = 0; i < int(store_->viewable.size()); ++i) {
            for (const MediaEntry& entry : store_->viewable[size_t(i)]) {
                store_->FillMediaInfo(i, entry);
                store_->IsBeingRecorded(store_->MediaPath(i, entry).Text());
            }
        }
    }
    // A still of the slot's camera, as its capture thread hands it over.
    void QueueStill(AV::CameraSlot* slot) {
        CaptureRequest still = still_;
        still.slot = slot;
        still.group = slot->channel;
        still.sessionTime = store_->SessionTimeNow();
        queue_.Push(std::move(still));
    }
    int64_t FewerPackets() {
        int64_t fewest = INT64_MAX;
        for (AV::CameraSlot* slot : app_->activeSlots) fewest = std::min(fewest, slot->stream.RecordingPackets());
        return fewest;
    }

    TempFolder dir_;
    std::unique_ptr<SessionStore> store_;
    RecordingResume resume_;
    std::unique_ptr<RecordingContext> context_;
    SnapshotSaveQueue queue_;
    CaptureRequest still_;  // a real still of the simulated camera
    int64_t start_us_ = 0;
};

TEST_F(SnapshotDuringRecordingTest, RecordingsLastWhatWasRecorded) {
    const testsupport::LogCapture& log = log_;
    AppState& app = *app_;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Frame();
            return app.activeSlots.size() == 2 && (app.slots[0].Flags() & app.slots[1].Flags() & AV::kSlotStreaming);
        },
        60s))
        << log.Text();
    ASSERT_EQ(store_->FindOrCreateSession("Pipe 4"), 0);
    store_->RefreshSessions();

    // One real still from the camera's capture port, kept for the moments
    // below (asked again when a capture timed out on a busy machine).
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (queue_.Size() == 1) return true;
            if ((app.slots[0].Flags() & AV::kSlotCapturing) == 0)
                RequestSnapshot(app.slots[0], store_->SessionTimeNow(), queue_);
            return false;
        },
        120s, 100ms));
    {
        std::lock_guard<std::mutex> hold(queue_.Lock());
        still_ = queue_.Items_locked().front();
        queue_.Items_locked().clear();
    }
    TakeAlerts();  // a capture that timed out said so; only what follows counts
    ASSERT_GT(still_.jpeg.size(), 100u);

    const Moment moments[] = {
        {"right after Record, before any picture", [](int64_t, bool taken) { return !taken; }},
        {"at the first key frame", [](int64_t packets, bool taken) { return !taken && packets >= 1; }},
        {"inside a cluster", [](int64_t packets, bool taken) { return !taken && packets >= 5; }},
        {"in every frame", [](int64_t, bool) { return true; }},
    };
    struct Recorded {
        std::string path;
        double seconds;
        const char* moment;
    };
    std::vector<Recorded> recorded;
    int stills = 0;
    for (const Moment& moment : moments) {
        ASSERT_TRUE(StartRecordings(*context_));
        std::vector<std::string> paths;
        for (AV::CameraSlot* slot : app.activeSlots) paths.push_back(slot->stream.RecordingPath());
        ASSERT_EQ(paths.size(), 2u);
        bool taken = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (moment.now(FewerPackets(), taken)) {
                    for (AV::CameraSlot* slot : app.activeSlots) QueueStill(slot);
                    stills += 2;
                    taken = true;
                }
                Frame();
                return taken && app.slots[0].stream.RecordedSeconds() > 2.5 &&
                       app.slots[1].stream.RecordedSeconds() > 2.5;
            },
            60s))
            << moment.name << "\n" << log.Text();
        for (size_t k = 0; k < paths.size(); ++k)
            EXPECT_TRUE(app.activeSlots[k]->stream.IsRecordingTo(paths[k])) << moment.name << ": recording ended";
        StopRecordings(*context_);
        // And one more right after Stop.
        for (AV::CameraSlot* slot : app.activeSlots) QueueStill(slot);
        stills += 2;
        Frame();
        for (size_t k = 0; k < paths.size(); ++k)
            recorded.push_back({paths[k], app.activeSlots[k]->stream.RecordedSeconds(), moment.name});
    }

    // Every recording on disk lasts what was recorded (within one frame),
    // and the list shows that duration.
    for (const Recorded& r : recorded) {
        const double onDisk = double(AV::ProbeFileDuration_us(r.path)) / 1e6;
        EXPECT_NEAR(onDisk, r.seconds, 1.0 / kFramesPerSecond + 0.005) << r.path << " (still " << r.moment << ")";
        EXPECT_NEAR(store_->MediaInfoFor(r.path).duration, r.seconds, 1.0 / kFramesPerSecond + 0.005) << r.path;
    }
    EXPECT_FALSE(log.Contains("was left unfinished")) << log.Text();
    EXPECT_FALSE(log.Contains("is empty (its recording ended")) << log.Text();
    // Every still was saved beside them.
    int images = 0;
    for (const Session& s : store_->sessions)
        for (const MediaEntry& e : s.media) images += e.type == MediaType::Image;
    EXPECT_EQ(images, stills);
    EXPECT_TRUE(TakeAlerts().empty());
}

}  // namespace
