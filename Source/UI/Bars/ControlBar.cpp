/*
 * Draws the control bar in one of two modes, chosen each frame by app.PlayerMode. Camera mode puts
 * Record or Stop and Snapshot at the left, the settings, lights and layout toggles right to left
 * from the bar's right edge, and a player-mode button in the centre. Player mode draws the
 * playback or navigation panel registered in MainWindowPanels, then a camera-mode button and the
 * file-list and overlay toggles in a bottom band. Button enabling comes from CountCaptureSlots,
 * which counts only slots that are streaming and not suspended. RequestSessionPopup lets an
 * installed routine take the place of the default session popup.
 */
#include "UI/Bars/ControlBar.h"

#include <imgui.h>

#include "App/AppState.h"
#include "Base/Log.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "App/AppSessions.h"
#include "UI/Camera/CameraViewLayout.h"
#include "UI/MainWindow.h"
#include "UI/Popup.h"
#include "UI/Widgets/Widgets.h"
#include "Video/AV/MediaPlayer.h"
#include "Video/Camera/Service.h"

namespace ui {

namespace {

// Set by SetSessionPopupRequest. While it is null, RequestSessionPopup falls back to the session
// popup record.
SessionPopupRequestFn g_sessionPopupRequest = nullptr;

void DrawCaptureControls(AppState& app) {
    GL::BuiltInImages& icons = GL::BuiltIns();
    const CaptureCounts counts = CountCaptureSlots(app);
    const float Ha = ImGui::GetContentRegionAvail().y;
    // A recording waiting for its camera to come back is still a recording
    // to the user: Stop is offered (and cancels the resume).
    const bool waiting = Resumes().PendingCount() > 0;
    const bool stopShown = counts.recording > 0 || waiting;

    const GL::ImageQuad& recordIcon = stopShown ? icons.stopRecording : icons.record;
    ImGui::SetCursorPos(ImVec2(24, (Ha - recordIcon.height) / 2));
    // The button is enabled while any live slot can record or a resume is pending, so Stop stays
    // clickable even when no slot records at the moment.
    if (IconButton(recordIcon, counts.canRecord > 0 || waiting, 0.0f)) {
        if (stopShown) {
            StopRecordings(Recording());
        } else if (!StartRecordings(Recording())) {
            if (!PopupShowing(Popups().session)) RequestSessionPopup(app, 0, 0);
        }
    }
    ImGui::SameLine(24 + recordIcon.width, 0.0f);
    ImGui::SetCursorPosY((Ha - icons.snapshot.height) / 2);
    if (IconButton(icons.snapshot, counts.canSnapshot > 0, 0.0f)) {
        // A false PressSnapshot also requests the session manager, and here nothing checks whether
        // it already shows.
        if (!PressSnapshot(app)) RequestSessionPopup(app, 0, 0);
    }
}

// The settings, lights and layout toggles, right to left from the bar's
// right edge.
void DrawPanelToggles(AppState& app, ImVec2 origin, float Wa, float Ha) {
    GL::BuiltInImages& icons = GL::BuiltIns();
    const float s = app.UiScale;
    const bool connected = picam::CountConnectedServices() > 0;
    const bool settingsShown = (app.PanelFlags & PanelSettings) != 0;
    // d is the step between toggles: 16 s rounded down to whole pixels plus the settings icon's
    // width. With s = 1.5 and a 48-pixel icon, d = 24 + 48 = 72, which places the toggles at Wa −
    // 72, Wa − 144 and Wa − 216.
    const float d = float(int(16 * s)) + icons.settings[0].width;

    const GL::ImageQuad& settingsIcon = icons.settings[settingsShown ? 1 : 0];
    ImGui::SetCursorPos(ImVec2(Wa - d, (Ha - settingsIcon.height) / 2));
    // The settings toggle needs a connected camera service and at least one active slot.
    if (IconButton(settingsIcon, connected && !app.activeSlots.empty(), 0.0f)) ToggleSettingsPanel(app);

    PopupRecord& lights = Popups().lightView;
    const GL::ImageQuad& lightsIcon = icons.lights[PopupShowing(lights) ? 1 : 0];
    ImGui::SetCursorPos(ImVec2(Wa - 2 * d, (Ha - lightsIcon.height) / 2));
    // The popup is requested only on a press while it is not already showing, so a second press
    // leaves it where it is.
    if (IconButton(lightsIcon, connected, 0.0f) && !PopupShowing(lights)) {
        RequestPopup(lights, origin.x + Wa - 2 * d, origin.y);
    }

    // The layout toggle exists only with two or more active slots, and it is disabled while the
    // settings panel is open.
    if (app.activeSlots.size() >= 2) {
        PopupRecord& layout = Popups().cameraViewLayout;
        const GL::ImageQuad& layoutIcon = icons.layout[PopupShowing(layout) ? 1 : 0];
        ImGui::SetCursorPos(ImVec2(Wa - 3 * d, (Ha - layoutIcon.height) / 2));
        if (IconButton(layoutIcon, connected && !settingsShown, 0.0f) && !PopupShowing(layout)) {
            // The popup stands above the toggle, its right edge at the toggle's.
            RequestPopup(layout, origin.x + Wa - 3 * d + layoutIcon.width, origin.y);
        }
    }
}

void DrawCameraModeBar(AppState& app) {
    GL::BuiltInImages& icons = GL::BuiltIns();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float Wa = ImGui::GetContentRegionAvail().x, Ha = ImGui::GetContentRegionAvail().y;
    DrawCaptureControls(app);
    DrawPanelToggles(app, origin, Wa, Ha);
    const float W = ImGui::GetWindowWidth(), H = ImGui::GetWindowHeight();
    ImGui::SetCursorPos(ImVec2((W - icons.mediaView.width) / 2, (H - icons.mediaView.height) / 2));
    // Entering player mode also clears the player's status, which is done while holding
    // player.lock.
    if (IconButton(icons.mediaView, true, 0.0f)) {
        app.PlayerMode = true;
        AV::MediaPlayer& player = Player();
        std::lock_guard<std::mutex> hold(player.lock);
        player.status.clear();
    }
}

void DrawPlayerModeBar(AppState& app) {
    GL::BuiltInImages& icons = GL::BuiltIns();
    const MainWindowPanels& panels = Panels();
    const float s = app.UiScale;
    const float W = ImGui::GetWindowWidth(), H = ImGui::GetWindowHeight();
    const ImVec2 start = ImGui::GetCursorPos();
    // An open stream gets the playback controls. Without one, the navigation panel is drawn only
    // when the registered predicate reports viewable media. Either callback may be null and is
    // then skipped.
    if (Player().stream.IsOpen()) {
        if (panels.playbackControls) panels.playbackControls(app);
    } else if (panels.hasViewableMedia && panels.hasViewableMedia(app)) {
        if (panels.mediaNavigation) panels.mediaNavigation(app);
    }
    ImGui::SetCursorPos(start);
    // The bottom 88 s band: camera-mode button in the centre, toggles at the right.
    const float band = float(int(88 * s));
    // The buttons are centred in the bottom band. With s = 1.25 the band is 110 pixels, so middle
    // = H − 55.
    const float middle = H - band / 2;
    ImGui::SetCursorPos(ImVec2((W - icons.liveView.width) / 2, middle - icons.liveView.height / 2));
    if (IconButton(icons.liveView, true, 0.0f)) {
        app.PlayerMode = false;
        // Leaving player mode only pauses the player; the stream stays open.
        Player().paused = 1;
    }
    const float gap = 16 * s;
    const GL::ImageQuad& listIcon = icons.fileList[(app.PanelFlags & PanelFileList) ? 1 : 0];
    // The file-list toggle sits gap pixels from the right edge, and the overlay toggle sits a
    // further gap to its left.
    const float listX = W - gap - listIcon.width;
    ImGui::SetCursorPos(ImVec2(listX, middle - listIcon.height / 2));
    if (IconButton(listIcon, true, 0.0f)) app.PanelFlags ^= PanelFileList;
    const GL::ImageQuad& overlayIcon = icons.guides[app.playerOverlay ? 1 : 0];
    ImGui::SetCursorPos(ImVec2(listX - gap - overlayIcon.width, middle - overlayIcon.height / 2));
    if (IconButton(overlayIcon, true, 0.0f)) app.playerOverlay = !app.playerOverlay;
}

}  // namespace

void SetSessionPopupRequest(SessionPopupRequestFn request) { g_sessionPopupRequest = request; }

// An installed routine receives only app; the x and y given here are then ignored.
void RequestSessionPopup(AppState& app, float x, float y) {
    if (g_sessionPopupRequest != nullptr) {
        g_sessionPopupRequest(app);
        return;
    }
    RequestPopup(Popups().session, x, y);
}

CaptureCounts CountCaptureSlots(const AppState& app) {
    CaptureCounts counts;
    for (AV::CameraSlot* slot : app.activeSlots) {
        const uint32_t flags = slot->Flags();
        // A suspended or non-streaming slot is skipped entirely, even if its recording flag is
        // set. AnySlotRecording, by contrast, checks the flag on every active slot.
        const bool live = (flags & AV::kSlotStreaming) != 0 && (flags & AV::kSlotSuspended) == 0;
        if (!live) continue;
        const bool capturing = (flags & AV::kSlotCapturing) != 0;
        if (flags & AV::kSlotRecording) ++counts.recording;
        // A slot that is capturing a still cannot start a recording or a snapshot, but it is still
        // counted as recording when its recording flag is set.
        if (slot->recordEnabled && !capturing) ++counts.canRecord;
        if (slot->snapshotEnabled && !capturing) ++counts.canSnapshot;
    }
    return counts;
}

bool AnySlotRecording(const AppState& app) {
    for (AV::CameraSlot* slot : app.activeSlots) {
        if (slot->Flags() & AV::kSlotRecording) return true;
    }
    return false;
}

void ToggleSettingsPanel(AppState& app) {
    if ((app.PanelFlags & PanelSettings) == 0) {
        // Opening the panel resets settingsPage to −1. In single-camera layout, settingsSlot
        // becomes the index of the slot shown at view position 0; if that slot is not in the
        // active list, settingsSlot keeps its old value.
        app.settingsPage = -1;
        if (app.settings.LayoutStyle == LayoutKind::SingleCamera) {
            AV::CameraSlot* shown = SlotAtViewPosition(app, 0);
            for (size_t k = 0; k < app.activeSlots.size(); ++k) {
                if (app.activeSlots[k] == shown) app.settingsSlot = int32_t(k);
            }
        }
    }
    app.PanelFlags ^= PanelSettings;
    // UpdateSuspension runs after the flip, so it sees the panel's new state.
    UpdateSuspension(app);
}

void DrawControlBar(AppState& app) {
    if (app.PlayerMode) {
        DrawPlayerModeBar(app);
    } else {
        DrawCameraModeBar(app);
    }
}

}  // namespace ui
