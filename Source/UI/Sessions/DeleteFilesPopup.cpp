/*
 * Shows the progress of deleting a batch of files that were queued in the shared deletion list
 * before Request was called. Request only sets a flag. The next Draw records the list's length as
 * the total and opens the modal. Every later frame works out progress from the files still queued,
 * moves the shown bar towards it and passes the shown value to FileDeletionStep, closing the popup
 * when that returns true.
 */
#include "UI/Sessions/DeleteFilesPopup.h"

#include <imgui.h>

#include "App/AppState.h"
#include "App/AppSessions.h"
#include "Session/Deletion.h"
#include "UI/Popups/FileCopyPopup.h"
#include "UI/Widgets/Widgets.h"

namespace ui {

namespace {
constexpr const char* kPopupName = "Delete Files##DeleteFileProgress";
}

DeleteFilesPopup& TheDeleteFilesPopup() {
    static DeleteFilesPopup popup;
    return popup;
}

void DeleteFilesPopup::Draw(AppState& app) {
    MediaDeletion& deletion = Deletions();
    const float s = app.UiScale;
    if (openRequest_) {
        openRequest_ = false;
        // Taken once at opening, so later frames measure how far the list has shrunk.
        deletion.filesTotal = deletion.files.size();
        // An empty list starts the bar full.
        displayed_ = deletion.files.empty() ? 1.0f : 0.0f;
        ImGui::OpenPopup(kPopupName);
    }
    const float W = float(app.ClientWidth), H = float(app.ClientHeight);
    ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(640 * s, 176 * s), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 0.2f));
    const bool open = ImGui::BeginPopupModal(kPopupName, nullptr,
                                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                 ImGuiWindowFlags_NoCollapse);
    ImGui::PopStyleColor();
    if (!open) return;
    ImGui::TextUnformatted("Deleting ...");
    const size_t total = deletion.filesTotal;
    // Example: 4 files at opening with 1 left gives 0.75.
    const float progress = total > 0 ? 1.0f - float(deletion.files.size()) / float(total) : 1.0f;
    displayed_ = EaseProgress(displayed_, progress, ImGui::GetIO().DeltaTime, false);
    ImGui::ProgressBar(displayed_, ImVec2(-1, 40 * s), "");
    // The step stops the player first when it shows the file, and refreshes
    // the sessions once the list is empty and the bar has reached the end.
    if (deletion.FileDeletionStep(displayed_)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace ui
