/*
 * Shows the player's current picture fitted into the remaining content area, with the guides for
 * the shown moment over it, and toggles pause from Space or a click on the picture. The picture
 * itself is drawn later by GL::DrawVideoCallback from the file-level record. That record holds the
 * picture until the next frame replaces it or ReleaseVideoViewRecord drops it.
 */
#include "UI/Player/VideoView.h"

#include <imgui.h>

#include "App/AppState.h"
#include "Platform/GraphicsGL/VideoFrameGL.h"
#include "App/AppSessions.h"
#include "UI/Camera/LayoutMath.h"
#include "UI/Player/PlaybackGuides.h"
#include "UI/Popup.h"
#include "Video/AV/MediaPlayer.h"

namespace ui {

namespace {
// The UI renderer reads it after the frame is built.
GL::VideoDrawData g_record;
// Margin in pixels around the click area, so clicks near the picture's edges do not toggle pause.
constexpr float kPauseBorder = 32;
}  // namespace

void ReleaseVideoViewRecord() { g_record.picture.reset(); }

void VideoView(AppState& app) {
    AV::MediaPlayer& player = Player();
    SessionStore& store = Sessions();
    // Session time of the shown picture: the entry's start time in microseconds, as seconds, plus
    // the player's play time. E.g. 10000000 and 2.5 give 12.5.
    const double shownS = double(store.viewed.entry.time) / 1000000.0 + double(player.playTime.load());

    g_record.picture = player.currentPicture;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ViewRect area{origin.x, origin.y, avail.x, avail.y};
    ViewRect r = area;
    // With no picture, or one of zero height, no draw callback is added. r then stays the whole
    // area, so the click area still covers the body.
    if (g_record.picture && g_record.picture->Height() > 0) {
        r = FitPicture(area, float(g_record.picture->Width()) / float(g_record.picture->Height()));
        g_record.x = r.x;
        g_record.y = r.y;
        g_record.width = r.w;
        g_record.height = r.h;
        ImGui::GetWindowDrawList()->AddCallback(GL::DrawVideoCallback, &g_record);
        DrawPlaybackGuides(store.playerHistory.get(), store.viewed.entry.cameraSlot, shownS, app.playerOverlay, r.x, r.y,
                           r.x + r.w, r.y + r.h);
    }
    // Space belongs to the session popup's name field while that popup is open.
    if (!PopupShowing(Popups().session) && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false) &&
        !ImGui::GetIO().WantTextInput) {
        player.paused = player.paused.load() ? 0 : 1;
    }
    // The click area is the fitted rectangle shrunk by the border on every side. A rectangle of 64
    // pixels or less in either direction gets no click area.
    const float w = r.w - 2 * kPauseBorder, h = r.h - 2 * kPauseBorder;
    if (w > 0 && h > 0) {
        ImGui::SetCursorScreenPos(ImVec2(r.x + kPauseBorder, r.y + kPauseBorder));
        if (ImGui::InvisibleButton("##PausePlay", ImVec2(w, h))) player.paused = player.paused.load() ? 0 : 1;
    }
}

}  // namespace ui
