// The main window and the alert popup drawn by Dear ImGui without a display:
// band geometry, the searching screen without a camera, and alerts shown in
// turn until "Okay".
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <SDL.h>

#include "Base/Alerts.h"
#include "App/Gui/EventHandler.h"
#include "App/Gui/Input.h"
#include "App/AppState.h"
#include "Platform/Platform_Linux/Gui/ResourceFolder.h"
#include "UI/Popups/AlertPopup.h"
#include "UI/MainWindow.h"
#include "UI/Widgets/Style.h"

namespace {

// Each test gets a fresh ImGui context with the program's style and fonts, a 1280 x 800 display
// and an AppState sized to match; no renderer or window is created.
class UiFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears alerts left by an earlier test so that AlertCount starts from nothing.
        TakeAlerts();
        ImGui::CreateContext();
        SetResourceFolderForTests(ORVEX_BUILD_DIR "/Data");
        ui::BuildStyleAndFonts(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // ImGui::NewFrame refuses to run until the font atlas is built, and building it here is
        // enough.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the renderer's part
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        // NewFrame also requires a positive DeltaTime; one sixtieth of a second stands for a
        // normal frame.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        app_.ClientWidth = 1280;
        app_.ClientHeight = 800;
        app_.UiScale = 1.0f;
    }
    void TearDown() override {
        ImGui::DestroyContext();
        // Resets the resource folder so later tests do not read the build's data.
        SetResourceFolderForTests("");
        TakeAlerts();
    }
    // Frames are only built, never shown; tests read the results from ImGui's window records and
    // draw lists.
    void Frame(void (*draw)(AppState&)) {
        ImGui::NewFrame();
        draw(app_);
        ImGui::Render();
    }
    static ImGuiWindow* Window(const char* name) { return ImGui::FindWindowByName(name); }

    AppState app_;
};

// The bands add up to the height: 48 for the title, 664 for the body and 88 for the control bar
// make 800.
TEST_F(UiFrames, BandsAndBodyAt1280x800) {
    Frame(ui::DrawMainWindow);
    ImGuiWindow* title = Window("TitleBar");
    ImGuiWindow* control = Window("ControlBar");
    ImGuiWindow* body = Window("Player");
    ASSERT_TRUE(title && control && body);
    EXPECT_FLOAT_EQ(title->Size.y, 48);
    EXPECT_FLOAT_EQ(control->Pos.y, 48 + 664);
    EXPECT_FLOAT_EQ(control->Size.y, 88);
    EXPECT_FLOAT_EQ(body->Pos.y, 48);
    EXPECT_FLOAT_EQ(body->Size.y, 664);
    EXPECT_FLOAT_EQ(body->Size.x, 1280);
    // The main window is drawn over every other window.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    EXPECT_STREQ(g.Windows.back()->Name, "MainWindow");
    // No camera: the searching text is drawn in the body.
    bool found = false;
    // Any draw command with elements means the body drew something, which is the searching text
    // when there is no camera.
    for (const ImDrawCmd& cmd : body->DrawList->CmdBuffer) found |= cmd.ElemCount > 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(ui::ControlBarHeight(app_), 88);
    // The control bar height scales with UiScale: 88 at 1.0 becomes 44 at 0.5.
    app_.UiScale = 0.5f;
    EXPECT_EQ(ui::ControlBarHeight(app_), 44);
}

TEST_F(UiFrames, AlertsShowInTurnUntilOkay) {
    PostAlert("first alert");
    PostAlert("second alert");
    auto drawAlert = [](AppState& app) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("host");
        ui::DrawAlertPopup(float(app.ClientWidth), float(app.ClientHeight), app.UiScale);
        ImGui::End();
    };
    // Frame takes a plain function pointer, so the lambdas below must capture nothing; copying the
    // lambda into a static lets them reach it anyway.
    static auto draw = drawAlert;
    Frame([](AppState& a) { draw(a); });
    ImGuiWindow* popup = Window("AlertPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    EXPECT_EQ(AlertCount(), 2u) << "the shown alert stays queued until Okay";
    // Press "Okay": centred, 64 pixels above the popup's bottom (placed once it has appeared).
    for (int i = 0; i < 2; ++i) Frame([](AppState& a) { draw(a); });
    // 480 is (1280 - 320) / 2, so the popup is centred across the width.
    EXPECT_FLOAT_EQ(popup->Pos.x, 480);
    EXPECT_FLOAT_EQ(popup->Size.x, 320);
    // The extra 8 pixels put the point inside the Okay button rather than on its top edge.
    const ImVec2 okay(popup->Pos.x + popup->Size.x / 2, popup->Pos.y + popup->Size.y - 64 + 8);
    ImGuiIO& io = ImGui::GetIO();
    // Move, press and release each get their own frame because an ImGui button fires on a release
    // only after an earlier frame saw the press over it.
    io.MousePos = okay;
    Frame([](AppState& a) { draw(a); });
    io.MouseDown[0] = true;
    Frame([](AppState& a) { draw(a); });
    io.MouseDown[0] = false;
    Frame([](AppState& a) { draw(a); });
    EXPECT_EQ(AlertCount(), 1u);
    // The next alert comes up in a following frame.
    Frame([](AppState& a) { draw(a); });
    Frame([](AppState& a) { draw(a); });
    popup = Window("AlertPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
}

TEST_F(UiFrames, CaptionPressClosesMenusButNotModalPopups) {
    struct Case {
        const char* name;
        bool modal;
        int closedAfter;  // open popups left after the caption press
    } cases[] = {{"menu", false, 0}, {"modal popup", true, 1}};
    for (const Case& c : cases) {
        // These are static so that the capture-free draw lambda can read them and still convert to
        // Frame's function pointer.
        static bool modal = false;
        static bool open = false;
        modal = c.modal;
        open = true;
        auto draw = [](AppState&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("host");
            if (open) ImGui::OpenPopup("popup");
            // The popup is opened only in the first frame; later frames keep it open without
            // asking again.
            open = false;
            if (modal ? ImGui::BeginPopupModal("popup") : ImGui::BeginPopup("popup")) {
                ImGui::TextUnformatted("item");
                ImGui::EndPopup();
            }
            ImGui::End();
        };
        Frame(draw);
        // The second frame lets the popup be counted on the open stack before the caption press is
        // tested.
        Frame(draw);
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_EQ(g.OpenPopupStack.Size, 1) << c.name;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_HIT_TEST;  // a left press that moves or sizes the window
        // HandleEvent returns true while the program should keep running.
        EXPECT_TRUE(gui::HandleEvent(app_, e));
        EXPECT_EQ(g.OpenPopupStack.Size, c.closedAfter) << c.name;
        // Whatever the case left open is closed, so the next case starts with an empty popup
        // stack.
        ImGui::ClosePopupsExceptModals();
        if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        Frame(draw);
    }
}

TEST_F(UiFrames, EventsFeedTheUiAndTouchSynthesisedMouseIsIgnored) {
    ImGuiIO& io = ImGui::GetIO();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 300;
    e.button.y = 300;
    EXPECT_TRUE(gui::HandleEvent(app_, e));
    EXPECT_FALSE(io.MouseDown[0]) << "a click made from a touch is not counted twice";
    // A which of 0 marks a real mouse, so this press counts.
    e.button.which = 0;
    gui::HandleEvent(app_, e);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FLOAT_EQ(io.MousePos.x, 300);
    EXPECT_TRUE(app_.input.contacts[0].down);
    e.type = SDL_MOUSEBUTTONUP;
    gui::HandleEvent(app_, e);
    EXPECT_TRUE(io.MouseDown[0]) << "released only after a frame saw the press";
    EXPECT_TRUE(app_.input.contacts[0].down) << "the on-screen keyboard sees the click in the next frame too";
    // TouchLatch stands in for the end of a frame, freeing contact 0 for the finger below.
    input::TouchLatch(app_.input);  // that frame's end: the click's record is free again

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 9;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    gui::HandleEvent(app_, finger);
    // The finger's fractions scale to the window: 0.5 × 1280 is 640 and 0.25 × 800 is 200.
    EXPECT_FLOAT_EQ(app_.input.contacts[0].x, 640);
    EXPECT_FLOAT_EQ(app_.input.contacts[0].y, 200);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    gui::HandleEvent(app_, key);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    key.type = SDL_KEYUP;
    gui::HandleEvent(app_, key);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]) << "released only after a frame saw the press";
    // A released key stays down through the frame that sees the release and is lifted on the frame
    // after it.
    input::KeyReleaseStep(app_.input, io.KeysDown);  // the frame that sees it
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    input::KeyReleaseStep(app_.input, io.KeysDown);  // the next one
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_A]);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    gui::HandleEvent(app_, wheel);
    EXPECT_FLOAT_EQ(io.MouseWheel, 2);

    // A file or text dropped on the window is released, drop after drop.
    const int allocations = SDL_GetNumAllocations();
    for (const Uint32 type : {Uint32(SDL_DROPFILE), Uint32(SDL_DROPTEXT)}) {
        SDL_Event drop{};
        drop.type = type;
        drop.drop.file = SDL_strdup("/tmp/dropped file.mp4");
        EXPECT_TRUE(gui::HandleEvent(app_, drop));
    }
    EXPECT_EQ(SDL_GetNumAllocations(), allocations) << "dropped names are freed";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quit is the one event here for which HandleEvent returns false.
    EXPECT_FALSE(gui::HandleEvent(app_, quit)) << "the program ends";
}

}  // namespace
