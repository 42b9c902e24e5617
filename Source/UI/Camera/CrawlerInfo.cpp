/*
 * Draws the "CrawlerInfo" modal: one row per scan-link axis with its position readout, label
 * choice, "Zero" and "Edit", then the length unit choice and "Close". Once per frame, the crawler
 * state is copied under scanLinkLock, and the rows are drawn from that copy. Changes go out
 * through SetAxisPosition, SetUnits and the axis editor. The axis editor is drawn from inside this
 * popup so that it stacks on it.
 */
#include "UI/Camera/CrawlerInfo.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "App/AppState.h"
#include "App/CameraBinding.h"
#include "Base/Settings.h"
#include "UI/Camera/AxisEditor.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Popup.h"
#include "Video/Camera/ScanLink.h"
#include "Video/Camera/Service.h"

namespace ui {

void DrawCrawlerInfo(AppState& app) {
    PopupRecord& record = Popups().crawlerInfo;
    const float s = app.UiScale;
    record.width = 760 * s;
    record.height = 0;
    // Placed 180 s left of the crawler region's centre, below the title bar;
    // that region ends 220 s from the window's right edge, so a popup this
    // wide would hang out of the window (its "Close" out of reach): kept
    // inside on the right, as the light view is.
    record.x = std::max(0.0f, std::min(record.x, ImGui::GetIO().DisplaySize.x - record.width - 2 * s));
    if (!BeginPopupRecord(record, PopupKind::Modal, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                        ImGuiWindowFlags_NoMove))
        return;
    // Closes on the first frame with no connected unit; EndPopupRecord still runs to match the
    // begin.
    if (picam::CountConnectedServices() == 0) {
        ClosePopup(record);
        EndPopupRecord(record);
        return;
    }
    int32_t units;
    ScanLinkValue positions[kScanLinkAxes];
    {
        std::lock_guard<std::mutex> hold(scanLinkLock);
        units = scanLinkState.units;
        for (int a = 0; a < kScanLinkAxes; ++a) positions[a] = scanLinkState.axisPosition[a];
    }
    const AxisLabels labels = RebuildAxisLabels(app.settings);
    ImGui::TextUnformatted("Axis Properties");
    ImGui::Separator();
    for (int axis = 0; axis < kScanLinkAxes; ++axis) {
        // PushID(axis) keeps the rows' identical labels ("##TemplateAxisNames", "Zero", "Edit")
        // apart.
        ImGui::PushID(axis);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(ScanLinkPositionText(positions[axis], units).c_str());
        ImGui::SameLine(220 * s);
        // Axis 0 uses the X labels and AxisSelectX; every other axis uses the Y ones.
        const std::vector<std::string>& list = axis == 0 ? labels.x : labels.y;
        int32_t& select = axis == 0 ? app.settings.AxisSelectX : app.settings.AxisSelectY;
        ImGui::SetNextItemWidth(260 * s);
        // A negative or out-of-range selection shows an empty preview instead of indexing the
        // list.
        const char* preview = select >= 0 && select < static_cast<int>(list.size()) ? list[static_cast<size_t>(select)].c_str() : "";
        if (ImGui::BeginCombo("##TemplateAxisNames", preview)) {
            for (int k = 0; k < static_cast<int>(list.size()); ++k)
                if (ImGui::Selectable(list[static_cast<size_t>(k)].c_str(), k == select)) {
                    // Picking an item saves the settings at once, even when the current item is
                    // picked again.
                    select = k;
                    SaveSettings(app.settings, app.dataFolder);
                }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (ImGui::Button("Zero")) SetAxisPosition(axis, 0);
        ImGui::SameLine();
        if (ImGui::Button("Edit")) OpenAxisEditor(app, axis);
        ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Units:");
    ImGui::SameLine();
    // The radio state comes from this frame's copy, so a new unit shows from a later copy on. Each
    // SetUnits is followed by RequestRefresh.
    if (ImGui::RadioButton("mm", units == kScanLinkUnitsMm)) {
        SetUnits(kScanLinkUnitsMm);
        RequestRefresh();
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("inches", units == kScanLinkUnitsInch)) {
        SetUnits(kScanLinkUnitsInch);
        RequestRefresh();
    }
    // Places the 120 s wide "Close" button against the right edge of the content region.
    ImGui::SameLine(ImGui::GetContentRegionMax().x - 120 * s);
    if (ImGui::Button("Close", ImVec2(120 * s, 0))) ClosePopup(record);
    DrawAxisEditor(app);  // stacked on this popup
    EndPopupRecord(record);
}

}  // namespace ui
