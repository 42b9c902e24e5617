// Full screen never locks anyone out, as a user meets it in a real window on
// the test's own Xvfb: without a window manager (a kiosk tablet) the Studio
// covers the display itself when the full-screen button, F11 or the settings
// ask for it, and puts the window back on Escape, F11 and the button; under
// a real window manager (openbox) the request goes to it and is honoured.
// The title bar's close button is on screen and ends the program. A
// tablet-mode run leaves the normal settings as they were, and a window
// larger than the display (or far off it) is brought onto the screen before
// it is made. X geometry is what the X server says; screenshots go to
// <build>/screenshots/full-screen-*.png.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/FileText.h"
#include "Support/MainWindowGeometry.h"
#include "Support/Screenshot.h"
#include "Support/StudioLog.h"
#include "Support/TempFolder.h"
#include "Support/Wait.h"
#include "Support/WindowManager.h"
#include "Support/XInput.h"
#include "Support/XWindowGeometry.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testfiles::ReadText;
using testsupport::GrabScreen;
using testsupport::Shot;
using testsupport::WaitUntil;
using testsupport::WindowGeometry;
using testsupport::XWindowRect;
using Child = testsupport::ChildProcess;
using Geometry = testsupport::MainWindowGeometry;

const std::string kBuild = ORVEX_BUILD_DIR;
constexpr const char* kTitle = "ORVEX Studio";
// The normal window of these tests.
constexpr int kX = 100, kY = 120, kW = 1000, kH = 640;

bool Near(const uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under Xvfb)";
        root_ = fs::path(temp_.Dir());
        data_ = root_ / "data" / "KAVOR Industries" / "ORVEX Studio";
        storage_ = root_ / "storage";
        work_ = root_ / "work";
        for (const fs::path& p : {data_, storage_, work_}) fs::create_directories(p);
        shots_ = fs::path(kBuild) / "screenshots";
        fs::create_directories(shots_);
        testsupport::ScreenSize(&screenW_, &screenH_);
        ASSERT_GT(screenW_, 0);
    }
    void TearDown() override {
        if (studio_) studio_->Terminate(30s);
    }
    // settings.ini in the data folder: the storage folder, DPI 96, the normal
    // window of these tests and `extra` [Layout] lines.
    void WriteSettings(const std::string& extra, const std::string& window = "") {
        const std::string geometry = window.empty() ? "WindowPosX=" + std::to_string(kX) + "\nWindowPosY=" +
                                                          std::to_string(kY) + "\nWindowWidth=" + std::to_string(kW) +
                                                          "\nWindowHeight=" + std::to_string(kH) + "\n"
                                                    : window;
        std::ofstream(data_ / "settings.ini") << "[File]\nSessionDirectory=" << storage_.string()
                                              << "\n[Layout]\n" << geometry << "DPI=96\n" << extra;
    }
    void Start(const fs::path& workDir) {
        log_ = root_ / ("studio-" + std::to_string(++runs_) + ".log");
        studio_ = std::make_unique<Child>(std::vector<std::string>{kBuild + "/orvex-studio"},
                                          std::vector<std::string>{"XDG_DATA_HOME=" + (root_ / "data").string(),
                                                                   "LIBGL_ALWAYS_SOFTWARE=1", "PATH="},
                                          log_.string(), workDir.string());
        ASSERT_TRUE(studio_->Started());
    }
    std::string Log() const { return ReadText(log_); }
    std::string SettingsText() const { return ReadText(data_ / "settings.ini"); }
    bool SettingsHave(const std::string& line) const {
        return SettingsText().find("\r\n" + line + "\r\n") != std::string::npos;
    }
    // The UI scale from the log, then the splash gone (the main window takes input).
    float WaitReady() {
        float s = 0;
        EXPECT_TRUE(WaitUntil([&] { return (s = testsupport::UiScaleIn(Log())) > 0; }, 60s)) << Log();
        EXPECT_TRUE(WaitUntil([&] { return testsupport::SplashFinished(Log()); }, 60s, 100ms)) << Log();
        return s;
    }
    XWindowRect Window() const { return WindowGeometry(kTitle); }
    bool CoversScreen() const { return Window().Covers(0, 0, screenW_, screenH_); }
    bool AtNormalPlace() const { return Window().Is(kX, kY, kW, kH); }
    // The title bar of a window at `g` is drawn for its real size: the bar
    // colour all along its top row up to the right end (between the window
    // buttons), the body below it not.
    bool TitleBarDrawnFor(const Geometry& g) const {
        const Shot shot = GrabScreen();
        if (!shot.ok) return false;
        const auto bar = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < shot.width && y < shot.height && Near(shot.At(x, y), 22, 23, 24, 6);
        };
        const int probeX = g.x0 + g.w - int(125 * g.s);
        return bar(probeX, g.y0 + 3) && bar(probeX, g.y0 + g.T() - 3) && bar(g.x0 + g.w - 4, g.y0 + 3) &&
               bar(g.x0 + 4, g.y0 + g.h - 4);
    }
    void Shoot(const std::string& name) { testsupport::Screenshot(shots_ / ("full-screen-" + name + ".png")); }
    Geometry Full(float s) const { return Geometry{0, 0, screenW_, screenH_, s}; }
    Geometry Normal(float s) const { return Geometry{kX, kY, kW, kH, s}; }
    // Keys go to the window under the pointer (no window manager gives focus).
    void Key(const std::string& name, const Geometry& g) {
        ASSERT_TRUE(testsupport::MoveTo(g.x0 + g.w / 2, g.y0 + g.h / 2));
        ASSERT_TRUE(testsupport::Key(name));
    }
    void ExpectFullScreen(float s, const std::string& why) {
        ASSERT_TRUE(WaitUntil([&] { return CoversScreen(); }, 30s)) << why << ": " << Window().x << "," << Window().y
                                                                     << " " << Window().w << "x" << Window().h;
        EXPECT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(Full(s)); }, 30s, 100ms)) << why;
    }
    void ExpectNormal(float s, const std::string& why) {
        ASSERT_TRUE(WaitUntil([&] { return AtNormalPlace(); }, 30s)) << why << ": " << Window().x << "," << Window().y
                                                                      << " " << Window().w << "x" << Window().h;
        EXPECT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(Normal(s)); }, 30s, 100ms)) << why;
    }
    // The close button of a window at `g` ends the program with exit code 0.
    void CloseWith(const Geometry& g) {
        ASSERT_TRUE(testsupport::Click(g.closeX(), g.titleY()));
        EXPECT_EQ(studio_->Wait(30s), 0) << Log();
        studio_.reset();
    }

    TempFolder temp_;
    fs::path root_, data_, storage_, work_, shots_, log_;
    int screenW_ = 0, screenH_ = 0, runs_ = 0;
    std::unique_ptr<Child> studio_;
};

// No window manager: the button, F11 and Escape each change the window
// itself (so does maximize), and the close button is on screen in full screen.
TEST_F(FullScreen, WithoutWindowManagerTheButtonAndKeysCoverTheDisplayAndComeBack) {
    ASSERT_FALSE(testsupport::WindowManager::Managing()) << "this display is to have no window manager";
    WriteSettings("WindowFullscreen=false\n");
    Start(work_);
    const float s = WaitReady();
    ExpectNormal(s, "the window at its place");

    ASSERT_TRUE(testsupport::Click(Normal(s).fullScreenX(), Normal(s).titleY()));
    ExpectFullScreen(s, "after the full-screen button");
    EXPECT_NE(Log().find("ApplyWindowMode | full screen by the program: 0,0 " + std::to_string(screenW_) + "x" +
                         std::to_string(screenH_)),
              std::string::npos)
        << Log();
    // Told at once that no window manager is there, not after waiting for one.
    EXPECT_EQ(Log().find("CheckWindowMode"), std::string::npos) << Log();
    Shoot("button-no-wm");
    // The button is now "leave full screen" at the right end of the screen.
    ASSERT_TRUE(testsupport::Click(Full(s).fullScreenX(), Full(s).titleY()));
    ExpectNormal(s, "after leaving with the button");

    Key("F11", Normal(s));
    ExpectFullScreen(s, "after F11");
    Key("Escape", Full(s));
    ExpectNormal(s, "after Escape");
    Key("F11", Normal(s));
    ExpectFullScreen(s, "after F11 again");
    Key("F11", Full(s));
    ExpectNormal(s, "after F11 in full screen");

    // Maximize has no window manager to do it either: the window covers the
    // usable area (the whole screen here) and the restore button brings it back.
    ASSERT_TRUE(testsupport::Click(Normal(s).maximiseX(), Normal(s).titleY()));
    ExpectFullScreen(s, "after the maximize button");
    EXPECT_NE(Log().find("ApplyWindowMode | maximized by the program"), std::string::npos) << Log();
    ASSERT_TRUE(testsupport::Click(Full(s).maximiseX(), Full(s).titleY()));
    ExpectNormal(s, "after the restore button");

    // Full screen is remembered, and so is the normal geometry it came from.
    Key("F11", Normal(s));
    ExpectFullScreen(s, "before closing");
    Shoot("f11-no-wm");
    CloseWith(Full(s));
    EXPECT_TRUE(SettingsHave("WindowFullscreen=true")) << SettingsText();
    EXPECT_TRUE(SettingsHave("WindowWidth=" + std::to_string(kW))) << SettingsText();
    EXPECT_TRUE(SettingsHave("WindowPosX=" + std::to_string(kX))) << SettingsText();
}

// Starting with WindowFullscreen=true (the state a full-screen run leaves)
// covers the display at once; the leave button brings the normal window.
TEST_F(FullScreen, WithoutWindowManagerAFullScreenStartCoversTheDisplay) {
    WriteSettings("WindowFullscreen=true\n");
    Start(work_);
    const float s = WaitReady();
    ExpectFullScreen(s, "a full-screen start");
    Shoot("start-no-wm");
    ASSERT_TRUE(testsupport::Click(Full(s).fullScreenX(), Full(s).titleY()));
    ExpectNormal(s, "after the leave button");
    CloseWith(Normal(s));
    EXPECT_TRUE(SettingsHave("WindowFullscreen=false")) << SettingsText();
}

// Under a real window manager the request is the window manager's to carry
// out, and it does: the program places nothing itself.
TEST_F(FullScreen, UnderAWindowManagerTheRequestIsHonoured) {
    if (!testsupport::WindowManager::Installed()) GTEST_SKIP() << "openbox is not installed (tools/install-deps)";
    testsupport::WindowManager wm(root_);
    ASSERT_TRUE(wm.Ready(30s)) << ReadText(root_ / "openbox.out");
    WriteSettings("WindowFullscreen=false\n");
    Start(work_);
    const float s = WaitReady();
    ASSERT_TRUE(WaitUntil([&] { return Window().viewable; }, 30s));
    // The window manager may place the new window where it likes; the test
    // follows it there.
    XWindowRect normal = Window();
    const auto at = [&] { return Geometry{normal.x, normal.y, normal.w, normal.h, s}; };
    EXPECT_EQ(normal.w, kW);
    EXPECT_EQ(normal.h, kH);
    ASSERT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(at()); }, 30s, 100ms));

    ASSERT_TRUE(testsupport::Click(at().fullScreenX(), at().titleY()));
    ExpectFullScreen(s, "after the full-screen button under openbox");
    Shoot("button-openbox");
    Key("Escape", Full(s));
    ASSERT_TRUE(WaitUntil([&] { return Window().w == kW && Window().h == kH; }, 30s));
    normal = Window();
    EXPECT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(at()); }, 30s, 100ms));
    Key("F11", at());
    ExpectFullScreen(s, "after F11 under openbox");
    const auto expectAskedTheWindowManager = [&] {
        const std::string log = Log();
        EXPECT_EQ(log.find("by the program"), std::string::npos) << "the window manager was not asked:\n" << log;
        EXPECT_EQ(log.find("CheckWindowMode"), std::string::npos) << log;
    };
    expectAskedTheWindowManager();
    CloseWith(Full(s));

    // The saved full screen at the next start, honoured by the window manager too.
    ASSERT_TRUE(SettingsHave("WindowFullscreen=true")) << SettingsText();
    Start(work_);
    WaitReady();
    ExpectFullScreen(s, "a full-screen start under openbox");
    Shoot("start-openbox");
    expectAskedTheWindowManager();
    Key("Escape", Full(s));
    ASSERT_TRUE(WaitUntil([&] { return Window().w == kW && Window().h == kH; }, 30s));
    normal = Window();
    EXPECT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(at()); }, 30s, 100ms));
    CloseWith(at());
}

// A tablet-mode run is always full screen with its title bar on screen, and
// it does not hand its forced state to the next normal start.
TEST_F(FullScreen, ATabletRunLeavesTheNormalSettingsAsTheyWere) {
    WriteSettings("WindowFullscreen=false\nWindowMaximized=false\n");
    {
        std::ofstream settings(data_ / "settings.ini", std::ios::app);
        settings << "DPI=128\n";
    }
    const fs::path tablet = root_ / "tablet";
    fs::create_directories(tablet);
    std::ofstream(tablet / "settings.ini") << "[Layout]\nTabletMode=true\n";
    Start(tablet);
    const float ts = WaitReady();
    EXPECT_FLOAT_EQ(ts, 1.0f);
    ExpectFullScreen(ts, "tablet mode");
    Shoot("tablet-no-wm");
    // Close is on screen (tablet mode has minimize and close only).
    CloseWith(Full(ts));
    EXPECT_TRUE(SettingsHave("WindowFullscreen=false")) << SettingsText();
    EXPECT_TRUE(SettingsHave("WindowMaximized=false")) << SettingsText();
    EXPECT_TRUE(SettingsHave("DPI=128")) << SettingsText();

    // The next normal start: a window at its place, at the normal scale.
    Start(work_);
    const float s = WaitReady();
    EXPECT_LT(s, 1.0f) << "design DPI 128, not tablet mode's 96";
    ExpectNormal(s, "a normal start after a tablet run");
    Shoot("after-tablet");
    CloseWith(Normal(s));
}

// A window larger than the display, or far off it, is brought onto the
// screen before it is made: the program starts (it used to end with "could
// not create the window (Window is too large.)" at every start) and the
// whole window, its buttons included, is on screen.
TEST_F(FullScreen, AWindowLargerThanTheDisplayStartsAndFits) {
    struct Case {
        const char* name;
        const char* window;
    } cases[] = {
        {"huge", "WindowPosX=-50000\nWindowPosY=70000\nWindowWidth=100000\nWindowHeight=100000\n"},
        {"absurd", "WindowPosX=2147483647\nWindowPosY=-2147483648\nWindowWidth=99999999999\nWindowHeight=-5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings("", c.window);
        Start(work_);
        const float s = WaitReady();
        ASSERT_TRUE(WaitUntil([&] { return Window().viewable; }, 30s)) << Log();
        const XWindowRect r = Window();
        EXPECT_TRUE(r.Inside(0, 0, screenW_, screenH_)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_GE(r.w, screenW_ / 2);
        EXPECT_GE(r.h, screenH_ / 2);
        const Geometry g{r.x, r.y, r.w, r.h, s};
        EXPECT_TRUE(WaitUntil([&] { return TitleBarDrawnFor(g); }, 30s, 100ms));
        Shoot(std::string("fits-") + c.name);
        CloseWith(g);
        const std::string ini = SettingsText();
        EXPECT_EQ(ini.find("WindowWidth=100000"), std::string::npos) << ini;
        EXPECT_TRUE(SettingsHave("WindowWidth=" + std::to_string(r.w))) << ini;
    }
}

}  // namespace
