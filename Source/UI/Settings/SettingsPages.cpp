// Section index
//   helpers      option combos, camera's final word on immediate rows
//   Video        deferred
//   Photo        deferred
//   Annotation   table push after every change
//   Zoom         immediate, the zoom window box
//   Picture      immediate
//   Guides       immediate, the guide word's working copy
//   System       texts, restart, firmware update
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "App/AppState.h"
#include "Base/Clock.h"
#include "UI/Settings/FirmwarePopup.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Settings/SettingRows.h"
#include "UI/Settings/SettingsPages.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/FirmwareUpdate.h"

namespace ui {

namespace {

// ---- helpers --------------------------------------------------------------------------------

// A combo over the record's option list, each option labelled by `label`
// (value, position). Returns the picked option's value through `value`.
template <typename Label>
bool OptionCombo(const char* text, const picam::ParamRecord& r, Label label, int32_t* value) {
    // Options past kMaxOptions are left out, even when optionCount claims more.
    std::vector<std::string> labels;
    for (int p = 0; p < r.optionCount && p < picam::kMaxOptions; ++p) labels.push_back(label(r.options[p], p));
    // The combo selects the option holding the current value; a value not in the list shows no
    // entry.
    int current = picam::OptionPosition(r, r.value);
    if (!RowCombo(text, labels, &current)) return false;
    if (current < 0 || current >= r.optionCount) return false;  // beyond the options: nothing stored
    *value = r.options[current];
    return true;
}

std::string TableLabel(const char* const* table, int count, int32_t i) {
    // A null text, for an index the table has no entry for, falls back to the number itself, e.g.
    // 7 shows as "7".
    const char* t = picam::TableText(table, count, i);
    return t ? t : std::to_string(i);
}

// After an immediate write has been answered, the camera's value is the
// one shown: a unit that stores something else than was asked wins.
void FollowCamera(PageContext& c, std::initializer_list<int> indices) {
    // groups, pendingParam and paramDirty are all read under tableLock, the service's lock for its
    // tables.
    std::lock_guard<std::mutex> hold(c.service.tableLock);
    for (int i : indices) {
        // An index with a request in flight or an unsent change keeps the panel's value, so an
        // unanswered write is not overwritten by the camera's older value.
        if (c.service.pendingParam[c.group][i] > 0 || c.service.paramDirty[c.group][i] != 0) continue;
        const picam::ParamRecord& camera = c.service.groups[c.group].params[i];
        // A null record leaves the panel's value as it is.
        if (!picam::IsNullParam(camera)) c.table.params[i].value = camera.value;
    }
}

// An integer slider over a record's own range; returns the change.
SliderChange RecordSlider(const char* label, const picam::ParamRecord& r, int32_t* value, const char* format = "%d") {
    // The slider edits a copy; the record changes only through the caller's Store or Immediate.
    int v = r.value;
    const SliderChange change = RowSliderInt(label, &v, r.minimum, r.maximum, format);
    *value = v;
    return change;
}

// Immediate slider: sends while it moves, saves when let go.
void ImmediateSlider(PageContext& c, const char* label, int index, const char* format = "%d") {
    int32_t v;
    const SliderChange change = RecordSlider(label, c.Record(index), &v, format);
    // Every frame of movement sends the value; the settings file is written once, on release.
    if (change.moved) c.Immediate(index, v, false);
    if (change.released) c.Save();
}

}  // namespace

// ---- Video ------------------------------------------------------------------------------------

void DrawVideoPage(PageContext& c) {
    std::vector<std::string> presets;
    for (const auto& p : picam::kResolutionPresets) presets.push_back(p.label);
    // The combo selects the preset matching the width, height and frame rate the table holds.
    int current = picam::FindResolutionPreset(c.Record(picam::VideoWidth).value, c.Record(picam::VideoHeight).value,
                                              c.Record(picam::VideoFrameRate).value);
    // Rotation, flips and the zoom window go back to their defaults whenever the resolution
    // changes, whether from the combo or from the reset icon.
    const auto resetGeometry = [&] {
        c.ResetToDefaults({picam::Rotation, picam::FlipHorizontal, picam::FlipVertical, picam::ZoomX, picam::ZoomY,
                           picam::ZoomWidth, picam::ZoomHeight});
    };
    // Deferred like every row on this page: Store writes the panel's table, and nothing is sent
    // from here.
    if (RowCombo("Resolution", presets, &current) && current >= 0) {
        const picam::ResolutionPreset& p = picam::kResolutionPresets[current];
        c.Store(picam::VideoWidth, p.width);
        c.Store(picam::VideoHeight, p.height);
        c.Store(picam::VideoFrameRate, p.frameRate);
        resetGeometry();
    }
    if (RowReset(!c.AtDefaults({picam::VideoWidth, picam::VideoHeight, picam::VideoFrameRate}), "ResetResolution")) {
        c.ResetToDefaults({picam::VideoWidth, picam::VideoHeight, picam::VideoFrameRate});
        resetGeometry();
    }
    int32_t v;
    // H264 labels are looked up by option value, not position, so an unknown value shows as its
    // number.
    if (OptionCombo("H264  Profile", c.Record(picam::H264Profile),
                    [](int32_t value, int) { return TableLabel(picam::kH264ProfileNames, 3, value); }, &v))
        c.Store(picam::H264Profile, v);
    if (OptionCombo("H264  Level", c.Record(picam::H264Level),
                    [](int32_t value, int) { return TableLabel(picam::kH264LevelNames, 3, value); }, &v))
        c.Store(picam::H264Level, v);
    int lo = 0, hi = 0;
    // The slider works in whole Mbps: the stored bitrate is converted for display, and a moved
    // position is converted back with BitrateFromMbps.
    picam::BitrateSliderRange(c.Record(picam::Bitrate), &lo, &hi);
    int mbps = picam::BitrateMbps(c.Record(picam::Bitrate));
    if (RowSliderInt("Bitrate", &mbps, lo, hi, "%d Mbps").moved) c.Store(picam::Bitrate, picam::BitrateFromMbps(mbps));
    // The measured incoming bitrate of the stream, shown below the setting for comparison.
    ImGui::Text("Calculated: %.1f", static_cast<double>(c.slot.stream.ReceivedBitRate()));
}

// ---- Photo ------------------------------------------------------------------------------------

void DrawPhotoPage(PageContext& c) {
    std::vector<std::string> sizes;
    for (const auto& p : picam::kImageSizePresets) sizes.push_back(p.label);
    // The combo selects the preset matching the stored width and height.
    int current = picam::FindImageSizePreset(c.Record(picam::ImageWidth).value, c.Record(picam::ImageHeight).value);
    if (RowCombo("Image Size", sizes, &current) && current >= 0) {
        c.Store(picam::ImageWidth, picam::kImageSizePresets[current].width);
        c.Store(picam::ImageHeight, picam::kImageSizePresets[current].height);
    }
    if (RowReset(!c.AtDefaults({picam::ImageWidth, picam::ImageHeight}), "ResetImageSize"))
        c.ResetToDefaults({picam::ImageWidth, picam::ImageHeight});
    int32_t v;
    // DRC and JPEG quality slide over the record's own minimum..maximum.
    if (RecordSlider("DRC", c.Record(picam::Drc), &v).moved) c.Store(picam::Drc, v);
    if (RecordSlider("JPEG Quality", c.Record(picam::JpegQuality), &v, "%d%%").moved) c.Store(picam::JpegQuality, v);
}

// ---- Annotation ------------------------------------------------------------------------------

void DrawAnnotationPage(PageContext& c) {
    // A push resends the camera's current caption, not a stale copy.
    c.service.GetMessageValue(c.group, picam::AnnotationText, c.table.messages[picam::AnnotationText]);
    // `changed` collects what each Store returns, and `released` notes any slider let go; together
    // they decide the single push or save at the end.
    bool changed = false, released = false;
    auto check = [&](const char* label, int index) {
        bool on = c.Record(index).value == 1;
        // A check box maps to 1 and 0; any other stored value shows unchecked.
        if (RowCheckbox(label, &on)) changed |= c.Store(index, on ? 1 : 0);
    };
    check("Enable Annotation", picam::AnnotationEnable);
    check("Background", picam::AnnotationBackground);
    // Checking writes black text on a white back, and unchecking writes white text on black; both
    // colours are stored together.
    bool invert = InvertColourChecked(c.Record(picam::AnnotationTextColor).value);
    if (RowCheckbox("Invert Color", &invert)) {
        changed |= c.Store(picam::AnnotationTextColor, invert ? 0 : 0xFFFFFF);
        changed |= c.Store(picam::AnnotationBackColor, invert ? 0xFFFFFF : 0);
    }
    check("Camera Name", picam::AnnotationShowName);

    // Date and time formats are stored as the combo index itself, 0..5 and 0..4.
    std::vector<std::string> dates(picam::kDateFormatNames, picam::kDateFormatNames + 6);
    int date = c.Record(picam::AnnotationDateFormat).value;
    if (RowCombo("Date Format", dates, &date)) changed |= c.Store(picam::AnnotationDateFormat, date);
    std::vector<std::string> times(picam::kTimeFormatNames, picam::kTimeFormatNames + 5);
    int time = c.Record(picam::AnnotationTimeFormat).value;
    if (RowCombo("Time Format", times, &time)) changed |= c.Store(picam::AnnotationTimeFormat, time);
    {
        const picam::ParamRecord& r = c.Record(picam::AnnotationEncoder);
        // Encoder labels are fixed display names by position, and the stored value is the option
        // at that position.
        std::vector<std::string> names(picam::kEncoderDisplayNames, picam::kEncoderDisplayNames + 3);
        int p = picam::OptionPosition(r, r.value);
        // A position beyond the record's option count stores nothing.
        if (RowCombo("Encoder", names, &p) && p >= 0 && p < r.optionCount)
            changed |= c.Store(picam::AnnotationEncoder, r.options[p]);
    }

    // Location: two rows of three buttons, codes 1 0 2 above and 4 3 5 below.
    ImGui::PushID("Location");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Location");
    // codes[k] is the location value of the k-th button in drawing order, left to right, top row
    // first.
    const int codes[6] = {1, 0, 2, 4, 3, 5};
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Three buttons and two gaps fill the control column; 234 px with 8 px gaps gives (234 - 16) /
    // 3, about 72.7 px each.
    const float w = (RowControlWidth() - 2 * gap) / 3;
    for (int k = 0; k < 6; ++k) {
        ImGui::PushID(k);
        // Each row of three starts at the control column, and NewLine ends the first row before
        // the second begins.
        if (k % 3 == 0) {
            if (k > 0) ImGui::NewLine();
            ImGui::SameLine(RowLabelWidth());
        } else {
            ImGui::SameLine();
        }
        const bool current = c.Record(picam::AnnotationLocation).value == codes[k];
        // The button of the stored location is drawn in red.
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.80f, 0.10f, 0.14f, 1));
        if (ImGui::Button("##JustifyButton", ImVec2(w, 0))) changed |= c.Store(picam::AnnotationLocation, codes[k]);
        if (current) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::PopID();

    struct SliderRow {
        const char* label;
        int index;
    } rows[] = {{"Size", picam::AnnotationSize}, {"Offset X", picam::AnnotationOffsetX}, {"Offset Y", picam::AnnotationOffsetY}};
    for (const SliderRow& row : rows) {
        int32_t v;
        const SliderChange s = RecordSlider(row.label, c.Record(row.index), &v);
        // While a size or offset slider moves, the table is applied at once, but only when Store
        // reports a change.
        if (s.moved && c.Store(row.index, v)) {
            c.service.ApplyParams(c.group, &c.table);  // sent while it moves, saved when let go
        }
        released |= s.released;
        // The reset icon takes the row label as its ID, so each of the three rows has its own
        // icon.
        if (RowReset(!c.AtDefaults({row.index}), row.label)) {
            c.ResetToDefaults({row.index});
            changed = true;
        }
    }
    // One push covers every change of the frame; a release with no other change only saves.
    if (changed)
        c.Push();
    else if (released)
        c.Save();
}

// ---- Zoom --------------------------------------------------------------------------------------

namespace {

void SendZoom(PageContext& c, ZoomWindow w) {
    // Clamping first keeps size within 0.25..1 and the window inside the picture, e.g. x 0.9 with
    // size 0.5 becomes 0.5.
    w = ClampZoom(w);
    int xi, yi;
    // At rotation positions 1 and 3, the picture's x goes to the y index and the other way round.
    ZoomIndices(picam::RotationPosition(c.Record(picam::Rotation).value), &xi, &yi);
    c.Store(xi, picam::RawFromShown(c.Record(xi), w.x));
    c.Store(yi, picam::RawFromShown(c.Record(yi), w.y));
    // The window stays square: width and height take the same size.
    c.Store(picam::ZoomWidth, picam::RawFromShown(c.Record(picam::ZoomWidth), w.size));
    c.Store(picam::ZoomHeight, picam::RawFromShown(c.Record(picam::ZoomHeight), w.size));
    // The four values are then queued under tableLock, and PackChanges_locked runs once for all of
    // them.
    std::lock_guard<std::mutex> hold(c.service.tableLock);
    for (int i : {xi, yi, static_cast<int>(picam::ZoomWidth), static_cast<int>(picam::ZoomHeight)})
        c.service.SetParam_locked(c.group, i, c.table.params[i].value);
    c.service.PackChanges_locked();
}

}  // namespace

void DrawZoomPage(PageContext& c) {
    // The camera's answers replace the panel's values first, so the rows below show what the unit
    // stored.
    FollowCamera(c, {picam::FlipHorizontal, picam::FlipVertical, picam::Rotation, picam::ZoomX, picam::ZoomY,
                     picam::ZoomWidth, picam::ZoomHeight});
    for (auto [label, index] : {std::pair<const char*, int>{"Flip Horizontal", picam::FlipHorizontal},
                                {"Flip Vertical", picam::FlipVertical}}) {
        bool on = c.Record(index).value == 1;
        if (RowCheckbox(label, &on)) c.Immediate(index, on ? 1 : 0, true);
    }
    {
        const picam::ParamRecord& r = c.Record(picam::Rotation);
        int position = picam::RotationPosition(r.value);
        // The slider runs over rotation positions, and its format string is the position's label,
        // so the knob shows that text instead of a number.
        const char* label = picam::TableText(picam::kRotationLabels, 4, position);
        const SliderChange s = RowSliderInt("Rotation", &position, r.minimum, r.maximum, label ? label : "");
        if (s.moved) c.Immediate(picam::Rotation, picam::RotationRaw(position), false);
        if (s.released) c.Save();
    }
    ZoomWindow w = ZoomWindowOf(c.table);
    {
        float size = static_cast<float>(w.size);
        char text[32];
        // The text shows magnification, the inverse of size: size 0.5 reads "2.00x", and 0.25
        // reads "4.00x".
        snprintf(text, sizeof text, "%.2fx", size > 0 ? 1.0 / size : 1.0);
        const SliderChange s = RowSliderFloat("Zoom", &size, 1.0f, 0.25f, text);
        // ResizeZoom keeps the window's centre, and SendZoom clamps the result before storing it.
        if (s.moved) SendZoom(c, ResizeZoom(w, size));
        if (s.released) c.Save();
        if (RowReset(!c.AtDefaults({picam::ZoomX, picam::ZoomY, picam::ZoomWidth, picam::ZoomHeight}), "ResetZoom")) {
            c.ResetToDefaults({picam::ZoomX, picam::ZoomY, picam::ZoomWidth, picam::ZoomHeight});
            // A reset is pushed at once instead of waiting for Apply.
            c.Push();
        }
    }

    // The picture as a box with the zoom window inside; drag to move it.
    w = ZoomWindowOf(c.table);
    const double vw = picam::ShownValue(c.Record(picam::VideoWidth)), vh = picam::ShownValue(c.Record(picam::VideoHeight));
    // The box shape follows the video aspect; when width or height is not positive, it falls back
    // to 16:9.
    const double aspect = vw > 0 && vh > 0 ? vw / vh : 16.0 / 9.0;
    const float boxW = ImGui::GetContentRegionAvail().x * 0.8f;
    const ImVec2 box(boxW, static_cast<float>(boxW / aspect));
    // Centres the box, 80 % of the column wide, in the column.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - boxW) / 2);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##ZoomPos", box);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        if (d.x != 0 || d.y != 0) {
            // Mouse movement becomes a fraction of the box: 40 px across a 400 px box moves the
            // window by 0.1.
            w.x += d.x / box.x;
            w.y += d.y / box.y;
            SendZoom(c, w);
        }
    }
    // The settings are saved once, when the drag ends.
    if (ImGui::IsItemDeactivated()) c.Save();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(origin, ImVec2(origin.x + box.x, origin.y + box.y), IM_COL32(40, 42, 46, 255));
    dl->AddRect(origin, ImVec2(origin.x + box.x, origin.y + box.y), IM_COL32(140, 140, 140, 255));
    // The window corners come from fractions of the box; both sides use size, matching the square
    // window SendZoom stores.
    const ImVec2 a(origin.x + static_cast<float>(w.x) * box.x, origin.y + static_cast<float>(w.y) * box.y);
    const ImVec2 b(a.x + static_cast<float>(w.size) * box.x, a.y + static_cast<float>(w.size) * box.y);
    dl->AddRectFilled(a, b, IM_COL32(233, 33, 45, 90));
    dl->AddRect(a, b, IM_COL32(233, 33, 45, 255), 0, 0, 2);
}

// ---- Picture -------------------------------------------------------------------------------------

void DrawPicturePage(PageContext& c) {
    // The camera's stored values replace the panel's before any slider is drawn.
    FollowCamera(c, {picam::Brightness, picam::Contrast, picam::Saturation, picam::Sharpness, picam::AwbMode,
                     picam::RedGain, picam::BlueGain, picam::Iso, picam::ExposureMode, picam::Metering,
                     picam::ExposureCompensation});
    SectionHeader("PICTURE");
    ImmediateSlider(c, "Brightness", picam::Brightness);
    ImmediateSlider(c, "Contrast", picam::Contrast);
    ImmediateSlider(c, "Saturation", picam::Saturation);
    ImmediateSlider(c, "Sharpness", picam::Sharpness);
    int32_t v;
    // AWB and metering are labelled by option position, ISO by its record's own text, and exposure
    // mode by value.
    if (OptionCombo("AWB", c.Record(picam::AwbMode),
                    [](int32_t, int p) { return TableLabel(picam::kAwbNames, 11, p); }, &v))
        c.Immediate(picam::AwbMode, v, true);
    // The manual red and blue gains appear only while AWB is at option position 0.
    if (picam::OptionPosition(c.Record(picam::AwbMode), c.Record(picam::AwbMode).value) == 0) {
        ImmediateSlider(c, "Red Gain", picam::RedGain);
        ImmediateSlider(c, "Blue Gain", picam::BlueGain);
    }
    SectionHeader("EXPOSURE");
    const picam::ParamRecord iso = c.Record(picam::Iso);
    if (OptionCombo("ISO", iso, [&](int32_t value, int) { return picam::IsoOptionText(iso, value); }, &v))
        c.Immediate(picam::Iso, v, true);
    if (OptionCombo("Mode", c.Record(picam::ExposureMode),
                    [](int32_t value, int) { return TableLabel(picam::kExposureModeNames, 13, value); }, &v))
        c.Immediate(picam::ExposureMode, v, true);
    if (OptionCombo("Metering", c.Record(picam::Metering),
                    [](int32_t, int p) { return TableLabel(picam::kMeteringNames, 4, p); }, &v))
        c.Immediate(picam::Metering, v, true);
    ImmediateSlider(c, "Compensation", picam::ExposureCompensation);
}

// ---- Guides ----------------------------------------------------------------------------------------

void DrawGuidesPage(PageContext& c) {
    // Raised on every frame this page is drawn.
    c.app.guidesEditing = true;
    FollowCamera(c, {picam::GuideFlags, picam::GuideLineWeight, picam::GuideCrosshairSize, picam::GuideColor,
                     picam::GuidePositionX, picam::GuidePositionY});
    ImGui::TextUnformatted("Note: Guides are a viewing aid and are");
    ImGui::TextUnformatted("not recorded in video or image files");
    // The check boxes edit a working copy with bits 0x78 cleared; bit 0x80 is the crosshair bit.
    int32_t work = GuideWorkingCopy(c.Record(picam::GuideFlags).value);
    for (auto [label, bit] : {std::pair<const char*, int32_t>{"Enable Guides", picam::kGuideEnable},
                              {"Horizontal", picam::kGuideHorizontal},
                              {"Vertical", picam::kGuideVertical}}) {
        bool on = (work & bit) != 0;
        if (RowCheckbox(label, &on)) work = on ? (work | bit) : (work & ~bit);
    }
    bool crosshairs = (work & 0x80) != 0;
    // Crosshairs go through GuideWithCrosshairs rather than a plain flip of bit 0x80.
    if (RowCheckbox("Crosshairs", &crosshairs)) work = GuideWithCrosshairs(work, crosshairs);
    // One immediate write covers all four check boxes, and it is sent only when the edited word
    // differs from the stored one.
    if (work != c.Record(picam::GuideFlags).value) c.Immediate(picam::GuideFlags, work, true);

    if ((work & 0x80) != 0) {
        // The slider range comes from W: for example, W of 1920 gives a 16..960 slider.
        const int W = CrosshairImageWidth(c.Record(picam::ImageWidth));
        float slider = static_cast<float>(CrosshairSliderValue(c.Record(picam::GuideCrosshairSize), W));
        const SliderChange s = RowSliderFloat("Crosshair Size", &slider, 16.0f, W / 2.0f, "%.0f");
        if (s.moved) c.Immediate(picam::GuideCrosshairSize, CrosshairRaw(c.Record(picam::GuideCrosshairSize), slider, W), false);
        if (s.released) c.Save();
    }
    {
        int lo, hi;
        // Line weight slides in shown units, capped at 8, and is converted back to raw before
        // sending.
        LineWeightRange(c.Record(picam::GuideLineWeight), &lo, &hi);
        int weight = static_cast<int>(picam::ShownValueInt(c.Record(picam::GuideLineWeight)));
        const SliderChange s = RowSliderInt("Line Weight", &weight, lo, hi, "%d");
        if (s.moved) c.Immediate(picam::GuideLineWeight, picam::RawFromShown(c.Record(picam::GuideLineWeight), weight), false);
        if (s.released) c.Save();
    }
    const uint32_t colour = static_cast<uint32_t>(c.Record(picam::GuideColor).value);
    {
        // Opacity is the colour's top byte, 0..255; the empty format hides the number.
        int opacity = static_cast<int>(colour >> 24);
        const SliderChange s = RowSliderInt("Opacity", &opacity, 0, 255, "");
        if (s.moved) c.Immediate(picam::GuideColor, static_cast<int32_t>(GuideColourWithOpacity(colour, opacity)), false);
        if (s.released) c.Save();
    }
    {
        ImGui::PushID("Color");
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Color");
        // The swatches are full-opacity colours; picking one keeps the current opacity.
        const uint32_t swatches[3] = {0xFF000000u, 0xFFFFFFFFu, 0xFF2D21E9u};
        const float side = ImGui::GetFrameHeight();
        for (int k = 0; k < 3; ++k) {
            ImGui::SameLine(k == 0 ? RowLabelWidth() : 0);
            ImGui::PushID(k);
            const ImVec2 p = ImGui::GetCursorScreenPos();
            if (ImGui::InvisibleButton("##ColorSelect", ImVec2(side * 1.6f, side)))
                c.Immediate(picam::GuideColor, static_cast<int32_t>(GuideColourWithOpacity(swatches[k], static_cast<int>(colour >> 24))), true);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            dl->AddRectFilled(p, ImVec2(p.x + side * 1.6f, p.y + side), swatches[k]);
            // The outline marks the swatch whose colour, ignoring opacity, matches the stored one.
            if ((colour & 0xFFFFFF) == (swatches[k] & 0xFFFFFF))
                dl->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(p.x + side * 1.6f + 2, p.y + side + 2), IM_COL32(233, 33, 45, 255), 0, 0, 3);
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    ImGui::PushID("Position");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Position");
    ImGui::SameLine(RowLabelWidth());
    if (ImGui::Button("Zero")) {
        // Zero puts both guide position values back to their defaults and pushes them at once.
        c.ResetToDefaults({picam::GuidePositionX, picam::GuidePositionY});
        c.Push();
    }
    ImGui::PopID();
}

// ---- System -----------------------------------------------------------------------------------------

void DrawSystemPage(PageContext& c) {
    // update.ini is read again at most every two seconds, not every frame.
    static int64_t checkedAt_us = -10000000;
    static bool updateFound = false;
    static UpdateEntry update;
    // The cache belongs to one service, so a different service forces a new check; the first call
    // always checks, because this starts null.
    static picam::Service* checkedFor = nullptr;

    // The camera group is copied once under tableLock, so every row below reads one snapshot
    // without holding the lock.
    picam::ParamGroup* camera = new picam::ParamGroup;  // 60 KB: not on the stack
    {
        std::lock_guard<std::mutex> hold(c.service.tableLock);
        memcpy(camera, &c.service.groups[c.group], sizeof(picam::ParamGroup));
    }
    const picam::ParamGroup& g = *camera;
    auto shownText = [&](int index, const char* format) {
        char t[64];
        snprintf(t, sizeof t, format, picam::ShownValue(g.params[index]));
        return std::string(t);
    };
    char text[128];
    // The service, update, OS and identity rows appear for group 0 only.
    if (c.group == 0) {
        RowText("Camera Service", picam::VersionText(c.service.version.load()).c_str());
        ImGui::SameLine();
        if (ImGui::Button("Restart Now")) {
            {
                std::lock_guard<std::mutex> hold(c.service.tableLock);
                // The restart is queued as a Command write on group 0 and packed for sending at
                // once; the settings are saved right after.
                c.service.SetParam_locked(0, picam::Command, picam::kCommandRestartService);
                c.service.PackChanges_locked();
            }
            c.Save();
        }
        const int64_t now = MonotonicUs();
        // update.ini is read again after two seconds or when the service changes.
        if (now - checkedAt_us > 2000000 || checkedFor != &c.service) {
            checkedAt_us = now;
            checkedFor = &c.service;
            updateFound = CheckForUpdate(&c.service, &update);
        }
        if (updateFound) {
            RowText("Update Available", picam::VersionText(update.version).c_str());
            ImGui::SameLine();
            if (ImGui::Button("Update Now")) {
                c.Save();
                OpenFirmwarePopup(c.slot.cameraIndex);
            }
        }
        RowText("OS Version", picam::VersionText(static_cast<uint32_t>(g.params[picam::OsVersion].value)).c_str());
        snprintf(text, sizeof text, "%X", static_cast<unsigned>(g.params[picam::PlatformRevision].value));
        RowText("Platform Revision", text);
        snprintf(text, sizeof text, "%X", static_cast<unsigned>(g.params[picam::CameraId].value));
        RowText("Camera Id", text);
    }
    const std::string lighting =
        picam::LightingVersionText(static_cast<uint32_t>(g.params[picam::LightingFirmwareVersion].value)) + " (" +
        picam::LightingBuildText(static_cast<uint32_t>(g.params[picam::LightingFirmwareBuild].value)) + ")";
    RowText("Lighting Firmware", lighting.c_str());
    const double ledA = picam::ShownValue(g.params[picam::LedTemperatureA]);
    const double ledB = picam::ShownValue(g.params[picam::LedTemperatureB]);
    // The hotter of the two LED sensors is shown.
    snprintf(text, sizeof text, "%.1f C", ledA > ledB ? ledA : ledB);
    RowText("LED Temperature", text);
    const int32_t thermal = g.params[picam::LedThermalState].value;
    // Any non-zero thermal state adds a warning line with its text.
    if (thermal != 0) {
        ImGui::TextColored(ImVec4(1, 0.5f, 0, 1), "Critical Temperature! %s", picam::LedThermalText(thermal));
    }
    RowText("Internal Temperature", shownText(picam::InternalTemperature, "%.1f C").c_str());
    // Processor temperature, like the identity rows, is shown for group 0 only.
    if (c.group == 0) RowText("Processor Temperature", shownText(picam::ProcessorTemperature, "%.1f C").c_str());
    // The snapshot is released before the diagnostics button, which does not read it.
    delete camera;
    // The way to the LED driver diagnostics beside this panel.
    ImGui::Spacing();
    const bool shown = (c.app.PanelFlags & PanelDiagnostics) != 0;
    // The button toggles the diagnostics panel flag, and its text follows the current state.
    if (RowButton(shown ? "Hide Diagnostics" : "Show Diagnostics")) c.app.PanelFlags ^= PanelDiagnostics;
}

}  // namespace ui
