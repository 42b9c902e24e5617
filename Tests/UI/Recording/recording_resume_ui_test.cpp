// A recording survives a camera drop-out, as a user meets it, under Xvfb
// against a simulated two-channel unit on this test's own loopback address:
// Record, then the unit goes away (the simulator is killed) for about 3 s
// and comes back on the same address. Meanwhile the view says
// "Reconnecting..." (screenshot), afterwards each camera records again into
// a new file of the same session with the INFO line "Recording resumed" and
// the notice on the view (screenshot); Stop finishes all four files, each
// playable. Screenshots go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Session/MediaName.h"
#include "Session/SessionFile.h"
#include "Support/ChildProcess.h"
#include "Support/FileText.h"
#include "Support/MainWindowGeometry.h"
#include "Support/MediaProbe.h"
#include "Support/Screenshot.h"
#include "Support/StudioLog.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testfiles::ReadText;
using testsupport::WaitUntil;
using Child = testsupport::ChildProcess;

const std::string kBuild = ORVEX_BUILD_DIR;
constexpr const char* kAddress = "127.0.64.1";
constexpr const char* kStem = "orvexresume64";

void Click(int x, int y) {
    const std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

class RecordingResumeUiTest : public ::testing::Test {
protected:
    using Geometry = testsupport::MainWindowGeometry;

    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under Xvfb)";
        data_ = fs::path(temp_.Dir()) / "data" / "KAVOR Industries" / "ORVEX Studio";
        storage_ = fs::path(temp_.Dir()) / "storage";
        shots_ = fs::path(kBuild) / "screenshots";
        fs::create_directories(data_);
        fs::create_directories(storage_);
        fs::create_directories(shots_);
        // Small pictures at 15 a second (a key frame every second) on both
        // channels, so that two encoders and decoders keep up on a busy machine.
        std::ofstream settings(data_ / "settings.ini");
        settings << "[File]\nSessionDirectory=" << storage_.string()
                 << "\n[Layout]\nLayoutStyle=SplitVertical\nWindowPosX=100\nWindowPosY=100\nWindowWidth=1280\n"
                    "WindowHeight=800\nDPI=96\n";
        for (const char* name : {"<recent-primary>", "<recent-satellite>"})
            settings << "[Camera Config]\nName=" << name << "\nParam_117=320\nParam_118=240\nParam_119=15\n";
        settings.close();
        ASSERT_TRUE(SaveSessionData(Path(storage_.string()), "Pipe 9", SessionData()));
    }
    void StartSimulator() {
        sim_ = std::make_unique<Child>(
            std::vector<std::string>{kBuild + "/orvex-camsim", "--address", kAddress, "--name", kStem, "--channels", "2"},
            std::vector<std::string>{}, (fs::path(temp_.Dir()) / ("sim" + std::to_string(++sims_) + ".log")).string());
    }
    void StartStudio() {
        studio_ = std::make_unique<Child>(
            std::vector<std::string>{kBuild + "/orvex-studio"},
            std::vector<std::string>{"XDG_DATA_HOME=" + (fs::path(temp_.Dir()) / "data").string(),
                                     "LIBGL_ALWAYS_SOFTWARE=1", std::string("ORVEX_CAMERA_STEM=") + kStem},
            (fs::path(temp_.Dir()) / "studio.log").string());
    }
    std::string Log() const { return ReadText((fs::path(temp_.Dir()) / "studio.log").string()); }
    int LogCount(const std::string& needle) const { return testfiles::CountOf(Log(), needle); }
    std::vector<fs::path> Videos() const {
        std::vector<fs::path> files;
        const std::regex video("Pipe 9-.*-V-\\d+-[01]\\.mkv");
        for (const auto& e : fs::directory_iterator(storage_))
            if (std::regex_match(e.path().filename().string(), video)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    int Packets(const fs::path& file) const {
        return testsupport::H264Packets(file, fs::path(temp_.Dir()) / "probe.txt");
    }
    bool AllHavePackets(const std::vector<fs::path>& files, int packets) const {
        for (const fs::path& f : files)
            if (Packets(f) < packets) return false;
        return true;
    }
    // The alert popup is up (its background, left of its text, at s = 1).
    bool AlertShown(const Geometry& g) const {
        const testsupport::Shot shot = testsupport::GrabScreen();
        if (!shot.ok) return false;
        const uint8_t* p = shot.At(g.x0 + g.w / 2 - 250, g.y0 + g.h / 2 - 60);
        return std::abs(p[0] - 64) <= 8 && std::abs(p[1] - 66) <= 8 && std::abs(p[2] - 66) <= 8;
    }
    // The simulator's test picture (strong colours) fills part of the left view.
    bool PictureShown(const Geometry& g) const {
        const testsupport::Shot shot = testsupport::GrabScreen();
        if (!shot.ok) return false;
        int coloured = 0;
        for (int y = g.y0 + g.T() + 20; y < g.barTop() - 20; y += 16) {
            for (int x = g.x0 + 20; x < g.x0 + g.w / 2 - 20; x += 16) {
                const uint8_t* p = shot.At(x, y);
                coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 120;
            }
        }
        return coloured > 50;
    }
    // "Okay" on every alert that comes up until `count` alerts were shown
    // and none is left on the screen.
    void DismissAlerts(const Geometry& g, int count) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (AlertShown(g)) Click(g.x0 + g.w / 2, g.y0 + g.h / 2 + 45);
                return LogCount("AlertPopup | ") >= count && !AlertShown(g);
            },
            60s, 400ms))
            << Log();
    }
    TempFolder temp_;
    fs::path data_, storage_, shots_;
    std::unique_ptr<Child> sim_, studio_;
    int sims_ = 0;
};

TEST_F(RecordingResumeUiTest, DropOutOfThreeSecondsResumesIntoNewFilesOfTheSession) {
    StartSimulator();
    StartStudio();
    Geometry g{100, 100, 1280, 800};
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string log = Log();
            g.s = testsupport::UiScaleIn(log);
            return g.s > 0 && testsupport::SplashFinished(log) && testsupport::StreamsOpened(log) >= 2;
        },
        90s, 200ms))
        << Log();
    // Record (once more if the first press came before the window took input).
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Videos().size() == 2) return true;
            Click(g.recordX(), g.barMiddle());
            return WaitUntil([&] { return Videos().size() == 2; }, 5s, 200ms);
        },
        60s, 0ms))
        << Log();
    const std::vector<fs::path> first = Videos();
    ASSERT_TRUE(WaitUntil([&] { return AllHavePackets(first, 15); }, 60s, 500ms)) << Log();

    // The unit goes away: both recordings are finished, the alert comes for
    // each, and both wait for their camera.
    const auto lost = std::chrono::steady_clock::now();
    sim_.reset();
    ASSERT_TRUE(WaitUntil([&] { return LogCount("lost while recording: its recording resumes") == 2; }, 30s, 200ms))
        << Log();
    EXPECT_EQ(LogCount("Stream::StopRecording | "), 2) << Log();
    // One alert for both cameras (the same text is not queued twice).
    ASSERT_NO_FATAL_FAILURE(DismissAlerts(g, 1));
    EXPECT_GE(LogCount("AlertPopup | The video connection was lost. The current recording has been stopped."), 1);
    testsupport::Screenshot(shots_ / "resume-reconnecting.png");
    // Away for about 3 s in all.
    std::this_thread::sleep_until(lost + 3s);

    // The unit comes back on the same address: each camera records again.
    StartSimulator();
    ASSERT_TRUE(WaitUntil([&] { return LogCount("ResumeRecordings | Recording resumed: camera ") == 2; }, 90s, 200ms))
        << Log();
    // The notice shows over the first pictures for a few seconds.
    WaitUntil([&] { return PictureShown(g); }, 4s, 100ms);
    testsupport::Screenshot(shots_ / "resume-resumed.png");
    ASSERT_TRUE(WaitUntil([&] { return Videos().size() == 4; }, 20s, 200ms)) << Log();
    std::vector<fs::path> resumed;
    for (const fs::path& v : Videos())
        if (std::find(first.begin(), first.end(), v) == first.end()) resumed.push_back(v);
    ASSERT_EQ(resumed.size(), 2u);
    ASSERT_TRUE(WaitUntil([&] { return AllHavePackets(resumed, 15); }, 60s, 500ms)) << Log();

    // Stop finishes the new files too; all four play.
    ASSERT_NO_FATAL_FAILURE(DismissAlerts(g, LogCount("AlertPopup | ")));
    Click(g.recordX(), g.barMiddle());
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Stream::StopRecording | ") == 4; }, 30s, 200ms)) << Log();
    int64_t firstEnd = 0;
    for (const fs::path& v : first) {
        std::string session;
        MediaEntry e;
        ASSERT_TRUE(ParseMediaFileName(v.filename().string(), &session, &e));
        firstEnd = std::max(firstEnd, e.time);
        EXPECT_GT(Packets(v), 10) << v;
    }
    for (const fs::path& v : resumed) {
        std::string session;
        MediaEntry e;
        ASSERT_TRUE(ParseMediaFileName(v.filename().string(), &session, &e));
        EXPECT_EQ(session, "Pipe 9");
        EXPECT_GT(e.time, firstEnd + 2000000) << v << " is not named at the session time of the resume";
        EXPECT_GT(Packets(v), 10) << v;
    }
    EXPECT_EQ(studio_->Terminate(30s), 0) << Log();
}

}  // namespace
