// Section index
//   state            baseline, name buffer, confirmations
//   PageContext      the three delivery modes
//   table copies     reloading the slot table from the camera
//   panel frame      group check, tabs, title, regions
//   main list        name, switches, sub-panel buttons, reset
//   apply and undo   the pending-change row of the sub-panels
//   latency window
#include "UI/Settings/SettingsPanel.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "App/AppState.h"
#include "App/CameraBinding.h"
#include "Base/Settings.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "App/AppSessions.h"
#include "Session/RecordControls.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Settings/SettingRows.h"
#include "UI/Settings/SettingsPages.h"
#include "UI/Widgets/Widgets.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"

namespace ui {

// ---- state --------------------------------------------------------------------------------

namespace {

// Sixteen characters plus the terminating zero; DrawMainList relies on this size to cap the copied
// camera name.
constexpr size_t kNameBufferBytes = 17;  // up to 16 characters

// Panel-wide state shared by every slot tab and sub-panel, so switching tabs or pages must refresh
// the baseline explicitly, as DrawTabs, OpenPage and DrawSettingsPanel do.
struct PanelState {
    picam::ParamGroup baseline;  // the state pending edits are judged against
    char name[kNameBufferBytes] = {};
    bool nameEditing = false;
    // Starts at -10 so that lastDrawnFrame + 1 can never equal a real ImGui frame count, which
    // forces a reload from the camera on the very first draw.
    int lastDrawnFrame = -10;    // ImGui frame count of the last drawn frame
    // Set by a button and consumed by Confirmation on the next call, which opens the modal once.
    bool openResetConfirm = false;
    bool openApplyConfirm = false;
};

PanelState& State() {
    // Built on the heap on first call, with the baseline initialised by InitParamGroup, and kept
    // for the rest of the run.
    static PanelState* state = [] {
        auto* s = new PanelState;
        picam::InitParamGroup(&s->baseline);
        return s;
    }();
    return *state;
}

}  // namespace

// ---- PageContext ----------------------------------------------------------------------------

bool PageContext::Store(int index, int32_t value) {
    // A rejected value leaves the record untouched, and callers such as Immediate then neither
    // send nor save it.
    if (!picam::AcceptsValue(table.params[index], value)) return false;
    table.params[index].value = value;
    return true;
}

void PageContext::Immediate(int index, int32_t value, bool save) {
    // Nothing reaches the camera or the settings file if the record refused the value.
    if (!Store(index, value)) return;
    {
        // SetParam and PackChanges share one hold of tableLock, so the change is packed together
        // with the value it sets.
        std::lock_guard<std::mutex> hold(service.tableLock);
        service.SetParam_locked(group, index, value);
        service.PackChanges_locked();
    }
    if (save) Save();
}

void PageContext::Push() {
    // Sends the whole slot table for this group and then writes the settings file.
    service.ApplyParams(group, &table);
    Save();
}

void PageContext::Save() { SaveSettings(app.settings, app.dataFolder); }

bool PageContext::AtDefaults(std::initializer_list<int> indices) {
    for (int i : indices) {
        const picam::ParamRecord& r = table.params[i];
        // A null record counts as not at default, so an empty list gives true but any undescribed
        // index gives false.
        if (picam::IsNullParam(r) || r.value != r.defaultValue) return false;
    }
    return true;
}

void PageContext::ResetToDefaults(std::initializer_list<int> indices) {
    // Only the local slot table changes here; nothing is sent to the camera.
    for (int i : indices) table.params[i].value = table.params[i].defaultValue;
}

// ---- table copies ----------------------------------------------------------------------------

namespace {

void ReloadFromCamera(picam::Service& service, int group, picam::ParamGroup* table) {
    std::lock_guard<std::mutex> hold(service.tableLock);
    // Overwrites the whole slot table, including any unapplied edits, with the service's group
    // copied under the lock.
    memcpy(table, &service.groups[group], sizeof(picam::ParamGroup));
}

// A slot counts as recording if its flag is set or its stream reports recording.
bool SlotRecording(AV::CameraSlot& slot) { return (slot.Flags() & AV::kSlotRecording) != 0 || slot.stream.IsRecording(); }

bool AnySlotRecording(const AppState& app) {
    for (AV::CameraSlot* s : app.activeSlots)
        if (SlotRecording(*s)) return true;
    return false;
}

// ---- main list ------------------------------------------------------------------------------

void OpenPage(AppState& app, int page, const picam::ParamGroup& table) {
    app.settingsPage = page;
    // The baseline is the slot table as it stood when the page opened, so the Apply/Undo row
    // compares edits against that state.
    memcpy(&State().baseline, &table, sizeof(picam::ParamGroup));
    ImGui::SetScrollY(0);
}

void DrawMainList(AppState& app, PageContext& c) {
    PanelState& st = State();
    // While the user is typing, the buffer is not refreshed from the camera, so keystrokes are not
    // overwritten each frame.
    if (!st.nameEditing) {
        char name[picam::kMessageSize];  // GetMessageValue fills a whole message slot
        c.service.GetMessageValue(c.group, picam::CameraName, name);
        // Caps the copy at 16 characters so the terminator fits; a 20-character camera name keeps
        // its first 16.
        const size_t n = strnlen(name, kNameBufferBytes - 1);
        memcpy(st.name, name, n);
        st.name[n] = 0;
    }
    // The edited name is sent as a message and packed under one lock hold; it is not written to
    // the settings file here.
    if (RowTextInput("Camera Name", st.name, kNameBufferBytes, InputChars::Name, &st.nameEditing)) {
        std::lock_guard<std::mutex> hold(c.service.tableLock);
        c.service.SetMessageValue_locked(c.group, picam::CameraName, st.name);
        c.service.PackChanges_locked();
    }
    // These two switches live on the slot and in the settings file only; they are not sent to the
    // camera.
    bool record = c.slot.recordEnabled, capture = c.slot.snapshotEnabled;
    if (RowCheckbox("Enable Recording", &record)) {
        c.slot.recordEnabled = record;
        c.Save();
    }
    if (RowCheckbox("Enable Snapshots", &capture)) {
        c.slot.snapshotEnabled = capture;
        c.Save();
    }
    ImGui::Spacing();
    // One button per sub-panel from kPageVideo through kPageSystem; pressing one snapshots the
    // baseline before the page draws.
    for (int page = kPageVideo; page <= kPageSystem; ++page)
        if (RowButton(kSettingsPageNames[page])) OpenPage(app, page, c.table);
    ImGui::Spacing();
    if (RowButton("Reset All Camera Settings")) st.openResetConfirm = true;
}

void ResetAll(PageContext& c) {
    // Every exchanged parameter except LightLevel returns to its default, and each message becomes
    // an empty string through its first byte.
    for (int i = 0; i < picam::kExchangedParams; ++i)
        if (i != picam::LightLevel) c.table.params[i].value = c.table.params[i].defaultValue;
    for (int m = 0; m < picam::kExchangedMessages; ++m) c.table.messages[m][0] = 0;
    // The reset reaches the camera as a whole-table push followed by a save.
    c.Push();
}

// A modal confirmation: `title`, `text`, "Cancel" and `yes`. True on `yes`.
bool Confirmation(const char* title, const std::string& text, const char* yes, bool* openRequest) {
    // OpenPopup must run only once per request, so the request flag is cleared right after.
    if (*openRequest) {
        ImGui::OpenPopup(title);
        *openRequest = false;
    }
    bool answer = false;
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width scales with the font: 620 px at a 26 px font, 310 px at 13 px; a height of 0 lets
    // the content decide.
    ImGui::SetNextWindowSize(ImVec2(620 * ImGui::GetFontSize() / 26.0f, 0));
    if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        // The two buttons split the row evenly after removing the gap between them.
        const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
        if (ImGui::Button("Cancel", ImVec2(w, 0))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        if (ImGui::Button(yes, ImVec2(w, 0))) {
            answer = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return answer;
}

// ---- apply and undo ----------------------------------------------------------------------------

void ApplyNow(PageContext& c) {
    c.service.ApplyParams(c.group, &c.table);
    // After sending, the baseline becomes the applied table, so no pending change shows until the
    // next edit.
    memcpy(&State().baseline, &c.table, sizeof(picam::ParamGroup));
    c.Save();
}

void DrawApplyUndo(PageContext& c) {
    PanelState& st = State();
    picam::ParamGroup* camera = new picam::ParamGroup;  // 60 KB: not on the stack
    int32_t pending[picam::kParamCount];
    {
        std::lock_guard<std::mutex> hold(c.service.tableLock);
        // The camera's group and its pending values are copied in one lock hold so they are
        // consistent with each other; the comparison then runs without the lock.
        memcpy(camera, &c.service.groups[c.group], sizeof(picam::ParamGroup));
        memcpy(pending, c.service.pendingParam[c.group], sizeof pending);
    }
    // The result's apply and undo fields decide which of the two rows are drawn this frame.
    const PendingChanges changes = PendingChangesOf(c.table, st.baseline, *camera, pending);
    delete camera;
    ImGui::Spacing();
    if (changes.apply) {
        const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.80f, 0.10f, 0.14f, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.91f, 0.13f, 0.18f, 1));
        const bool apply = ImGui::Button("Apply Changes", ImVec2(w, 0));
        ImGui::PopStyleColor(2);
        ImGui::SameLine();
        if (ImGui::Button("Cancel##SettingsChange", ImVec2(w, 0))) {
            // Cancel only restores the slot table from the baseline; nothing is sent.
            memcpy(&c.table, &st.baseline, sizeof(picam::ParamGroup));
        }
        if (apply) {
            // While this slot records, applying waits for the modal drawn at the end of
            // DrawSettingsPanel; otherwise it happens now.
            if (SlotRecording(c.slot))
                st.openApplyConfirm = true;
            else
                ApplyNow(c);
        }
    }
    if (changes.undo && ImGui::Button("Undo Changes", ImVec2(ImGui::GetContentRegionAvail().x, 0))) {
        // Copies back only the values of this index range from the baseline, then pushes the whole
        // table and saves.
        for (int i = 77; i <= 191; ++i) c.table.params[i].value = st.baseline.params[i].value;
        c.Push();
    }
}

void DrawPage(AppState& app, PageContext& c) {
    switch (app.settingsPage) {
        case kPageVideo: DrawVideoPage(c); break;
        case kPagePhoto: DrawPhotoPage(c); break;
        case kPageAnnotation: DrawAnnotationPage(c); break;
        case kPageZoom: DrawZoomPage(c); break;
        case kPagePicture: DrawPicturePage(c); break;
        case kPageGuides: DrawGuidesPage(c); break;
        case kPageSystem: DrawSystemPage(c); break;
        // An unknown page draws nothing and gets no Apply/Undo row.
        default: return;
    }
    // The System page has no Apply/Undo row.
    if (app.settingsPage != kPageSystem) DrawApplyUndo(c);
}

// ---- panel frame ------------------------------------------------------------------------------

// Step 2: the channels the ready units report active must match the slots.
bool GroupCountsMatch(const AppState& app) {
    // Sums both active counts of every ready unit; for example, two units with one active channel
    // each give 2, and with three slots the panel is disabled.
    int sum = 0;
    const int units = picam::CountReadyServices();
    for (int i = 0; i < units; ++i) {
        picam::ServiceRef service = picam::AcquireService(i);
        // Units whose reference comes back null contribute nothing to the sum.
        if (service.IsNull()) continue;
        const CameraHistory& h = FindOrAddCamera(Sessions().data, *service);
        sum += h.active[0] + h.active[1];
    }
    return sum == static_cast<int>(app.activeSlots.size());
}

void DrawTabs(AppState& app, int selected) {
    for (int k = 0; k < static_cast<int>(app.activeSlots.size()); ++k) {
        AV::CameraSlot* s = app.activeSlots[static_cast<size_t>(k)];
        char name[picam::kMessageSize];
        {
            // The reference is scoped to this block, ending before the tab button is drawn.
            picam::ServiceRef service = picam::AcquireService(s->cameraIndex);
            service->GetMessageValue(s->channel, picam::CameraName, name);
        }
        // With "###", the ImGui ID depends only on the index, so renaming a camera keeps the same
        // tab ID.
        const std::string label = TabLabel(name, s->channel) + "###SettingsTab" + std::to_string(k);
        if (k > 0) ImGui::SameLine();
        const bool current = k == selected;
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const bool pressed = ImGui::Button(label.c_str());
        if (current) ImGui::PopStyleColor();
        // Switching tabs reloads the new slot's table from the camera and resets the baseline; the
        // open page stays the same.
        if (pressed && !current) {
            app.settingsSlot = k;
            picam::ServiceRef service = picam::AcquireService(s->cameraIndex);
            picam::ParamGroup& table = SlotParamBlock(app, s);
            ReloadFromCamera(*service, s->channel, &table);
            memcpy(&State().baseline, &table, sizeof(picam::ParamGroup));
        }
    }
}

}  // namespace

void DrawSettingsPanel(AppState& app) {
    PanelState& st = State();
    // Returning here guarantees count is at least 1 for the clamp below.
    if (app.activeSlots.empty()) return;
    if (!GroupCountsMatch(app)) {
        ImGui::TextUnformatted("Internal camera error detected.");
        ImGui::TextUnformatted("Camera settings have been disabled.");
        return;
    }
    const int count = static_cast<int>(app.activeSlots.size());
    // Keeps the selection in range: with 2 slots, a stored 5 becomes 1 and -3 becomes 0.
    if (app.settingsSlot > count - 1) app.settingsSlot = count - 1;
    if (app.settingsSlot < 0) app.settingsSlot = 0;
    AV::CameraSlot& slot = *app.activeSlots[static_cast<size_t>(app.settingsSlot)];
    picam::ServiceRef service = picam::AcquireService(slot.cameraIndex);
    picam::ParamGroup& table = SlotParamBlock(app, &slot);
    const int group = slot.channel;

    // Shown again after being hidden: start from what the camera holds.
    const int frame = ImGui::GetFrameCount();
    // A gap in frame counts means the panel was hidden, for example last drawn at 100 and now at
    // 105, so the table and baseline are refreshed; consecutive frames skip this.
    if (st.lastDrawnFrame != frame - 1) {
        ReloadFromCamera(*service, group, &table);
        memcpy(&st.baseline, &table, sizeof(picam::ParamGroup));
    }
    st.lastDrawnFrame = frame;

    // Layout offsets are scaled against a 26 px font.
    const float s = ImGui::GetFontSize() / 26.0f;
    ImGui::SetCursorPos(ImVec2(16 * s, 12 * s));
    ImGui::BeginGroup();
    DrawTabs(app, app.settingsSlot);

    // Title, with the back icon on sub-panels.
    ImGui::Spacing();
    if (app.settingsPage >= kPageVideo && app.settingsPage <= kPageSystem) {
        ImGui::PushID("##SettingsBack");
        const bool back = IconButton(GL::BuiltIns().back, true, 0);
        ImGui::PopID();
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(kSettingsPageNames[app.settingsPage]);
        if (back) {
            app.settingsPage = kPageMainList;
            // Going back discards unapplied edits by reloading the slot table; the baseline is set
            // again by OpenPage.
            ReloadFromCamera(*service, group, &table);
        }
    } else {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Camera Settings");
    }
    ImGui::EndGroup();
    ImGui::Separator();

    PageContext c{app, slot, *service, table, group};
    const ImVec2 region(ImGui::GetContentRegionAvail().x - 32 * s, ImGui::GetContentRegionAvail().y - 8 * s);
    ImGui::SetCursorPosX(16 * s);
    ImGui::BeginChild("ConfigPanel", region, false, ImGuiWindowFlags_NoBackground);
    if (app.settingsPage >= kPageVideo && app.settingsPage <= kPageSystem) {
        ImGui::BeginChild("SubPanel", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
        DrawPage(app, c);
        ImGui::EndChild();
    } else {
        // Any page value outside the sub-panel range is forced back to the main list.
        app.settingsPage = kPageMainList;
        ImGui::BeginChild("SelectPanel", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
        DrawMainList(app, c);
        ImGui::EndChild();
    }
    ImGui::EndChild();

    std::string resetText = "Are you sure you want to reset all settings for this camera?";
    // The warning appears when any slot records, not just the one shown.
    if (AnySlotRecording(app)) resetText += "\n\nNOTE: This may cause the current recording to stop.";
    if (Confirmation("Reset Camera", resetText, "Reset", &st.openResetConfirm)) ResetAll(c);
    if (Confirmation("Apply Changes", "Applying these changes will stop recording this camera", "Apply Anyway",
                     &st.openApplyConfirm)) {
        // Recording of this slot is stopped and its flag updated before ApplyNow sends the table.
        StopSlotRecording(&slot);
        slot.SetFlags(0, AV::kSlotRecording);
        ApplyNow(c);
    }
}

// ---- latency window ------------------------------------------------------------------------------

void DrawLatencyWindow(AppState&, AV::CameraSlot* slot) {
    if (slot == nullptr || !slot->latencyProbeOn) return;
    char title[64];
    // The visible title is "Latency"; the channel after "##" keeps the window ID distinct per
    // slot.
    snprintf(title, sizeof title, "%s##%d", "Latency", slot->channel);
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(280, 280), ImGuiCond_Always);
    if (ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted("Align color in second window");
        const int code = slot->latencyProbe.expected;
        // Bit 2 selects red, bit 1 green and bit 0 blue; code 5 gives red plus blue, code 0 black.
        const ImU32 colour = IM_COL32(code & 4 ? 255 : 0, code & 2 ? 255 : 0, code & 1 ? 255 : 0, 255);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 128, p.y + 128), colour);
        ImGui::Dummy(ImVec2(128, 128));
        ImGui::Text("Latency %1.3f", slot->latencyProbe.latency_ms);
    }
    // End is called whether or not Begin returned true, as ImGui requires.
    ImGui::End();
}

}  // namespace ui
