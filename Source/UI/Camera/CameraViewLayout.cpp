/*
 * Draws the layout popup's five icon buttons and turns each press into a layout change, a swap of
 * the two views, or a confirmation question. A press goes through LayoutButtonAction, which
 * decides from the current layout and from whether the slots at view positions 0 and 1 are
 * recording. The popup then applies that result, refreshes the slots' suspension and closes. A
 * question is parked in the single ViewSwitchQuestion that ViewSwitchConfirmation returns, and the
 * main window reads its answer later. A swap also writes each slot's view position into the
 * settings' camera entries and saves the settings.
 */
#include "UI/Camera/CameraViewLayout.h"

#include <imgui.h>

#include <utility>

#include "App/AppState.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "UI/Popups/ConfirmDialog.h"
#include "UI/MainWindow.h"
#include "UI/Widgets/Widgets.h"
#include "Video/AV/CameraSlot.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/Service.h"

namespace ui {

namespace {

// Null counts as not recording; SlotAtViewPosition returns null when no slot is active.
bool IsRecording(AV::CameraSlot* slot) { return slot != nullptr && (slot->Flags() & AV::kSlotRecording) != 0; }

// SplitOverlap, SplitHorizontal and SplitVertical all show two views.
bool TwoViewLayout(LayoutKind layout) { return layout != LayoutKind::SingleCamera; }

// Fills the shared question's record and hands it to the confirmation dialog. The swap question
// has a middle button; the single-view question clears it, so an earlier swap question's "Add
// View" does not carry over.
void Ask(int mode) {
    ViewSwitchQuestion& q = ViewSwitchConfirmation();
    q.mode = mode;
    q.record.title = "Switch Camera View";
    q.record.first = "Cancel";
    q.record.last = "Save and Switch";
    if (mode == ViewSwitchSwap) {
        q.record.message = "Switching views will stop the current recording";
        q.record.middle = "Add View";
    } else {
        q.record.message = "Switching to single view will stop the current recording";
        q.record.middle.clear();
    }
    AskConfirmation(q.record);
}

// Returns early when the layout is already selected, so pressing the current layout's button saves
// nothing.
void SelectLayout(AppState& app, LayoutKind layout) {
    if (app.settings.LayoutStyle == layout) return;
    app.settings.LayoutStyle = layout;
    SaveSettings(app.settings, app.dataFolder);
}

}  // namespace

// A function-local static, so the popup that asks and the main window that reads the answer share
// one record.
ViewSwitchQuestion& ViewSwitchConfirmation() {
    static ViewSwitchQuestion question;
    return question;
}

// Only Swap and Single can ask. Swap asks only from single view while the slot at position 0
// records, and Single asks only from a two-view layout while the slot at position 1 records. For
// example, Swap in SplitVertical gives swap without asking. The other three buttons always set
// their layout.
LayoutAction LayoutButtonAction(LayoutButton button, LayoutKind current, bool shownRecording, bool secondRecording) {
    LayoutAction action;
    switch (button) {
        case LayoutButton::Swap:
            if (current == LayoutKind::SingleCamera && shownRecording) {
                action.ask = true;
                action.mode = ViewSwitchSwap;
            } else {
                action.swap = true;
            }
            break;
        case LayoutButton::Single:
            if (TwoViewLayout(current) && secondRecording) {
                action.ask = true;
                action.mode = ViewSwitchSingle;
            } else {
                action.setLayout = true;
                action.layout = LayoutKind::SingleCamera;
            }
            break;
        case LayoutButton::Overlap:
            action.setLayout = true;
            action.layout = LayoutKind::SplitOverlap;
            break;
        case LayoutButton::Stacked:
            action.setLayout = true;
            action.layout = LayoutKind::SplitHorizontal;
            break;
        case LayoutButton::SideBySide:
            action.setLayout = true;
            action.layout = LayoutKind::SplitVertical;
            break;
    }
    return action;
}

// The first slot with a matching viewPosition wins. When none matches, the first active slot is
// returned, so with a single active slot, position 1 gives the same slot as position 0.
AV::CameraSlot* SlotAtViewPosition(AppState& app, int position) {
    for (AV::CameraSlot* slot : app.activeSlots) {
        if (slot->viewPosition == position) return slot;
    }
    return app.activeSlots.empty() ? nullptr : app.activeSlots.front();
}

// Mirrors the split fraction (0.3 becomes 0.7) together with the positions, so each camera keeps
// the share of the body it had.
void SwapFirstTwoViews(AppState& app) {
    if (app.activeSlots.size() >= 2) std::swap(app.activeSlots[0]->viewPosition, app.activeSlots[1]->viewPosition);
    app.settings.Split_Camera = 1.0f - app.settings.Split_Camera;
}

void RememberViewPositions(AppState& app) {
    for (AV::CameraSlot* slot : app.activeSlots) {
        // The identifier comes from group 0's CameraId parameter, read under the unit's tableLock;
        // the inner block drops both the lock and the service reference before the settings are
        // touched.
        uint32_t id = 0;
        {
            picam::ServiceRef service = picam::AcquireService(slot->cameraIndex);
            std::lock_guard<std::mutex> guard(service->tableLock);
            id = uint32_t(service->groups[0].params[picam::CameraId].value);
        }
        if (id == 0) continue;  // 0 ends the written list: such a camera cannot be remembered
        CameraEntry* entry = nullptr;
        // Entries match on identifier and channel together; if several match, the last one is
        // updated.
        for (CameraEntry& e : app.settings.CameraEntries) {
            if (e.Id == id && e.Index == slot->channel) entry = &e;
        }
        // A camera not yet listed gets a new entry; the pointer is taken from back() after
        // emplace_back, which may reallocate.
        if (entry == nullptr) {
            app.settings.CameraEntries.emplace_back();
            entry = &app.settings.CameraEntries.back();
            entry->Id = id;
            entry->Index = slot->channel;
        }
        entry->Window = slot->viewPosition;
    }
}

void DrawCameraViewLayout(AppState& app) {
    PopupRecord& record = Popups().cameraViewLayout;
    if (!BeginPopupRecord(record, PopupKind::Plain,
                          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse,
                          ImVec2(1.0f, 1.0f))) {
        return;
    }
    // With fewer than two active slots there is nothing to arrange, so the layout falls back to
    // single view and the popup closes on the frame it would show.
    if (app.activeSlots.size() < 2) {
        SelectLayout(app, LayoutKind::SingleCamera);
        UpdateSuspension(app);
        ClosePopup(record);
        EndPopupRecord(record);
        return;
    }
    // The button table follows LayoutButton order; each icon comes from the built-in image set.
    GL::BuiltInImages& icons = GL::BuiltIns();
    const struct {
        LayoutButton button;
        const GL::ImageQuad* icon;
    } buttons[] = {
        {LayoutButton::Swap, &icons.swapViews},          {LayoutButton::Single, &icons.singleView},
        {LayoutButton::Overlap, &icons.pictureInPicture}, {LayoutButton::Stacked, &icons.oneAboveOther},
        {LayoutButton::SideBySide, &icons.sideBySide},
    };
    const float pad = 8 * app.UiScale;
    for (size_t i = 0; i < sizeof(buttons) / sizeof(buttons[0]); ++i) {
        // SameLine before every button after the first keeps all five in one row.
        if (i > 0) ImGui::SameLine();
        if (!IconButton(*buttons[i].icon, true, pad)) continue;
        // The layout and the recording states are read only after a press, from this frame's
        // settings and slots.
        const LayoutKind current = app.settings.LayoutStyle;
        const bool shownRecording = IsRecording(SlotAtViewPosition(app, 0));
        const bool secondRecording = IsRecording(SlotAtViewPosition(app, 1));
        const LayoutAction action = LayoutButtonAction(buttons[i].button, current, shownRecording, secondRecording);
        if (action.ask) {
            Ask(action.mode);
        } else if (action.swap) {
            SwapFirstTwoViews(app);
            RememberViewPositions(app);
            SaveSettings(app.settings, app.dataFolder);
        } else if (action.setLayout) {
            SelectLayout(app, action.layout);
        }
        // Every press, including one that only asks, refreshes suspension and closes the popup;
        // after an ask, the confirmation dialog takes over.
        UpdateSuspension(app);
        ClosePopup(record);
    }
    EndPopupRecord(record);
}

}  // namespace ui
