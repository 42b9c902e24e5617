/*
 * Draws the session manager: a name field that adds a session, the list of sessions with Resume
 * and Delete on the highlighted row, and the storage folder line with a button that asks the
 * folder picker. Draw first takes any folder the picker returned, then sizes the popup record from
 * the session count and the fault line, then draws the rows in order. The name buffer, the refusal
 * noted by the character filter, the shown fault and the highlighted row live in the single
 * SessionPopup instance and carry from frame to frame. Deleting and folder picking are handed to
 * their own popups, which DrawSessionPopups draws alongside.
 */
#include "UI/Sessions/SessionPopup.h"

#include <imgui.h>

#include <cstring>

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "App/AppState.h"
#include "Base/Text.h"
#include "App/AppSessions.h"
#include "Session/StorageFolder.h"
#include "UI/Sessions/DeleteFilesPopup.h"
#include "UI/Sessions/DeleteSessionPopup.h"
#include "UI/Popups/FolderPicker.h"
#include "UI/Widgets/OnScreenKeyboard.h"
#include "UI/Popup.h"
#include "UI/Sessions/SessionListMath.h"
#include "UI/Widgets/Widgets.h"

namespace ui {

namespace {

constexpr const char* kPopupName = "OpenSession";
const ImVec4 kDeleteButton(198 / 255.0f, 26 / 255.0f, 31 / 255.0f, 1.0f);

const ImVec4 kFaultColour(1, 0.5f, 0, 1);

// Refuses the characters a session name (a file-name prefix) cannot hold,
// and notes the refusal for the line under the field. Emoji and the other
// characters past U+FFFF reach the filter as U+FFFD: the UI holds 16-bit
// characters and replaces what does not fit before any filter sees it.
template <typename Refusal>
int SessionNameFilter(ImGuiInputTextCallbackData* data) {
    const SessionNameFault fault = CheckSessionNameCharacter(data->EventChar);
    // Returning 0 lets ImGui keep the character; a nonzero return discards it.
    if (fault == SessionNameFault::None) return 0;
    // UserData is the Refusal passed to InputText; each refusal overwrites the previous one, so
    // the last one in a frame wins.
    Refusal* refused = static_cast<Refusal*>(data->UserData);
    refused->fault = fault;
    refused->character = data->EventChar;
    return 1;
}

// Dragging inside the current child window scrolls it (touch screens have no wheel).
void DragScroll() {
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMouseDragging(0)) {
        ImGui::SetScrollY(ImGui::GetScrollY() - ImGui::GetIO().MouseDelta.y);
    }
}

}  // namespace

SessionPopup& TheSessionPopup() {
    static SessionPopup popup;
    return popup;
}

void DrawSessionPopups(AppState& app) {
    // The delete popup is drawn after this one, so a Delete press here opens its modal in the same
    // frame.
    TheSessionPopup().Draw(app);
    TheDeleteSessionPopup().Draw(app);
    TheDeleteFilesPopup().Draw(app);
    TheFolderPicker().Draw(float(app.ClientWidth), float(app.ClientHeight), app.UiScale);
}

void SessionPopup::Add(AppState& /*app*/) {
    const std::string text = TrimUnicodeSpace(name_);
    // Blank or all-space input does nothing and shows no fault.
    if (text.empty()) return;
    const SessionNameFault fault = CheckSessionName(text);
    if (fault != SessionNameFault::None) {  // said under the field; nothing is created
        shownFault_ = fault;
        return;
    }
    SessionStore& store = Sessions();
    const size_t before = store.sessions.size();
    // The index alone does not tell a new session from an existing one; comparing the session
    // counts before and after does.
    const int index = store.FindOrCreateSession(text);
    const AddOutcome outcome = ClassifyAdd(index, before, store.sessions.size());
    if (outcome != AddOutcome::Added) {
        PostAlert(AddOutcomeAlert(outcome));
        return;
    }
    // Emptied so the field is blank the next time the popup opens.
    name_[0] = '\0';
    ClosePopup(Popups().session);
    store.currentIndex = index;
    store.RefreshSessions();
}

void SessionPopup::DrawAddRow(AppState& app, bool focus) {
    const float s = app.UiScale;
    ImGui::TextUnformatted("Add Session");
    const float button = 120 * s;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x);
    // Focus moves to the field only on the frame the popup opens.
    if (focus) ImGui::SetKeyboardFocusHere();
    // Cleared each frame, so only refusals from this frame's typing are reported.
    refused_ = Refusal{};
    const bool entered = ImGui::InputText("##SessionName", name_, sizeof name_,
                                          ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue |
                                              ImGuiInputTextFlags_CallbackCharFilter,
                                          SessionNameFilter<Refusal>, &refused_);
    const bool edited = ImGui::IsItemEdited();
    AttachKeyboard(false);
    // A refusal wins over an edit in the same frame, and it is logged with its code point.
    if (refused_.fault != SessionNameFault::None) {
        shownFault_ = refused_.fault;
        LOGF(LOG_INFO, LOG_SRC_UI, "SessionPopup | refused U+%04X in the session name: %s",
             static_cast<unsigned>(refused_.character), SessionNameFaultText(refused_.fault));
    } else if (edited) {
        // Only length can go wrong by typing what the filter lets through. A
        // refused character's line stays (the typing went on past it); what
        // "Add" found wrong goes with the edit.
        const bool tooLong = CheckSessionName(TrimUnicodeSpace(name_)) == SessionNameFault::TooLong;
        if (tooLong) {
            shownFault_ = SessionNameFault::TooLong;
        } else if (shownFault_ == SessionNameFault::TooLong || shownFault_ == SessionNameFault::DotName ||
                   shownFault_ == SessionNameFault::OnlySpacesAndDashes) {
            shownFault_ = SessionNameFault::None;
        }
    }
    ImGui::SameLine();
    const bool pressed = ImGui::Button("Add", ImVec2(button, 0));
    if (entered || pressed) Add(app);
    if (shownFault_ != SessionNameFault::None) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, kFaultColour);
        ImGui::TextUnformatted(SessionNameFaultText(shownFault_));
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
}

float SessionPopup::FaultLineHeight(float width) const {
    if (shownFault_ == SessionNameFault::None) return 0;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Wrapped at the window's inner width, as the line is drawn with PushTextWrapPos(0); Draw adds
    // the result to the popup's height.
    const float wrap = width - 2 * style.WindowPadding.x;
    return ImGui::CalcTextSize(SessionNameFaultText(shownFault_), nullptr, false, wrap).y + style.ItemSpacing.y;
}

void SessionPopup::DrawSessionList(AppState& app, float rows) {
    const float s = app.UiScale;
    SessionStore& store = Sessions();
    ImGui::TextUnformatted("Sessions");
    const float rowHeight = 40 * s;
    // The list is rows x 40 high plus 16: rows stand edge to edge inside an
    // 8-pixel padding, so as many rows as the height was made for are shown
    // whole and no scroll bar appears while they all fit.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, 8 * s));
    ImGui::BeginChild("RecentWindow", ImVec2(500 * s - 48 * s, rows * rowHeight + 16 * s), true);
    // Popped right after BeginChild, since the padding only needs to apply when the child begins.
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));  // names centred in their rows
    DragScroll();
    const int count = int(store.sessions.size());
    // Keeps the highlight inside the list: 5 with 3 sessions becomes 2, and with no sessions it
    // ends at 0 and no row is drawn.
    if (highlighted_ >= count) highlighted_ = count - 1;
    if (highlighted_ < 0) highlighted_ = 0;
    int resume = -1, remove = -1;
    const float buttonWidth = 100 * s, gap = 8 * s;
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        const bool lit = i == highlighted_;
        const bool current = i == store.currentIndex;
        const float full = ImGui::GetContentRegionAvail().x;
        // Width kept free for the buttons: at s = 1, 108 for the current session (Delete only) and
        // 216 for any other (Resume and Delete).
        const float buttons = lit ? (current ? buttonWidth : 2 * buttonWidth + gap) + gap : 0;
        const float y = ImGui::GetCursorPosY();
        if (ImGui::Selectable(store.sessions[i].name.c_str(), lit, 0, ImVec2(full - buttons, rowHeight)))
            highlighted_ = i;
        if (lit) {
            const float buttonHeight = ImGui::GetFrameHeight();
            // Delete sits at the right edge, and Resume one button and one gap to its left.
            float x = ImGui::GetCursorPosX() + full - buttonWidth;
            ImGui::SameLine();
            ImGui::SetCursorPos(ImVec2(x, y + (rowHeight - buttonHeight) / 2));
            ImGui::PushStyleColor(ImGuiCol_Button, kDeleteButton);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, kDeleteButton);
            if (ImGui::Button("Delete", ImVec2(buttonWidth, 0))) remove = i;
            ImGui::PopStyleColor(2);
            if (!current) {
                x -= buttonWidth + gap;
                ImGui::SameLine();
                ImGui::SetCursorPos(ImVec2(x, y + (rowHeight - buttonHeight) / 2));
                if (ImGui::Button("Resume", ImVec2(buttonWidth, 0))) resume = i;
            }
            // The buttons moved the cursor onto the row, so it is put back below the row.
            ImGui::SetCursorPosY(y + rowHeight + ImGui::GetStyle().ItemSpacing.y);
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar(2);
    ImGui::EndChild();
    // Acted on after EndChild, so the session list is not changed while it is being drawn.
    if (resume >= 0) {
        store.currentIndex = resume;
        store.RefreshSessions();
        ClosePopup(Popups().session);
    }
    // Only asks; the files go once Delete is pressed in the delete popup.
    if (remove >= 0) TheDeleteSessionPopup().Request(remove);
}

void SessionPopup::DrawStorageLine(AppState& app, float width) {
    const float s = app.UiScale;
    ImGui::TextUnformatted("Save Location");
    const std::string display = StorageDisplayName(app.settings.SessionDirectory);
    // The line gets the popup's width less 48 s; a longer path loses characters from its start
    // behind "...".
    const std::string line = FitStorageLine(display, width - 48 * s,
                                            [](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; });
    ImGui::TextDisabled("%s", line.c_str());
    // The chosen folder comes back through TakeFolderAnswer at the start of a later Draw.
    if (ImGui::Button("Change Save Location")) {
        TheFolderPicker().Request(FolderPickOwner::StorageFolder, Path(app.settings.SessionDirectory),
                                  app.settings.TabletMode);
    }
}

void SessionPopup::TakeFolderAnswer(AppState& app) {
    Path folder;
    if (TheFolderPicker().Take(FolderPickOwner::StorageFolder, &folder) != FolderPicker::Result::Picked) return;
    // The new folder is saved to the settings before the sessions are refreshed.
    app.settings.SessionDirectory = folder.Text();
    SaveSettings(app.settings, app.dataFolder);
    Sessions().RefreshSessions();
}

void SessionPopup::Draw(AppState& app) {
    TakeFolderAnswer(app);
    const float s = app.UiScale;
    const float W = float(app.ClientWidth), H = float(app.ClientHeight);
    SessionStore& store = Sessions();
    const bool noSessions = store.sessions.empty();
    PopupRecord& record = Popups().session;
    // On the frame the popup is requested, the highlight moves to the current session (or the
    // first) and any old fault is dropped.
    const bool opening = record.openState == PopupRequested;
    if (opening) {
        highlighted_ = store.currentIndex < 0 ? 0 : store.currentIndex;
        shownFault_ = SessionNameFault::None;
    }
    // Title bar height in whole pixels: at s = 1.5 it is 72.
    const float T = float(int(48 * s));
    int rows = 0;
    if (noSessions) {
        // With no sessions the popup has a fixed size, centred and raised by 64 s; otherwise only
        // its size is set here.
        record.width = 700 * s;
        record.height = 410 * s;
        record.x = (W - record.width) / 2;
        record.y = (H - record.height) / 2 - 64 * s;
    } else {
        rows = SessionListRows(H, T, s, int(store.sessions.size()));
        record.width = 500 * s;
        record.height = SessionPopupHeight(rows, s);
    }
    record.height += FaultLineHeight(record.width);  // the popup grows by the line under the field
    const float width = record.width;
    // Nothing more is drawn on frames when the record's popup is not showing.
    if (!BeginPopupRecord(record, PopupKind::Plain,
                          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                              ImGuiWindowFlags_NoScrollbar))
        return;
    DrawAddRow(app, opening);
    if (noSessions) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Please enter a session or job name.");
        ImGui::TextUnformatted("This will be used to track your media files.");
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 16 * s));
    } else {
        DrawSessionList(app, float(rows));
    }
    DrawStorageLine(app, width);
    EndPopupRecord(record);
}

}  // namespace ui
