/*
 * Draws the video control bar from the shared player state: a scrubber across the top row and, in
 * the bottom band, previous, play/pause or replay, next and the time text. The controls act only
 * by writing player fields (paused, seekRequest) or by calling StepMedia. Stream position and
 * duration arrive in microseconds and are turned into seconds. Progress is their ratio, or 0
 * without a duration.
 */
#include "UI/Player/VideoControls.h"

#include <imgui.h>

#include "App/AppState.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "App/AppSessions.h"
#include "UI/Player/MediaMath.h"
#include "UI/Player/MediaSelection.h"
#include "UI/Widgets/Widgets.h"
#include "Video/AV/MediaPlayer.h"

namespace ui {

namespace {

uint8_t g_pausedBeforeDrag = 0;  // the paused value saved when a scrubber drag starts

const ImU32 kTrack = IM_COL32(136, 136, 136, 255);
const ImU32 kPlayed = IM_COL32(224, 0, 0, 255);

// The track spans the row with 48 pixels kept free at each side. While held, it pauses the player
// and writes a seek request from the mouse x every frame, and on release it restores the saved
// paused value. When it is not held, it writes -1.
void Scrubber(AV::MediaPlayer& player, ImVec2 rowPos, float rowWidth, float rowHeight, double progress) {
    const float left = rowPos.x + 48, width = rowWidth - 96;
    // A row of 96 pixels or less leaves no track: -1 is written and nothing is drawn.
    if (width <= 0) {
        player.seekRequest = -1;
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(left, rowPos.y));
    ImGui::InvisibleButton("##scrubber", ImVec2(width, rowHeight));
    // Saved only on the activation frame, so the drag's own forced pause does not overwrite the
    // value restored on release.
    if (ImGui::IsItemActivated()) {
        g_pausedBeforeDrag = player.paused.load();
        player.paused = 1;
    }
    if (ImGui::IsItemActive()) {
        player.seekRequest = ScrubberSeekRequest(ImGui::GetIO().MousePos.x, left, width);
    } else {
        player.seekRequest = -1;
    }
    if (ImGui::IsItemDeactivated()) player.paused = g_pausedBeforeDrag;

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float cy = rowPos.y + rowHeight / 2;
    list->AddRectFilled(ImVec2(left, cy - 4), ImVec2(left + width, cy + 4), kTrack, 4);
    // PlayedWidth turns progress into the width of the red part. The knob at its end shows only
    // while the track is hovered or dragged.
    const float played = PlayedWidth(width, progress);
    list->AddRectFilled(ImVec2(left, cy - 4), ImVec2(left + played, cy + 4), kPlayed, 4);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) list->AddCircleFilled(ImVec2(left + played, cy), 8, kPlayed);
}

}  // namespace

void VideoControls(AppState& app) {
    AV::MediaPlayer& player = Player();
    GL::BuiltInImages& icons = GL::BuiltIns();
    const float s = app.UiScale;
    // Microseconds to seconds, e.g. 2500000 becomes 2.5.
    const double current = double(player.stream.Position()) / 1000000.0;
    const double total = double(player.stream.Duration()) / 1000000.0;
    // Without a positive duration, progress stays 0 instead of dividing by zero.
    const double progress = total > 0 ? current / total : 0;

    const ImVec2 pos = ImGui::GetWindowPos();
    const float W = ImGui::GetWindowWidth(), H = ImGui::GetWindowHeight();
    const float rowHeight = 20 * s;
    ImGui::PushID("VideoControls");
    Scrubber(player, pos, W, rowHeight, progress);

    // The buttons sit left in the bottom band, vertically centred in it.
    const float band = float(int(88 * s));
    const float gap = 16 * s;
    float x = pos.x + 24;
    // Each call places an icon at x, centred vertically in the bottom band, then moves x past the
    // icon plus the gap. Buttons therefore line up left to right in call order.
    auto button = [&](const GL::ImageQuad& icon) {
        ImGui::SetCursorScreenPos(ImVec2(x, pos.y + H - band / 2 - icon.height / 2));
        const bool pressed = IconButton(icon, true, 0.0f);
        x += icon.width + gap;
        return pressed;
    };
    if (button(icons.previous)) StepMedia(app, -1);
    // With a known duration and current at or past total, the middle button becomes replay, which
    // seeks to 0 and unpauses. With no duration it stays play/pause.
    if (total <= 0 || current < total) {
        if (player.paused.load()) {
            if (button(icons.play)) player.paused = 0;
        } else if (button(icons.pause)) {
            player.paused = 1;
        }
    } else if (button(icons.replay)) {
        player.seekRequest = 0;
        player.paused = 0;
    }
    if (button(icons.next)) StepMedia(app, 1);

    // The text follows the last button and is drawn only when it ends by the window's horizontal
    // middle; otherwise it is skipped for that frame.
    const std::string text = PlayTimeText(current, total);
    ImFont* font = ImGui::GetFont();
    const float size = 17 * s;
    const ImVec2 textSize = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    if (x + textSize.x <= pos.x + W / 2) {
        ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, pos.y + H - band / 2 - textSize.y / 2),
                                            ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    }
    ImGui::PopID();
}

}  // namespace ui
