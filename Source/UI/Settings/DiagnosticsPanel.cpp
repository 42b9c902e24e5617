// Section index
//   tables          status rows, series, registers
//   status list     one block per ready unit
//   diagnostics     video mode, stress test, drive sliders, plots, error bytes, registers
#include "UI/Settings/DiagnosticsPanel.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "App/AppState.h"
#include "App/AppSessions.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Settings/SettingRows.h"
#include "Video/Camera/Catalogue.h"

namespace ui {

namespace {

// ---- tables ------------------------------------------------------------------------------------

struct StatusRow {
    const char* label;
    int index;
    int group;
};
// Seven rows drawn in this order; `group` picks which of the copied parameter groups the value is
// read from, so CAM and PIC appear once per group while CPU, SYS and CAN always come from group 0.
constexpr StatusRow kStatusRows[] = {{"CPU:", picam::CpuClock, 0},   {"SYS:", picam::SysStatus, 0},
                                     {"CAN:", picam::CanStatus, 0},  {"CAM 1:", picam::CamStatus, 0},
                                     {"PIC 1:", picam::PicStatus, 0}, {"CAM 2:", picam::CamStatus, 1},
                                     {"PIC 2:", picam::PicStatus, 1}};

// One plotted parameter: `index` selects both the record in a group and the matching history
// series, and minimum and maximum are the plot's fixed vertical range and the ends of its colour
// scale.
struct Series {
    const char* label;
    int index;
    float minimum, maximum;
};
// ASL's range reaches 175 while the other temperatures stop at 85, so the same reading sits at a
// different point on each colour scale.
constexpr Series kTemperatureSeries[] = {{"LED1", picam::LedTemperatureA, 20, 85}, {"LED2", picam::LedTemperatureB, 20, 85},
                                         {"CASE", picam::CaseTemperature, 20, 85}, {"CHIP", picam::InternalTemperature, 20, 85},
                                         {"ASL", picam::AslTemperature, 20, 175},  {"CPU", picam::ProcessorTemperature, 20, 85}};
// Vin, Vout and Current each have their own range; the caller formats these with two decimals
// instead of one.
constexpr Series kPowerSeries[] = {{"Vin", picam::LedVin, -1, 100}, {"Vout", picam::LedVout, -1, 10},
                                   {"Current", picam::LedCurrent, 0, 4}};

// Each register is shown as the low byte of its value in binary digits.
constexpr std::pair<const char*, int> kRegisterRows[] = {
    {"DIAG1:", picam::Diag1}, {"DIAG2:", picam::Diag2}, {"DIAG3:", picam::Diag3}, {"BSUV:", picam::BsuvRegister}};

// Orange, used for a nonzero error byte and for the temperature heading when the LED thermal state
// is not 0.
const ImVec4 kWarning(1, 0.5f, 0, 1);

ImVec4 ToImVec4(const Rgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Seconds shown beside the stress test button; each press adds 60, and DrawDiagnosticsPanel lowers
// it each frame it runs and clamps it at 0.
float g_stressCountdown_s = 0;  // UI thread

// A copy of both groups of a unit (60 KB each: on the heap).
std::unique_ptr<picam::ParamGroup[]> CopyGroups(picam::Service& service) {
    // Allocated as an array of kGroupCount groups, so groups[0] and groups[1] index it like
    // service.groups.
    std::unique_ptr<picam::ParamGroup[]> groups(new picam::ParamGroup[picam::kGroupCount]);
    for (int g = 0; g < picam::kGroupCount; ++g) {
        // The lock is taken once per group, so each copy is consistent in itself, but the two
        // groups may be taken at different moments.
        std::lock_guard<std::mutex> hold(service.tableLock);
        memcpy(&groups[g], &service.groups[g], sizeof(picam::ParamGroup));
    }
    return groups;
}

// ---- status list ----------------------------------------------------------------------------------

void DrawStatusRows(const picam::ParamGroup* groups) {
    // The group count from group 0 decides whether a CAM row beyond that count is shown as absent.
    const int64_t groupCount = picam::ShownValueInt(groups[0].params[picam::GroupCount]);
    for (const StatusRow& row : kStatusRows) {
        const bool cam = row.index == picam::CamStatus;
        // Example: with a shown group count of 1, the "CAM 2:" row has group 1 >= 1, so
        // StatusRowValue returns 4 without reading the record, and that code's name and colour are
        // drawn.
        const int64_t value = StatusRowValue(groups[row.group].params[row.index], cam, row.group, groupCount);
        ImGui::TextUnformatted(row.label);
        // The column offset scales 120 pixels at a 26-pixel font to the current font; at a
        // 13-pixel font it is 60.
        ImGui::SameLine(120 * ImGui::GetFontSize() / 26.0f);
        // The CPU row divides the value by one million; 1200000000 prints as "1200 MHz".
        if (row.index == picam::CpuClock)
            ImGui::Text("%d MHz", static_cast<int>(value / 1000000));
        else
            ImGui::TextColored(ToImVec4(StatusColour(value)), "%s", StatusName(value).c_str());
    }
}

// ---- diagnostics ------------------------------------------------------------------------------------

void SendNow(picam::Service& service, int group, int index, int32_t value) {
    // The set and the pack happen under one hold of tableLock, as the _locked calls require, so
    // the packed changes already contain this value.
    std::lock_guard<std::mutex> hold(service.tableLock);
    service.SetParam_locked(group, index, value);
    service.PackChanges_locked();
}

void DrawVideoMode(picam::Service& service, const picam::ParamGroup& g, int group) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Video Mode");
    // Index of the preset matching the current width, height and frame rate; when it is negative
    // no button is highlighted and the label line below is empty.
    const int current = picam::FindResolutionPreset(g.params[picam::VideoWidth].value, g.params[picam::VideoHeight].value,
                                                    g.params[picam::VideoFrameRate].value);
    // Buttons A to E stand for kResolutionPresets[0] to [4].
    for (int k = 0; k < 5; ++k) {
        ImGui::SameLine();
        const char name[2] = {static_cast<char>('A' + k), 0};
        // The colour is pushed and popped only for the current preset, so the push and pop always
        // pair.
        if (k == current) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.80f, 0.10f, 0.14f, 1));
        const bool pressed = ImGui::Button(name);
        if (k == current) ImGui::PopStyleColor();
        if (pressed) {
            const picam::ResolutionPreset& p = picam::kResolutionPresets[k];
            // All three values are set under one lock and packed once, so they go out together
            // rather than as three separate changes.
            std::lock_guard<std::mutex> hold(service.tableLock);
            service.SetParam_locked(group, picam::VideoWidth, p.width);
            service.SetParam_locked(group, picam::VideoHeight, p.height);
            service.SetParam_locked(group, picam::VideoFrameRate, p.frameRate);
            service.PackChanges_locked();
        }
    }
    ImGui::TextUnformatted(current >= 0 ? picam::kResolutionPresets[current].label : "");
}

void DrawDriveSlider(picam::Service& service, const picam::ParamGroup& g, int group, const char* label, int index,
                     bool currentRow) {
    const picam::ParamRecord& r = g.params[index];
    // A null record gets no slider and no reset button.
    if (picam::IsNullParam(r)) return;
    const DriveSlider d = DriveSliderOf(r, currentRow);
    bool moved = false;
    double shown = picam::ShownValue(r);
    // The slider is fractional with two decimals only when the scale denominator is above 1;
    // otherwise it edits whole numbers.
    if (d.floating) {
        float v = static_cast<float>(shown);
        moved = RowSliderFloat(label, &v, static_cast<float>(d.minimum), static_cast<float>(d.maximum), "%.2f").moved;
        shown = v;
    } else {
        int v = static_cast<int>(shown);
        moved = RowSliderInt(label, &v, static_cast<int>(d.minimum), static_cast<int>(d.maximum), "%d").moved;
        shown = v;
    }
    // A moved slider is turned back into a raw value and sent only when the record accepts it; a
    // refused value leaves the parameter unchanged.
    if (moved) {
        const int32_t raw = DriveRawFromShown(r, shown);
        if (picam::AcceptsValue(r, raw)) SendNow(service, group, index, raw);
    }
    // Reset appears only while the value differs from the default; "Reset##" plus the label gives
    // the two sliders' buttons distinct IDs under one visible text.
    if (r.value != r.defaultValue) {
        ImGui::SameLine();
        const std::string reset = std::string("Reset##") + label;
        if (ImGui::Button(reset.c_str())) SendNow(service, group, index, r.defaultValue);
    }
}

void DrawSeries(const Series& s, const picam::ParamGroup& g, const CameraHistory& h, int group, const char* format) {
    const picam::ParamRecord& r = g.params[s.index];
    const SampleSeries& series = h.series[group][s.index];
    ImGui::PushID(s.label);
    char value[32];
    // "No Data" shows only when both the record is null and the history is empty; otherwise the
    // record's current value is formatted.
    if (picam::IsNullParam(r) && series.empty())
        snprintf(value, sizeof value, "No Data");
    else
        snprintf(value, sizeof value, format, picam::ShownValue(r));
    std::vector<float> points;
    // A null record gets no plot points even when its history holds samples.
    if (!picam::IsNullParam(r)) points = ResamplePlot(series, r);
    // The colour follows the newest resampled point, or the current value when there are no
    // points.
    const double newest = points.empty() ? picam::ShownValue(r) : points.back();
    const Rgba colour = PlotColour(newest, s.minimum, s.maximum);
    ImGui::PushStyleColor(ImGuiCol_PlotLines, ToImVec4(colour));
    // The ### part fixes the widget's ID while the visible text changes with the value each frame.
    const std::string name = std::string(value) + "###TempPlotLabel";
    ImGui::TextUnformatted(s.label);
    ImGui::SameLine(90 * ImGui::GetFontSize() / 26.0f);
    ImGui::PlotLines(name.c_str(), points.empty() ? nullptr : points.data(), static_cast<int>(points.size()), 0, nullptr,
                     s.minimum, s.maximum, ImVec2(ImGui::GetContentRegionAvail().x * 0.55f, 26 * ImGui::GetFontSize() / 26.0f));
    ImGui::PopStyleColor();
    ImGui::PopID();
}

void DrawErrorByte(const char* label, uint8_t* byte, const char* clearId, const char* const names[8]) {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s %s", label, BinaryDigits(*byte).c_str());
    ImGui::SameLine();
    // Clear writes 0 through the pointer into the camera history, not into the service's
    // parameters.
    if (ImGui::Button(clearId)) *byte = 0;
    ImGui::SameLine();
    const std::string text = ErrorBitsText(*byte, names);
    if (*byte == 0)
        ImGui::TextUnformatted(text.c_str());
    else
        ImGui::TextColored(kWarning, "%s", text.c_str());
}

void DrawDiagnosticsBlock(picam::Service& service, const picam::ParamGroup& g, CameraHistory& h, int group) {
    // The two blocks have identical labels, so the group ID keeps their widgets apart.
    ImGui::PushID(group);
    ImGui::Text("%s", picam::DefaultCameraName(group));
    DrawVideoMode(service, g, group);
    // Only group 0's block has the stress test: it sends 3 to group 0's Command parameter and adds
    // 60 seconds, so two presses show 120.
    if (group == 0) {
        if (ImGui::Button("Run Stress Test")) {
            SendNow(service, 0, picam::Command, 3);
            g_stressCountdown_s += 60;
        }
        if (g_stressCountdown_s > 0) {
            ImGui::SameLine();
            ImGui::Text("%.1f", static_cast<double>(g_stressCountdown_s));
        }
    } else {
        // Group 1 leaves the stress test line empty.
        ImGui::NewLine();
    }
    DrawDriveSlider(service, g, group, "Duty Cycle", picam::LightLevel, false);
    // Current is marked as the current row, so DriveSliderOf may cap its maximum below the
    // record's.
    DrawDriveSlider(service, g, group, "Current", picam::LedDriveCurrent, true);
    ImGui::Text("Foldback %d - %d", static_cast<int>(picam::ShownValueInt(g.params[picam::FoldbackLow])),
                static_cast<int>(picam::ShownValueInt(g.params[picam::FoldbackHigh])));

    const int32_t thermal = g.params[picam::LedThermalState].value;
    if (thermal == 0)
        ImGui::TextUnformatted("Temperatures (C)");
    else
        ImGui::TextColored(kWarning, "Temperatures (C) - LED %s", LedHeadingWord(thermal));
    for (const Series& s : kTemperatureSeries) DrawSeries(s, g, h, group, "%.1f");
    ImGui::TextUnformatted("Power");
    for (const Series& s : kPowerSeries) DrawSeries(s, g, h, group, "%.2f");

    DrawErrorByte("ASL Error:", &h.flagsA[group], "Clear##clear_aslerror", kAslErrorNames);
    DrawErrorByte("NVM Error:", &h.flagsB[group], "Clear##clear_nvmerror", kNvmErrorNames);
    for (const auto& [label, index] : kRegisterRows)
        ImGui::Text("%s %s", label, BinaryDigits(static_cast<uint8_t>(g.params[index].value & 0xFF)).c_str());
    ImGui::PopID();
}

}  // namespace

void DrawDiagnosticsPanel(AppState& app) {
    const float s = ImGui::GetFontSize() / 26.0f;
    ImGui::SetCursorPos(ImVec2(16 * s, 12 * s));
    ImGui::BeginGroup();
    // Only unit 0's connection decides whether anything is drawn; when it is not connected the
    // panel shows the message even if other units are ready.
    const int ready = picam::CountReadyServices();
    bool unit0Connected = false;
    if (ready > 0) {
        picam::ServiceRef first = picam::AcquireService(0);
        unit0Connected = !first.IsNull() && first->connected.load();
    }
    if (ready == 0 || !unit0Connected) {
        ImGui::TextUnformatted("No camera connected");
        ImGui::EndGroup();
        return;
    }
    // Everything in a scrolling region with tight rows: two channel blocks
    // are taller than the body.
    ImGui::EndGroup();
    ImGui::SetCursorPos(ImVec2(16 * s, 12 * s));
    ImGui::BeginChild("DiagScroll", ImVec2(ImGui::GetContentRegionAvail().x - 16 * s, ImGui::GetContentRegionAvail().y - 8 * s),
                      false, ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10 * s, 6 * s));
    // The countdown runs down by each frame's duration while it is shown.
    g_stressCountdown_s -= ImGui::GetIO().DeltaTime;
    if (g_stressCountdown_s < 0) g_stressCountdown_s = 0;
    // Each ready unit gets its own table; a unit whose reference comes back null is skipped.
    for (int u = 0; u < ready; ++u) {
        picam::ServiceRef service = picam::AcquireService(u);
        if (service.IsNull()) continue;
        ImGui::PushID(u);
        // The copy lets drawing read parameters without holding tableLock; presses still act on
        // the live service through its own locking.
        const auto groups = CopyGroups(*service);
        // The history is keyed by this service and added to the session data on first sight.
        CameraHistory& h = FindOrAddCamera(Sessions().data, *service);
        // Status list beside the blocks of group 0 and (when active) group 1.
        if (ImGui::BeginTable("DiagLayout", 3, ImGuiTableFlags_BordersInnerV)) {
            ImGui::TableSetupColumn("status", ImGuiTableColumnFlags_WidthFixed, 260 * s);
            ImGui::TableNextColumn();
            DrawStatusRows(groups.get());
            ImGui::TableNextColumn();
            DrawDiagnosticsBlock(*service, groups[0], h, 0);
            ImGui::TableNextColumn();
            // Group 1's block is drawn only when the history marks it active; otherwise the third
            // column stays empty.
            if (h.active[1]) DrawDiagnosticsBlock(*service, groups[1], h, 1);
            ImGui::EndTable();
        }
        ImGui::PopID();
    }
    (void)app;
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

}  // namespace ui
