// Recording through a drop-out, against live video from the simulator: the
// unit goes away during a recording and comes back on the same address.
// Each camera's recording resumes into a new file of the same session at the
// next key frame - unless Stop was pressed, the session changed, the player
// was shown, the camera stayed away longer than 10 minutes or another
// camera (another camera id) came back instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Base/Alerts.h"
#include "Base/Clock.h"
#include "Base/FileServices.h"
#include "Base/Log.h"
#include "Session/LiveUnit.h"
#include "Session/MediaName.h"
#include "Session/RecordControls.h"
#include "Session/RecordingResume.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"
#include "Video/AV/CameraSlot.h"
#include "Video/AV/DurationProbe.h"
#include "Video/Camera/Service.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// What a test does to the waiting resume before the camera comes back.
enum class Meanwhile { Nothing, PressStop, ChangeSession, ShowPlayer, StayAwayTooLong, OtherCamera };

struct Case {
    const char* name;
    Meanwhile meanwhile;
    const char* logged;  // the INFO line's reason ("" when it resumes)
    bool resumes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RecordingResumeTest : public ::testing::TestWithParam<Case> {
protected:
    RecordingResumeTest() : store(settings, elapsed, base) {}
    void TearDown() override { TakeAlerts(); }

    // The resume's frame step on a clock the test can move ahead.
    void Step(bool cameraMode = true) {
        elapsed = MonotonicUs() - start_us;  // the session clock runs with the frames
        resume.Step(context, cameraMode, MonotonicUs() + clockAhead_us);
    }
    // The video files of the storage folder, by name.
    std::vector<std::string> Videos() const {
        std::vector<std::string> found;
        for (const std::string& name : platform::ListFolder(Path(dir.Dir())))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mkv") == 0) found.push_back(name);
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder dir;
    Settings settings;
    int64_t elapsed = 0, base = 0;
    SessionStore store;
    RecordingResume resume;
    std::vector<AV::CameraSlot*> unitActive;
    RecordingContext context{store, unitActive, nullptr, nullptr, &resume};
    int64_t start_us = MonotonicUs();
    int64_t clockAhead_us = 0;
};

TEST_P(RecordingResumeTest, DropOut) {
    const Case& c = GetParam();
    testsupport::LogCapture log;
    settings.SessionDirectory = dir.Dir();
    // Each case on its own address.
    const std::string address = "127.0.42." + std::to_string(10 + int(c.meanwhile));
    LiveUnit live(address);
    ASSERT_TRUE(live.StartStreaming());
    unitActive = live.active;
    store.SetActiveSlots(&unitActive);
    ASSERT_EQ(store.FindOrCreateSession("Job"), 0);
    store.RefreshSessions();
    ASSERT_TRUE(StartRecordings(context));
    ASSERT_TRUE(WaitUntil(
        [&] {
            Step();
            return live.slots[0].stream.RecordedSeconds() > 1.0 && live.slots[1].stream.RecordedSeconds() > 1.0;
        },
        20s));
    const std::vector<std::string> before = Videos();
    ASSERT_EQ(before.size(), 2u);

    // The unit goes away: both recordings end with the connection-lost alert
    // and wait for their camera.
    live.StopUnit();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Step();
            return resume.PendingCount() == 2;
        },
        20s))
        << log.Text();
    EXPECT_FALSE(IsAnyRecording(unitActive));
    // One alert for both (the same text waiting is not queued twice).
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{AV::kConnectionLostAlert});
    double lostFor = -1;
    EXPECT_TRUE(resume.Pending(kLiveCameraId, 1, MonotonicUs(), &lostFor));
    EXPECT_GE(lostFor, 0);
    EXPECT_TRUE(log.Contains("lost while recording: its recording resumes when it streams again within 10 minutes"));

    bool cameraMode = true;
    switch (c.meanwhile) {
        case Meanwhile::Nothing: break;
        case Meanwhile::PressStop: StopRecordings(context); break;
        case Meanwhile::ChangeSession: {
            const int other = store.FindOrCreateSession("Other job");
            ASSERT_GE(other, 0);
            store.currentIndex = other;
            store.currentName.clear();
            store.RefreshSessions();
            ASSERT_EQ(store.currentName, "Other job");
            break;
        }
        case Meanwhile::ShowPlayer: cameraMode = false; break;
        case Meanwhile::StayAwayTooLong: clockAhead_us = kResumeWindow_us + 1; break;
        case Meanwhile::OtherCamera: {
            std::lock_guard<std::mutex> hold(live.Service().tableLock);
            live.Service().groups[0].params[1].value = kLiveCameraId + 1;
            break;
        }
    }
    Step(cameraMode);

    // The unit comes back: both slots stream again and could record.
    ASSERT_TRUE(live.RestartUnit());
    ASSERT_TRUE(WaitUntil(
        [&] {
            Step(cameraMode);
            if (c.resumes) return live.slots[0].stream.IsRecording() && live.slots[1].stream.IsRecording();
            return live.slots[0].stream.CanStartRecording() && live.slots[1].stream.CanStartRecording();
        },
        30s))
        << log.Text();
    Step(cameraMode);  // a frame that could resume, had anything waited

    if (!c.resumes) {
        EXPECT_FALSE(IsAnyRecording(unitActive)) << c.name;
        EXPECT_EQ(Videos(), before) << c.name;
        EXPECT_FALSE(log.Contains("Recording resumed")) << c.name;
        if (c.meanwhile == Meanwhile::OtherCamera) {
            EXPECT_EQ(resume.PendingCount(), 2) << "still waiting for its own camera";
        } else {
            EXPECT_EQ(resume.PendingCount(), 0);
            EXPECT_TRUE(log.Contains(std::string("no resume (") + c.logged + ")")) << log.Text();
        }
        return;
    }

    // Resumed: two new files of the same session, named at the session time
    // of the resume, each playable from its first (key) frame.
    EXPECT_EQ(log.Count("ResumeRecordings | Recording resumed: camera " + std::to_string(kLiveCameraId)), 2)
        << log.Text();
    EXPECT_TRUE(resume.ResumedRecently(kLiveCameraId, 0, MonotonicUs()));
    EXPECT_EQ(resume.PendingCount(), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Step();
            return live.slots[0].stream.RecordedSeconds() > 1.0 && live.slots[1].stream.RecordedSeconds() > 1.0;
        },
        20s));
    StopRecordings(context);
    const std::vector<std::string> after = Videos();
    ASSERT_EQ(after.size(), 4u);
    int64_t lastOriginal = 0;
    for (const std::string& name : before) {
        std::string session;
        MediaEntry e;
        ASSERT_TRUE(ParseMediaFileName(name, &session, &e));
        lastOriginal = std::max(lastOriginal, e.time);
    }
    int resumed = 0;
    for (const std::string& name : after) {
        std::string session;
        MediaEntry e;
        ASSERT_TRUE(ParseMediaFileName(name, &session, &e)) << name;
        EXPECT_EQ(session, "Job");
        EXPECT_EQ(e.cameraId, uint32_t(kLiveCameraId));
        EXPECT_GT(AV::ProbeFileDuration_us(dir.File(name)), 500000) << name << " is not playable";
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            ++resumed;
            EXPECT_GT(e.time, lastOriginal) << name;
        }
    }
    EXPECT_EQ(resumed, 2);
    EXPECT_TRUE(TakeAlerts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RecordingResumeTest,
    ::testing::Values(Case{"resumes", Meanwhile::Nothing, "", true},
                      Case{"Stop cancels", Meanwhile::PressStop, "Stop pressed", false},
                      Case{"a session change cancels", Meanwhile::ChangeSession, "the session changed", false},
                      Case{"showing the player cancels", Meanwhile::ShowPlayer, "left camera mode", false},
                      Case{"10 minutes away cancels", Meanwhile::StayAwayTooLong, "not back within 10 minutes", false},
                      Case{"another camera does not resume", Meanwhile::OtherCamera, "", false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) name += *p;
        return name;
    });

}  // namespace
