// Touch gestures as SDL delivers them from a Linux touch screen (finger
// events, positions as fractions of the window), fed through the program's
// own event handler and frame steps into the real widgets on a real GL
// context: a two-finger pinch zooms the image viewer about the fingers'
// midpoint, one finger pans it, and one finger drags the player's scrubber
// like a mouse would; a slider takes a drag's last place when the release
// comes with the last move, and the on-screen keyboard types taps whose
// press and release both fall between two frames. xdotool cannot make touch
// events, so the events are injected here, in the process that owns the SDL
// event path.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "App/AppSessions.h"
#include "App/AppState.h"
#include "App/Gui/EventHandler.h"
#include "App/Gui/Input.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "Platform/GraphicsGL/GCGL.h"
#include "Platform/GraphicsGL/TextureGL.h"
#include "Platform/Platform_Linux/Gui/ResourceFolder.h"
#include "Support/GlWindow.h"
#include "UI/Player/ImageView.h"
#include "UI/Player/MediaMath.h"
#include "UI/Widgets/Style.h"
#include "UI/Player/VideoControls.h"
#include "UI/Widgets/KeyboardMath.h"
#include "UI/Widgets/OnScreenKeyboard.h"
#include "Video/AV/MediaPlayer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;

class TouchGestures : public ::testing::Test {
protected:
    void SetUp() override {
        gl_ = std::make_unique<testsupport::GlWindow>(kWidth, kHeight);
        ASSERT_TRUE(gl_->Ok()) << gl_->Error();
        SetResourceFolderForTests(ORVEX_BUILD_DIR "/Data");
        ImGui::CreateContext();
        ui::BuildStyleAndFonts(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the renderer's part
        app_.ClientWidth = kWidth;
        app_.ClientHeight = kHeight;
        app_.UiScale = 1.0f;
        Frame([] {});
    }
    void TearDown() override {
        AV::MediaPlayer& player = Player();
        player.imageTexture.reset();
        player.zoom = 0;
        player.panU = player.panV = 0.5f;
        player.seekRequest = -1;
        player.paused = 0;
        if (gc_) GL::ReleaseBuiltInImages();
        ImGui::DestroyContext();
        gc_.reset();
        SetResourceFolderForTests("");
        gl_.reset();
    }

    // One UI frame in the main loop's order: the platform step (deferred
    // releases), the widgets, then the touch latch.
    template <typename Draw>
    void Frame(Draw draw) {
        gui::UiPlatformNewFrame(app_);
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        input::TouchLatch(app_.input);
    }

    void Finger(Uint32 type, SDL_FingerID id, float x, float y) { Finger(app_, type, id, x, y); }
    static void Finger(AppState& app, Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / float(kWidth);
        e.tfinger.y = y / float(kHeight);
        e.tfinger.pressure = 1.0f;
        ASSERT_TRUE(gui::HandleEvent(app, e));
    }
    // The left mouse button, as SDL reports a real mouse (not one made from touch).
    static void Mouse(AppState& app, Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = 0;
            e.motion.x = int(x);
            e.motion.y = int(y);
        } else {
            e.button.which = 0;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(x);
            e.button.y = int(y);
        }
        ASSERT_TRUE(gui::HandleEvent(app, e));
    }

    std::unique_ptr<testsupport::GlWindow> gl_;
    std::unique_ptr<GL::GCGL> gc_;
    AppState app_;
};

// The image viewer fills an 800 x 600 window at the top left; the picture
// is 1600 x 1200, so it fits at zoom 0.5 and can grow to 2.
constexpr float kViewW = 800, kViewH = 600, kImageW = 1600, kImageH = 1200;

void DrawViewer(AppState& app) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kViewW, kViewH));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("Viewer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    ui::ImageView(app, 0, 0, kViewW, kViewH);
    ImGui::End();
}

// The picture point (0..1 of the image) shown at screen point (sx, sy).
void ImagePointAt(float sx, float sy, float* u, float* v) {
    const AV::MediaPlayer& p = Player();
    ui::ImageViewState view{p.panU, p.panV, p.zoom};
    float ox = 0, oy = 0;
    ui::ImageOrigin(view, 0, 0, kViewW, kViewH, kImageW, kImageH, &ox, &oy);
    *u = (sx - ox) / (p.zoom * kImageW);
    *v = (sy - oy) / (p.zoom * kImageH);
}

TEST_F(TouchGestures, PinchZoomsAboutTheMidpointAndOneFingerPans) {
    std::vector<uint8_t> rgba(size_t(kImageW) * size_t(kImageH) * 4, 128);
    Player().imageTexture = std::make_shared<GL::TextureGL>(rgba.data(), int(kImageW), int(kImageH), 0);
    Player().zoom = 0;
    Frame([&] { DrawViewer(app_); });
    const float fit = ui::FitZoom(kViewW, kViewH, kImageW, kImageH);
    ASSERT_FLOAT_EQ(Player().zoom, fit);

    // Two fingers go down 100 apart around (350, 300), then spread to 300.
    Finger(SDL_FINGERDOWN, 11, 300, 300);
    Frame([&] { DrawViewer(app_); });
    Finger(SDL_FINGERDOWN, 12, 400, 300);
    Frame([&] { DrawViewer(app_); });
    float u0 = 0, v0 = 0;
    ImagePointAt(350, 300, &u0, &v0);
    for (int step = 1; step <= 4; ++step) {
        Finger(SDL_FINGERMOTION, 11, 300 - 25.0f * float(step), 300);
        Finger(SDL_FINGERMOTION, 12, 400 + 25.0f * float(step), 300);
        Frame([&] { DrawViewer(app_); });
    }
    const float spread = Player().zoom;
    EXPECT_GT(spread, fit + 0.2f) << "spreading two fingers zooms in";
    EXPECT_LE(spread, 2.0f);
    float u1 = 0, v1 = 0;
    ImagePointAt(350, 300, &u1, &v1);
    EXPECT_NEAR(u1, u0, 0.01f) << "the picture point under the fingers stays under them";
    EXPECT_NEAR(v1, v0, 0.01f);

    // Closing the fingers again zooms out, never below the fit.
    for (int step = 1; step <= 8; ++step) {
        Finger(SDL_FINGERMOTION, 11, 200 + 20.0f * float(step), 300);
        Finger(SDL_FINGERMOTION, 12, 500 - 20.0f * float(step), 300);
        Frame([&] { DrawViewer(app_); });
    }
    EXPECT_LT(Player().zoom, spread);
    EXPECT_GE(Player().zoom, fit);
    Finger(SDL_FINGERUP, 12, 340, 300);
    Finger(SDL_FINGERUP, 11, 360, 300);
    Frame([&] { DrawViewer(app_); });
    Frame([&] { DrawViewer(app_); });
    Frame([&] { DrawViewer(app_); });

    // Zoomed in once more, one finger dragged left shows more of the right;
    // it lands away from where the last finger left, and that step is no drag.
    Player().zoom = 1.0f;
    Player().panU = Player().panV = 0.5f;
    Frame([&] { DrawViewer(app_); });
    Finger(SDL_FINGERDOWN, 13, 400, 300);
    Frame([&] { DrawViewer(app_); });
    for (int step = 1; step <= 5; ++step) {
        Finger(SDL_FINGERMOTION, 13, 400 - 20.0f * float(step), 300);
        Frame([&] { DrawViewer(app_); });
    }
    EXPECT_NEAR(Player().panU, 0.5f + 100.0f / kImageW, 0.01f);
    EXPECT_FLOAT_EQ(Player().panV, 0.5f);
    EXPECT_FLOAT_EQ(Player().zoom, 1.0f) << "one finger never zooms";
    Finger(SDL_FINGERUP, 13, 300, 300);
    Frame([&] { DrawViewer(app_); });
}

TEST_F(TouchGestures, OneFingerDragsTheScrubber) {
    gc_ = std::make_unique<GL::GCGL>(gl_->Window());
    ASSERT_TRUE(gc_->Initialize());
    ASSERT_GT(GL::LoadBuiltInImages(gc_.get(), 1.0f), 0);
    // The control bar of a 1280-wide window; the scrubber row is its top
    // 20 pixels, from 48 in from the left to 48 in from the right.
    const float barY = 700, barH = 100;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, barY));
        ImGui::SetNextWindowSize(ImVec2(kWidth, barH));
        ImGui::Begin("ControlBar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ui::VideoControls(app_);
        ImGui::End();
    };
    const float left = 48, width = kWidth - 96, y = barY + 10;
    Frame(draw);
    ASSERT_EQ(Player().seekRequest.load(), -1);
    ASSERT_EQ(Player().paused.load(), 0);

    Finger(SDL_FINGERDOWN, 21, left + width * 0.25f, y);
    Frame(draw);
    EXPECT_NEAR(Player().seekRequest.load(), ui::ScrubberSeekRequest(left + width * 0.25f, left, width), 1);
    EXPECT_EQ(Player().paused.load(), 1) << "playback holds while the finger scrubs";
    for (const float share : {0.4f, 0.6f, 0.8f}) {
        Finger(SDL_FINGERMOTION, 21, left + width * share, y + 30);  // a finger drifts off the row
        Frame(draw);
        // Thousandths of the duration; the finger's position reaches SDL as a fraction of the window.
        EXPECT_NEAR(Player().seekRequest.load(), ui::ScrubberSeekRequest(left + width * share, left, width), 1) << share;
    }
    Finger(SDL_FINGERUP, 21, left + width * 0.8f, y + 30);
    Frame(draw);  // the lift is seen one frame late, like a short click
    Frame(draw);
    EXPECT_EQ(Player().seekRequest.load(), -1);
    EXPECT_EQ(Player().paused.load(), 0) << "playing again as before the drag";
    EXPECT_EQ(app_.input.fingerCount, 0);
}

// A slider dragged quickly on a slow UI: the drag's last move and its
// release arrive between the same two frames. The release waits one frame,
// which sees the button still down at the end of the drag, so the slider
// sends the value where it was let go (an LED level dragged from 60 % to the
// top reaches 100 %), with the mouse and with a finger.
TEST_F(TouchGestures, ASliderTakesTheDragsLastPlaceWhenTheReleaseComesWithIt) {
    // A vertical 0..100 slider, 500 high, its grab 24 high: values run from
    // y = 112 (100) down to y = 588 (0).
    int percent = 60;
    int changes = 0;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Light", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorPos(ImVec2(100, 100));
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 24);
        if (ImGui::VSliderInt("##LightSlider", ImVec2(48, 500), &percent, 0, 100, "")) ++changes;
        ImGui::PopStyleVar();
        ImGui::End();
    };
    const float x = 124, at60 = 112 + 476 * 0.4f;
    for (bool touch : {false, true}) {
        percent = 60;
        changes = 0;
        Frame(draw);
        if (touch) Finger(SDL_FINGERDOWN, 31, x, at60);
        else Mouse(app_, SDL_MOUSEBUTTONDOWN, x, at60);
        Frame(draw);
        Frame(draw);
        EXPECT_NEAR(percent, 60, 1) << (touch ? "finger" : "mouse") << ": the press alone keeps the level";
        // A quick drag to the top: every move and the release before the next frame.
        for (const float y : {at60 - 80, at60 - 160, 90.0f}) {
            if (touch) Finger(SDL_FINGERMOTION, 31, x, y);
            else Mouse(app_, SDL_MOUSEMOTION, x, y);
        }
        if (touch) Finger(SDL_FINGERUP, 31, x, 90);
        else Mouse(app_, SDL_MOUSEBUTTONUP, x, 90);
        Frame(draw);
        Frame(draw);
        Frame(draw);
        EXPECT_EQ(percent, 100) << (touch ? "finger" : "mouse") << ": the value at the release";
        EXPECT_GE(changes, 1);
        EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << "the slider let go";
    }
}

// The on-screen keyboard under a name field, tapped through the program's
// own event handler (SDL mouse and finger events) on a UI whose frames come
// slower than the taps: each tap's press and release arrive between two
// frames, or the press is held over one frame (an 80 ms press at 6 to 10
// frames a second). As the main loop does, the next tap waits in the queue
// while one is still being shown (QuickPressInFlight). Every key types, and
// Enter enters "Pipe 14".
TEST_F(TouchGestures, TheOnScreenKeyboardTypesTapsThatFallBetweenTwoFrames) {
    AppState& app = App();  // the keyboard's field attaches to the program's one state
    app.ClientWidth = kWidth;
    app.ClientHeight = kHeight;
    app.UiScale = 1.0f;
    app.settings.OnScreenKeyboard = true;
    gui::UiPlatformInit(app);  // the key map: the keyboard's Enter reaches the field as the Enter key
    struct Case {
        const char* name;
        bool touch;
        int framesHeld;
    } cases[] = {{"instant mouse taps", false, 0},
                 {"instant finger taps", true, 0},
                 {"mouse held over a frame", false, 1},
                 {"finger held over a frame", true, 1}};
    const ImGuiStyle& style = ImGui::GetStyle();
    const ui::KeyboardPlaces places =
        ui::PlaceKeyboard(false, kWidth, kHeight, 1.0f, style.WindowPadding.x, style.WindowPadding.y, 1.0f);
    auto centre = [&](const char* label, float* x, float* y) {
        for (const ui::KeyPlace& p : places.keys) {
            if (std::strcmp(ui::KeyTable()[p.key].normal, label) != 0) continue;
            *x = (p.rect.x0 + p.rect.x1) / 2;
            *y = (p.rect.y0 + p.rect.y1) / 2;
            return;
        }
        ADD_FAILURE() << "no key " << label;
    };
    SDL_FingerID finger = 40;
    for (const Case& c : cases) {
        char name[64] = {};
        bool entered = false, focus = true;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(float(kWidth), float(kHeight)));
            ImGui::Begin("Main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            entered = ImGui::InputText("##SessionName", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue) ||
                      entered;
            ui::AttachKeyboard(false);
            ui::DrawKeyboard(app, float(kWidth), float(kHeight));
            ImGui::End();
        };
        auto frame = [&] {
            gui::UiPlatformNewFrame(app);
            ImGui::NewFrame();
            draw();
            ImGui::Render();
            input::TouchLatch(app.input);
        };
        // The keyboard slides up over about half a second of frame time.
        for (int i = 0; i < 1000000 && !(app.input.keyboard.open && app.input.keyboard.slideIn > 0.999f); ++i) frame();
        ASSERT_TRUE(app.input.keyboard.open) << c.name << ": the field's keyboard";
        ASSERT_GT(app.input.keyboard.slideIn, 0.999f) << c.name;
        for (const char* key : {"p", "i", "p", "e", " ", "1", "4", "Enter"}) {
            float x = 0, y = 0;
            centre(key, &x, &y);
            const SDL_FingerID id = ++finger;
            if (c.touch) Finger(app, SDL_FINGERDOWN, id, x, y);
            else Mouse(app, SDL_MOUSEBUTTONDOWN, x, y);
            for (int i = 0; i < c.framesHeld; ++i) frame();
            if (c.touch) Finger(app, SDL_FINGERUP, id, x, y);
            else Mouse(app, SDL_MOUSEBUTTONUP, x, y);
            while (input::QuickPressInFlight(app.input)) frame();
        }
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_STREQ(name, "Pipe 14") << c.name;
        EXPECT_TRUE(entered) << c.name << ": Enter entered the name";
        EXPECT_FALSE(app.input.keyboard.open) << c.name;
        EXPECT_EQ(ImGui::GetActiveID(), 0u) << c.name << ": editing ended";
    }
    app.settings.OnScreenKeyboard = false;
    gui::UiPlatformShutdown();
}

}  // namespace
