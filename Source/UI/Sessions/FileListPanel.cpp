// Sections: state; export; delete; the list; the panel.
#include "UI/Sessions/FileListPanel.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Alerts.h"
#include "App/AppState.h"
#include "Platform/GraphicsGL/BuiltInImages.h"
#include "Platform/GraphicsGL/TextureGL.h"
#include "Base/FileServices.h"
#include "App/AppSessions.h"
#include "Session/Deletion.h"
#include "Session/Export.h"
#include "Session/Library.h"
#include "UI/Popups/ConfirmDialog.h"
#include "UI/Sessions/DeleteFilesPopup.h"
#include "UI/Popups/FileCopyPopup.h"
#include "UI/Popups/FolderPicker.h"
#include "UI/Player/MediaSelection.h"
#include "UI/Sessions/SessionListMath.h"
#include "UI/Widgets/Widgets.h"

namespace ui {

namespace {

// ---- state ------------------------------------------------------------------------

struct FileListState {
    // Toggled by "Select"; while it is off, ResizeTicks empties every mark list and no row shows a
    // tick box.
    bool selectMode = false;
    TickMarks ticks;  // per viewable list, one mark per file
    // Recounted on every panel draw; Export and Delete appear only when it is at least 1.
    int selectedCount = 0;
    int lastDrawnFrame = -1;  // ticks are dropped when the panel was hidden
    PopupRecord deleteQuestion;  // "Delete Files"
};
// The panel's only state, read and written by the functions below.
FileListState g_list;  // UI thread

bool IsFolder(const Path& path) {
    platform::FileInfo info;
    // False both when the path's information cannot be read and when the path is a file.
    return platform::GetFileInfo(path, &info) && info.isDirectory;
}

// ---- export -----------------------------------------------------------------------

void RequestExport(AppState& app) {
    Settings& settings = app.settings;
    // An empty or vanished remembered folder falls back to the documents folder before the picker
    // opens.
    if (settings.RecentExport.empty() || !IsFolder(Path(settings.RecentExport))) {
        settings.RecentExport = platform::DocumentsFolder().Text();
    }
    // The answer is collected later by TakeExportFolder at the start of DrawFileListPanel.
    TheFolderPicker().Request(FolderPickOwner::Export, Path(settings.RecentExport), settings.TabletMode);
}

void StartExport(AppState& app, const Path& folder) {
    SessionStore& store = Sessions();
    std::vector<Path> sources;
    std::vector<std::string> names;
    // Bounded by both sizes, because the tick lists and the viewable lists can differ in length.
    for (size_t i = 0; i < g_list.ticks.size() && i < store.viewable.size(); ++i) {
        for (size_t j = 0; j < g_list.ticks[i].size() && j < store.viewable[i].size(); ++j) {
            if (g_list.ticks[i][j] != 1) continue;
            const MediaEntry& entry = store.viewable[i][j];
            const Path source = store.MediaPath(int(i), entry);
            platform::FileInfo info = store.MediaInfoFor(source.Text()).file;
            // A lastWrite of 0 means no cached information, so the file system is asked; a file
            // known to neither keeps its own name.
            bool known = info.lastWrite != 0 || platform::GetFileInfo(source, &info);
            const std::string name = known ? ExportFileName(store.sessions[i].name, entry, info)
                                           : std::string(source.Name());
            sources.push_back(source);
            names.push_back(name);
        }
    }
    if (sources.empty()) return;
    // Done before joining names with the folder, so two files named alike do not copy onto the
    // same destination.
    MakeNamesDistinct(&names);
    std::vector<Path> destinations;
    for (const std::string& name : names) destinations.push_back(Join(folder, name));
    // A file ticked before its recording was known (or still being written)
    // is left out, and the user is told.
    const std::vector<std::string> recording = DropFilesBeingRecorded(&sources, &destinations);
    if (!recording.empty()) PostAlert(NotExportedMessage(recording));
    // Every ticked file may have been dropped as still being recorded.
    if (sources.empty()) return;
    // The folder is remembered and saved only when something is about to be copied.
    app.settings.RecentExport = folder.Text();
    SaveSettings(app.settings, app.dataFolder);
    // The popup opens before the copy starts, and the copy is given the routine for that popup's
    // id; if the copy fails to start, the popup is closed again.
    const uint64_t id = StartExportPopup();
    if (!StartCopy(std::move(sources), std::move(destinations), TheExportProgress().RoutineFor(id))) {
        PostAlert("Could not export files");
        ClosePopup(ExportPopup());
    }
}

void TakeExportFolder(AppState& app) {
    Path folder;
    // Only a folder actually picked for an export starts one.
    if (TheFolderPicker().Take(FolderPickOwner::Export, &folder) == FolderPicker::Result::Picked)
        StartExport(app, folder);
}

// ---- delete -----------------------------------------------------------------------

void AskDelete() {
    PopupRecord& record = g_list.deleteQuestion;
    record.title = "Delete Files";
    record.message = "Are you sure you want to delete the selected file(s)?";
    record.first = "Cancel";
    record.middle.clear();
    record.last = "Delete";
    AskConfirmation(record);
}

void TakeDeleteAnswer() {
    int answer = -1;
    // Only an answer above 0 goes on; any other answer, or no answer yet, returns without
    // deleting.
    if (!TakeConfirmationAnswer(g_list.deleteQuestion, &answer) || answer <= 0) return;
    SessionStore& store = Sessions();
    std::vector<Path> paths;
    for (size_t i = 0; i < g_list.ticks.size() && i < store.viewable.size(); ++i)
        for (size_t j = 0; j < g_list.ticks[i].size() && j < store.viewable[i].size(); ++j)
            if (g_list.ticks[i][j] == 1) paths.push_back(store.MediaPath(int(i), store.viewable[i][j]));
    if (paths.empty()) return;
    // Marks are emptied so the deleted files' ticks do not pass to the rows that move into their
    // places; ResizeTicks refills them with 0 on the next frame.
    for (auto& marks : g_list.ticks) marks.clear();
    // The list is filled before Request, because the popup takes its total from the list when it
    // opens.
    Deletions().FillFileDeletion(std::move(paths));
    TheDeleteFilesPopup().Request();
}

// ---- the list -----------------------------------------------------------------------

void DragScroll() {
    // Moving the pointer down 10 pixels scrolls up 10, so the content follows the finger;
    // AllowWhenBlockedByActiveItem keeps this working when the drag began on a row's button.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMouseDragging(0))
        ImGui::SetScrollY(ImGui::GetScrollY() - ImGui::GetIO().MouseDelta.y);
}

void DayHeadingBand(const std::string& text, bool first, float s) {
    // Every band except the first gets a 10 s gap above it.
    if (!first) ImGui::Dummy(ImVec2(0, 10 * s));
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = 12 * s + ImGui::GetTextLineHeight();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + height), IM_COL32(42, 42, 48, 255), 2 * s);
    list->AddText(ImVec2(p0.x + 8 * s, p0.y + 6 * s), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    // Drawing through the draw list does not move the cursor, so a Dummy reserves the band's
    // space.
    ImGui::Dummy(ImVec2(width, height));
}

void FileRow(AppState& app, int i, int j, const DayGroupRow& day, std::vector<int32_t>& marks) {
    SessionStore& store = Sessions();
    GL::BuiltInImages& icons = GL::BuiltIns();
    const float s = app.UiScale;
    const MediaEntry entry = store.viewable[i][j];
    const MediaInfo& info = store.FillMediaInfo(i, entry);
    const bool recording = store.IsBeingRecorded(store.MediaPath(i, entry).Text());
    const FileRowText row = FileRowLabel(entry, info, recording, day.shown);

    const float rowHeight = 52 * s;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::PushID(j);
    const bool highlighted = i == store.selectedList && j == store.selectedFile;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);  // 0: the row's background, 1: its contents
    list->ChannelsSetCurrent(1);
    // The tick box comes first and the row's button starts right of it, so
    // a press on the box never selects the row.
    float x = p0.x + 8 * s;
    const bool tickable = g_list.selectMode && row.selectable;
    if (tickable) {
        ImGui::SetCursorScreenPos(ImVec2(x, p0.y + (rowHeight - ImGui::GetFrameHeight()) / 2));
        bool ticked = marks[j] == 1;
        if (ImGui::Checkbox("##SessionBox", &ticked)) marks[j] = ticked ? 1 : 0;
        x += ImGui::GetFrameHeight() + 8 * s;
    } else {
        // Rows that cannot be ticked hold -1, which SessionBoxTicked ignores and SetSessionBox
        // leaves alone.
        marks[j] = -1;
    }
    // Starts 4 s left of the label, which is 4 s past the tick box's right edge.
    const float buttonX = tickable ? x - 4 * s : p0.x;
    ImGui::SetCursorScreenPos(ImVec2(buttonX, p0.y));
    // At least 1 pixel wide, because InvisibleButton does not accept a zero size.
    if (ImGui::InvisibleButton("##FileSelectButton", ImVec2(std::max(1.0f, p0.x + width - buttonX), rowHeight)))
        SelectMedia(app, i, j);
    const bool hovered = ImGui::IsItemHovered();
    // Hover is known only once the button is submitted, so the background is added afterwards on
    // channel 0, where it lies beneath the contents already on channel 1.
    if (highlighted || hovered) {
        list->ChannelsSetCurrent(0);  // behind the tick box and the label
        list->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + rowHeight),
                            ImGui::GetColorU32(highlighted ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
        list->ChannelsSetCurrent(1);
    }
    const GL::ImageQuad& icon = entry.type == MediaType::Video ? icons.videoFile : icons.imageFile;
    if (icon.texture) {
        // Fits the icon into the row less 8 s while keeping its aspect: a 64 x 48 icon in a
        // 52-pixel row becomes about 58.7 x 44, and a zero height gives a zero width.
        const float ih = std::min(icon.height, rowHeight - 8 * s), iw = icon.height > 0 ? icon.width * ih / icon.height : 0;
        const ImVec2 i0(x, p0.y + (rowHeight - ih) / 2);
        list->AddImage(icon.texture->UiTextureId(), i0, ImVec2(i0.x + iw, i0.y + ih), ImVec2(icon.u0, icon.v0),
                       ImVec2(icon.u1, icon.v1));
        x += iw + 8 * s;
    }
    list->AddText(ImVec2(x, p0.y + (rowHeight - ImGui::GetTextLineHeight()) / 2), ImGui::GetColorU32(ImGuiCol_Text),
                  row.label.c_str());
    list->ChannelsMerge();
    // Moves the cursor below the row, since the icon and label were drawn without moving it.
    ImGui::SetCursorScreenPos(ImVec2(p0.x, p0.y + rowHeight));
    ImGui::PopID();
}

void SessionList(AppState& app, int i, const LocalTime& today) {
    SessionStore& store = Sessions();
    const float s = app.UiScale;
    const std::vector<MediaEntry>& files = store.viewable[i];
    std::vector<int32_t>& marks = g_list.ticks[i];
    ImGui::PushID(i);
    // The selected list's header starts open the first time it appears; after that, the user's
    // choice holds.
    if (i == store.selectedList) ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    const std::string label = SessionHeaderLabel(store.sessions[i].name, int(files.size()));
    // AllowItemOverlap lets the session tick box on the same line take clicks.
    const bool open = ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap);
    if (g_list.selectMode) {
        ImGui::SameLine(ImGui::GetContentRegionMax().x - ImGui::GetFrameHeight() - 8 * s);
        bool ticked = SessionBoxTicked(marks);
        if (ImGui::Checkbox("##SessionBox", &ticked)) SetSessionBox(&marks, ticked);
    }
    if (open) {
        if (files.empty()) {
            ImGui::Dummy(ImVec2(0, 24 * s));
            TextInBox(TextCentred, ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeight()),
                      "No Media Files");
            ImGui::Dummy(ImVec2(0, 24 * s));
        } else {
            std::vector<platform::FileTime> lastWrites;
            lastWrites.reserve(files.size());
            for (const MediaEntry& entry : files) lastWrites.push_back(store.FillMediaInfo(i, entry).file.lastWrite);
            // One DayGroupRow per file, indexed like files, marking the rows that start a new day.
            const std::vector<DayGroupRow> days = GroupByDay(lastWrites, today);
            for (size_t j = 0; j < files.size(); ++j) {
                if (days[j].heading) DayHeadingBand(days[j].headingText, j == 0, s);
                FileRow(app, i, int(j), days[j], marks);
            }
        }
    }
    ImGui::PopID();
}

}  // namespace

// ---- the panel ----------------------------------------------------------------------

void DrawFileListPanel(AppState& app, ViewRect place) {
    // Answers from the folder picker and the confirmation are taken before this frame draws
    // anything.
    TakeExportFolder(app);
    TakeDeleteAnswer();
    SessionStore& store = Sessions();
    const float s = app.UiScale;
    std::vector<size_t> lengths;
    for (const auto& list : store.viewable) lengths.push_back(list.size());
    // A skipped frame means the panel was hidden, so old ticks are dropped; for example, last
    // drawn at frame 100 and now at frame 105.
    if (g_list.lastDrawnFrame != ImGui::GetFrameCount() - 1) g_list.ticks.clear();
    g_list.lastDrawnFrame = ImGui::GetFrameCount();
    // Brings the marks to the current list lengths before counting, so selectedCount matches the
    // rows drawn this frame.
    ResizeTicks(&g_list.ticks, lengths, g_list.selectMode);
    g_list.selectedCount = CountTicked(g_list.ticks);

    BeginPanel("FileListPanel", ImVec2(place.x, place.y), ImVec2(place.w, place.h), ImGui::GetStyle().Colors[ImGuiCol_WindowBg],
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Fixed sizes, so fingers (and the UI tests) find the buttons and rows.
    const float pad = 8 * s, buttonW = 120 * s, buttonH = 40 * s;
    const float headerHeight = buttonH + 2 * pad;
    ImGui::SetCursorPos(ImVec2(pad, pad));
    ImGui::BeginChild("##ListHeader", ImVec2(place.w - 2 * pad, buttonH), false, ImGuiWindowFlags_NoScrollbar);
    if (ImGui::Button("Select", ImVec2(buttonW, buttonH))) g_list.selectMode = !g_list.selectMode;
    if (g_list.selectMode && g_list.selectedCount >= 1) {
        ImGui::SetCursorPos(ImVec2(buttonW + pad, 0));
        // One export at a time: a new one only once the last one's popup has closed.
        if (ImGui::Button("Export##SelectedFiles", ImVec2(buttonW, buttonH)) && !TheFolderPicker().Busy() &&
            !PopupShowing(ExportPopup()))
            RequestExport(app);
        ImGui::SetCursorPos(ImVec2(2 * (buttonW + pad), 0));
        // Only asks; the files are gathered once the answer is taken at the start of a later
        // frame.
        if (ImGui::Button("Delete##SelectedFiles", ImVec2(buttonW, buttonH))) AskDelete();
    }
    ImGui::EndChild();
    ImGui::SetCursorPos(ImVec2(pad, headerHeight));
    // No vertical spacing, so bands and rows stack edge to edge inside the list.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    ImGui::BeginChild("##ListContents", ImVec2(place.w - 2 * pad, place.h - headerHeight - pad), false);
    DragScroll();
    const LocalTime today = LocalNow();
    // Bounded by both sizes, because the viewable lists and the sessions can differ in count.
    for (int i = 0; i < int(store.viewable.size()) && i < int(store.sessions.size()); ++i) SessionList(app, i, today);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::End();
}

}  // namespace ui
