/*
 * Runs one folder pick at a time for a named owner and keeps its answer until that owner takes it.
 * Request either starts the system chooser as a job, which is polled each frame under a waiting
 * overlay, or fills the in-program browser at the nearest existing folder. A chooser that fails
 * hands over to the browser. Finish records the result for the owner and clears owner_, which ends
 * Busy, and Take returns that result once and resets it to Pending. The free helpers apply the
 * path rules to absolute '/'-separated strings.
 */
#include "UI/Popups/FolderPicker.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "UI/Widgets/Style.h"
#include "UI/Widgets/Widgets.h"

namespace ui {

namespace {

constexpr const char* kBrowserTitle = "Choose a folder";
constexpr const char* kOverlayTitle = "Choose a folder##SystemChooser";

// False for an empty path and on any filesystem error, since the error_code form reports errors
// instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

FolderPicker& TheFolderPicker() {
    static FolderPicker picker;
    return picker;
}

std::vector<std::string> SubfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop body never runs, so the list comes
    // back empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // Entries whose type cannot be read are left out.
        if (entry.is_directory(typeError)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ParentFolder(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    // No slash, or only the leading one, makes the root the parent: "/home" gives "/", and
    // "/home/user" gives "/home".
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

std::string ChildFolder(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash under the root: "/" and "usr" give "/usr".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string NearestExistingFolder(const std::string& start) {
    std::string folder = Path(start).Text();  // separators normalised, no trailing one
    // A relative or empty start falls back to the root.
    if (folder.empty() || folder[0] != '/') return "/";
    // Climbs one parent per step; the cap of 256 steps bounds the loop.
    for (int depth = 0; depth < 256; ++depth) {
        if (IsFolder(folder)) return folder;
        if (folder == "/") break;
        folder = ParentFolder(folder);
    }
    return "/";
}

void FolderPicker::Request(FolderPickOwner owner, const Path& initial, bool tabletMode) {
    // A request while a pick runs, or one for no owner, is dropped, and the running pick keeps its
    // owner.
    if (Busy() || owner == FolderPickOwner::None) return;
    owner_ = owner;
    // Any answer not yet taken is discarded.
    answeredOwner_ = FolderPickOwner::None;
    answer_ = Result::Pending;
    // Tablet mode never uses the system chooser. An empty chooser name, or a job that does not
    // start, falls back to the browser.
    const std::string chooser = tabletMode ? std::string() : platform::ExternalFolderChooser();
    external_ = !chooser.empty() && job_.Start(platform::FolderChooserCommand(chooser, initial));
    if (!external_) Browse(NearestExistingFolder(initial.Text()));
    // The popup itself opens on the next Draw.
    openRequest_ = true;
}

FolderPicker::Result FolderPicker::Take(FolderPickOwner owner, Path* folder) {
    // Only the owner whose pick ended gets the result. Other owners, and calls made before the
    // pick ends, see Pending.
    if (owner != answeredOwner_ || answer_ == Result::Pending) return Result::Pending;
    const Result result = answer_;
    // folder may be null when only the outcome is wanted.
    if (result == Result::Picked && folder != nullptr) *folder = answerFolder_;
    answeredOwner_ = FolderPickOwner::None;
    answer_ = Result::Pending;
    return result;
}

void FolderPicker::Finish(Result result, const Path& folder) {
    // Clearing owner_ makes Busy false, so a new Request may start and Draw stops drawing.
    answeredOwner_ = owner_;
    answer_ = result;
    answerFolder_ = folder;
    owner_ = FolderPickOwner::None;
    external_ = false;
}

void FolderPicker::Browse(const std::string& folder) {
    browsed_ = folder;
    // The listing is read once per change of folder, not every frame.
    subfolders_ = SubfolderNames(folder);
}

void FolderPicker::Draw(float W, float H, float s) {
    if (!Busy()) return;
    if (external_) {
        DrawOverlay(W, H, s);
    } else {
        DrawBrowser(W, H, s);
    }
}

void FolderPicker::DrawOverlay(float W, float H, float s) {
    Path folder;
    // Any other state means the chooser is still running, and the overlay stays up.
    switch (job_.Poll(&folder)) {
    case platform::FolderDialogJob::State::Picked:
        Finish(Result::Picked, folder);
        return;
    case platform::FolderDialogJob::State::Cancelled:
        Finish(Result::Cancelled, Path());
        return;
    case platform::FolderDialogJob::State::Failed:
        // The chooser could not run: the in-program browser takes over.
        external_ = false;
        openRequest_ = true;
        // A folder left from an earlier browse is kept; otherwise the browser starts at the root,
        // because Request did not fill it when the chooser started.
        if (browsed_.empty()) Browse("/");
        return;
    default:
        break;
    }
    if (openRequest_) {
        ImGui::OpenPopup(kOverlayTitle);
        openRequest_ = false;
    }
    ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(400 * s, 120 * s), ImGuiCond_Always);
    if (ImGui::BeginPopupModal(kOverlayTitle, nullptr,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
        TextInBox(TextCentred, ImGui::GetContentRegionAvail(), "Choose a folder in the window that has opened");
        ImGui::EndPopup();
    }
}

void FolderPicker::DrawBrowser(float W, float H, float s) {
    if (openRequest_) {
        ImGui::OpenPopup(kBrowserTitle);
        openRequest_ = false;
    }
    const float w = 640 * s, h = 480 * s;
    ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Always);
    // A lighter dim for this popup only, popped straight after BeginPopupModal so it affects
    // nothing else.
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 0.2f));
    const bool open = ImGui::BeginPopupModal(kBrowserTitle, nullptr,
                                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleColor();
    if (!open) {
        // Closed without an answer (Escape): a cancel.
        Finish(Result::Cancelled, Path());
        return;
    }
    // Layout: title and path on top, the sub-folder list, the buttons at the
    // bottom; rows are 40 s high so fingers can hit them.
    const float row = 40 * s, pad = 16 * s, button = 120 * s;
    ImGui::SetCursorPos(ImVec2(pad, pad));
    ImGui::TextUnformatted(kBrowserTitle);
    ImGui::SetCursorPos(ImVec2(pad, pad + row));
    if (ImGui::Button("Up##FolderUp", ImVec2(button, row))) Browse(ParentFolder(browsed_));
    ImGui::SameLine();
    ImGui::SetCursorPosY(pad + row + (row - ImGui::GetTextLineHeight()) / 2);
    ImGui::TextUnformatted(browsed_.c_str());

    std::string next;
    // The list fills the space between the path row and the button row, with half a pad of space
    // on each side.
    const float listTop = pad + 2 * row + pad / 2, listBottom = h - pad - row - pad / 2;
    ImGui::SetCursorPos(ImVec2(pad, listTop));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("##FolderList", ImVec2(w - 2 * pad, listBottom - listTop), false);
    if (subfolders_.empty()) ImGui::TextDisabled("No folders here");
    for (const std::string& name : subfolders_) {
        if (ImGui::Selectable(name.c_str(), false, 0, ImVec2(0, row))) next = ChildFolder(browsed_, name);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    // Browsing after EndChild keeps subfolders_ unchanged while the loop above walks it.
    if (!next.empty()) Browse(next);

    ImGui::SetCursorPos(ImVec2(w - pad - button, h - pad - row));
    if (ImGui::Button("Cancel##FolderPicker", ImVec2(button, row))) {
        Finish(Result::Cancelled, Path());
        ImGui::CloseCurrentPopup();
    }
    ImGui::SetCursorPos(ImVec2(w - 2 * pad - 2 * button, h - pad - row));
    // The root itself cannot be chosen: media never go straight into "/".
    ImGui::BeginDisabled(browsed_ == "/");
    if (ImGui::Button("Choose##FolderPicker", ImVec2(button, row))) {
        // The folder is checked again when chosen; if it has vanished, the pick counts as
        // cancelled.
        Finish(IsFolder(browsed_) ? Result::Picked : Result::Cancelled, Path(browsed_));
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

}  // namespace ui
