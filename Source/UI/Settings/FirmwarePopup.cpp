/*
 * Runs a firmware update for one camera unit as a modal that moves through Confirm, Sending and
 * Waiting. OpenFirmwarePopup only records the unit and a request; the next DrawFirmwarePopup
 * checks for an update, reads the camera id and opens the modal. "Update" starts a worker running
 * UpdateService, which hands its result back through a shared Transfer record; each Sending frame
 * checks the finished flag and joins the worker only once it is set. A queued result moves to
 * Waiting, which looks among the ready units for the same camera id and turns its firmware version
 * into a verdict; any other result posts an alert and closes.
 */
#include "UI/Settings/FirmwarePopup.h"

#include <imgui.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Base/Alerts.h"
#include "App/AppState.h"
#include "Base/Clock.h"
#include "Base/Log.h"
#include "Base/Thread.h"
#include "UI/Settings/PanelValues.h"
#include "Video/Camera/Catalogue.h"
#include "Video/Camera/FirmwareUpdate.h"
#include "Video/Camera/Service.h"

namespace ui {

namespace {

constexpr const char* kTitle = "ORVEX Camera Update";

enum class Stage { Closed, Confirm, Sending, Waiting };

// Hand-over between the UI thread and the transfer worker: the worker writes
// `result` and then sets `finished`; the UI thread reads `result` only after
// it has seen `finished`.
struct Transfer {
    std::atomic<bool> finished{false};
    // The result starts as kUpdateInternalError until the worker stores the real one.
    std::atomic<int> result{kUpdateInternalError};
};

struct PopupState {
    // Index among the ready units; Waiting rewrites it when the camera reappears, possibly at
    // another index.
    int unit = 0;
    Stage stage = Stage::Closed;
    // Set by OpenFirmwarePopup and consumed by the next DrawFirmwarePopup.
    bool openRequest = false;
    UpdateEntry target;
    // Read from group 0 when the popup opens; Waiting matches this id rather than the unit index
    // to find the camera again.
    int32_t cameraId = 0;
    int64_t transferEnd_us = 0;
    // Shared with the worker's lambda, so the record lives until both sides release it.
    std::shared_ptr<Transfer> transfer;
    std::thread worker;  // UI thread: started on "Update", joined once finished
};

PopupState& State() {
    static PopupState state;
    return state;
}

void TransferMain(const std::shared_ptr<Transfer>& transfer, picam::Service* service) {
    transfer->result = UpdateService(service);
    transfer->finished = true;
}

// CloseCurrentPopup acts on the popup being drawn, so this is only called between BeginPopupModal
// and EndPopup.
void Close(PopupState& st) {
    st.stage = Stage::Closed;
    ImGui::CloseCurrentPopup();
}

float ButtonWidth() { return 160 * ImGui::GetFontSize() / 26.0f; }

void DrawConfirm(PopupState& st) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(kFirmwareConfirmText);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("Update", ImVec2(ButtonWidth(), 0))) {
        // A fresh record for each transfer, so a finished flag from an earlier run is never seen.
        st.transfer = std::make_shared<Transfer>();
        // The worker holds the unit through its own reference for the whole exchange.
        st.worker = base::StartThread("orvex-firmware", [transfer = st.transfer,
                                                         service = std::make_shared<picam::ServiceRef>(
                                                             picam::AcquireService(st.unit))] {
            TransferMain(transfer, service->Get());
        });
        // From here FirmwareTransferRunning reports true and OpenFirmwarePopup ignores new
        // requests.
        st.stage = Stage::Sending;
        return;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(ButtonWidth(), 0))) Close(st);
}

void DrawSending(PopupState& st) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted("Sending the update to the camera ...");
    ImGui::PopTextWrapPos();
    // A moving bar: the exchange reports no progress of its own.
    const float t = static_cast<float>(ImGui::GetTime());
    // The fractional part of t/2 repeats every two seconds; at t = 5.0 the bar is at 2.5 - 2 =
    // 0.5.
    ImGui::ProgressBar(t / 2 - static_cast<float>(static_cast<int>(t / 2)), ImVec2(-1, 0), "");
    if (!st.transfer->finished.load()) return;
    if (st.worker.joinable()) st.worker.join();  // it has finished: returns at once
    const int result = st.transfer->result.load();
    st.transfer.reset();
    // A queued update starts the wait clock that DrawWaiting measures from.
    if (result == kUpdateQueued) {
        st.stage = Stage::Waiting;
        st.transferEnd_us = MonotonicUs();
        LogWrite(LOG_INFO, LOG_SRC_UI, __LINE__, "FirmwarePopup | files transferred, waiting for the camera");
        return;
    }
    const std::string alert = FirmwareResultAlert(result);
    LogWrite(LOG_WARN, LOG_SRC_UI, __LINE__, "FirmwarePopup | %s", alert.c_str());
    PostAlert(alert);
    Close(st);
}

void DrawWaiting(PopupState& st) {
    // Milliseconds since the transfer ended, capped at 1000000.
    int64_t t = (MonotonicUs() - st.transferEnd_us) / 1000;
    if (t > 1000000) t = 1000000;
    bool found = false;
    uint32_t version = 0;
    // The search for the camera begins only after one second, which matches the first condition in
    // FirmwareWaitState.
    if (t > 1000) {
        const int ready = picam::CountReadyServices();
        for (int i = 0; i < ready && !found; ++i) {
            picam::ServiceRef s = picam::AcquireService(i);
            if (s.IsNull() || !s->connected.load()) continue;
            int32_t id;
            {
                std::lock_guard<std::mutex> hold(s->tableLock);
                id = s->groups[0].params[picam::CameraId].value;
            }
            // The unit is updated to the matching index so that "Restart Now" addresses the camera
            // where it reappeared.
            if (id == st.cameraId) {
                found = true;
                st.unit = i;
                version = s->version.load();
            }
        }
    }
    // Example: at 5000 ms with no match it stays Waiting; at 25000 ms with no match it is
    // NoResponse; a match whose version is below the target is Problem.
    const FirmwareWait state = FirmwareWaitState(t, found, version, st.target.version, st.target.restartAfter);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(FirmwareWaitText(state));
    ImGui::PopTextWrapPos();
    // While waiting there are no buttons, so the modal cannot be closed.
    if (state == FirmwareWait::Waiting) return;
    ImGui::Spacing();
    if (ImGui::Button("Done", ImVec2(ButtonWidth(), 0))) {
        Close(st);
        return;
    }
    if (state == FirmwareWait::SuccessRestart) {
        ImGui::SameLine();
        if (ImGui::Button("Restart Now", ImVec2(ButtonWidth(), 0))) {
            picam::ServiceRef s = picam::AcquireService(st.unit);
            {
                std::lock_guard<std::mutex> hold(s->tableLock);
                // Restart sends 2 to group 0's Command parameter of the unit found above.
                s->SetParam_locked(0, picam::Command, 2);
                s->PackChanges_locked();
            }
            Close(st);
        }
    }
}

}  // namespace

void OpenFirmwarePopup(int unit) {
    PopupState& st = State();
    if (st.stage == Stage::Sending) return;  // one transfer at a time
    st.unit = unit;
    st.openRequest = true;
}

bool FirmwareTransferRunning() { return State().stage == Stage::Sending; }

// Blocks until a running worker returns; with no worker it does nothing.
void FinishFirmwareTransfer() {
    PopupState& st = State();
    if (st.worker.joinable()) st.worker.join();
}

void DrawFirmwarePopup(AppState&) {
    PopupState& st = State();
    if (st.openRequest) {
        st.openRequest = false;
        // A unit beyond the ready count drops the request and leaves the stage as it was.
        if (st.unit >= picam::CountReadyServices()) return;
        picam::ServiceRef s = picam::AcquireService(st.unit);
        st.target = UpdateEntry();
        // The target's version and restartAfter are what Waiting later compares against.
        CheckForUpdate(s.Get(), &st.target);
        {
            std::lock_guard<std::mutex> hold(s->tableLock);
            st.cameraId = s->groups[0].params[picam::CameraId].value;
        }
        st.stage = Stage::Confirm;
        ImGui::OpenPopup(kTitle);
    }
    if (st.stage == Stage::Closed) return;
    if (!ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);  // another modal closed it: the stage goes on
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720 * ImGui::GetFontSize() / 26.0f, 0), ImGuiCond_Always);
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) return;
    switch (st.stage) {
        case Stage::Confirm: DrawConfirm(st); break;
        case Stage::Sending: DrawSending(st); break;
        case Stage::Waiting: DrawWaiting(st); break;
        case Stage::Closed: break;
    }
    ImGui::EndPopup();
}

}  // namespace ui
