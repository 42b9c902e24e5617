/*
 * Draws the "LightView" popup: one 0..100 vertical slider per active channel of each ready camera
 * unit, laid out side by side. Each slider reads the channel's light level under the unit's
 * tableLock and converts it with LightPercent. A moved slider converts back with
 * LightRawFromPercent, writes the value to the unit and packs the change. The same raw value then
 * goes into the parameter block of every active slot bound to that unit and channel. The channel
 * list is rebuilt every frame from the session history's active flags.
 */
#include "UI/Camera/LightView.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "App/AppState.h"
#include "App/CameraBinding.h"
#include "App/AppSessions.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Popup.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"

namespace ui {

namespace {

// A camera unit index and a parameter group index within that unit.
struct Channel {
    int unit;
    int group;
};

std::vector<Channel> ActiveChannels() {
    std::vector<Channel> out;
    const int units = picam::CountReadyServices();
    for (int u = 0; u < units; ++u) {
        picam::ServiceRef service = picam::AcquireService(u);
        // Units that cannot be acquired are skipped, so the list holds only channels of acquired
        // units.
        if (service.IsNull()) continue;
        const CameraHistory& h = FindOrAddCamera(Sessions().data, *service);
        for (int g = 0; g < picam::kGroupCount; ++g)
            if (h.active[g]) out.push_back({u, g});
    }
    return out;
}

}  // namespace

void DrawLightView(AppState& app) {
    PopupRecord& record = Popups().lightView;
    if (!PopupShowing(record)) return;
    const std::vector<Channel> channels = ActiveChannels();
    const float s = app.UiScale;
    // The slider width is not multiplied by UiScale, while its height and the gaps are.
    const float sliderW = 48, sliderH = 520 * s;
    const float gap = 24 * s;
    // With no channels the popup is still sized for one slider. For example, two channels at s = 1
    // give a width of 2 x 48 + 3 x 24 = 168 and a height of 600.
    const int n = channels.empty() ? 1 : static_cast<int>(channels.size());
    const ImVec2 size(n * sliderW + (n + 1) * gap, sliderH + 80 * s);
    // Opens upward from the toggle, kept inside the window on the right.
    record.x = std::min(record.x, ImGui::GetIO().DisplaySize.x - size.x - 2 * s);
    record.width = size.x;
    record.height = size.y;
    if (BeginPopupRecord(record, PopupKind::Plain,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar,
                         ImVec2(0, 1))) {
        // After ClosePopup the sliders are still drawn for this frame, and EndPopupRecord follows
        // them.
        if (picam::CountConnectedServices() == 0) ClosePopup(record);
        for (size_t k = 0; k < channels.size(); ++k) {
            const Channel ch = channels[k];
            picam::ServiceRef service = picam::AcquireService(ch.unit);
            picam::ParamRecord level;
            {
                // The parameter record is copied under the lock and released before any drawing.
                std::lock_guard<std::mutex> hold(service->tableLock);
                level = service->groups[ch.group].params[picam::LightLevel];
            }
            // Slider k starts at gap + k x (48 + gap); with gap 24, the second slider starts at
            // 96.
            ImGui::SetCursorPos(ImVec2(gap + static_cast<float>(k) * (sliderW + gap), 16 * s));
            ImGui::BeginGroup();
            // PushID(k) keeps the identical "##LightSlider" labels apart.
            ImGui::PushID(static_cast<int>(k));
            int percent = LightPercent(level);
            ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 24);
            const bool moved = ImGui::VSliderInt("##LightSlider", ImVec2(sliderW, sliderH), &percent, 0, 100, "");
            ImGui::PopStyleVar();
            if (moved) {
                const int32_t raw = LightRawFromPercent(level, percent);
                {
                    // SetParam_locked and PackChanges_locked both run while tableLock is held.
                    std::lock_guard<std::mutex> hold(service->tableLock);
                    service->SetParam_locked(ch.group, picam::LightLevel, raw);
                    service->PackChanges_locked();
                }
                // The settings panel and the saved configuration see the new level too.
                for (AV::CameraSlot* slot : app.activeSlots) {
                    // A slot matches on both unit and channel. Its block takes the value only
                    // where AcceptsValue allows it, so that block can differ from what the unit
                    // was sent.
                    if (slot->cameraIndex != ch.unit || slot->channel != ch.group) continue;
                    picam::ParamRecord& r = SlotParamBlock(app, slot).params[picam::LightLevel];
                    if (picam::AcceptsValue(r, raw)) r.value = raw;
                }
            }
            // The label shows the slider's value after this frame's move; "100%" fits the 16 bytes
            // with room to spare.
            char label[16];
            snprintf(label, sizeof label, "%d%%", percent);
            ImGui::TextUnformatted(label);
            ImGui::PopID();
            ImGui::EndGroup();
        }
        EndPopupRecord(record);
    }
}

}  // namespace ui
