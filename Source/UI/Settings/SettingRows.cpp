/*
 * Lays out the labelled setting rows with ImGui. Each row control calls BeginRow, which pushes the
 * label as ID, draws the label and moves the cursor to the control column; it then draws one
 * widget and calls EndRow to pop the ID. Column widths are worked out on every call from the space
 * left in the current window or table cell. The label gets 42 %, and the control gets the rest
 * minus room for the reset icon that RowReset puts at the right edge. Text inputs filter typed
 * characters through the PanelValues rules.
 */
#include "UI/Settings/SettingRows.h"

#include <imgui.h>

#include "Platform/GraphicsGL/BuiltInImages.h"
#include "UI/Widgets/OnScreenKeyboard.h"
#include "UI/Settings/PanelValues.h"
#include "UI/Widgets/Widgets.h"

namespace ui {

namespace {

// Sizes follow the font: at font size 26 the icon is 32 px, and at 39 it is 48 px.
float Scale() { return ImGui::GetFontSize() / 26.0f; }
float IconSize() { return 32 * Scale(); }

// Starts a row: the label, then the cursor at the control column. Rows
// measure from where they start, so they also fit table columns.
void BeginRow(const char* label) {
    ImGui::PushID(label);
    const float start = ImGui::GetCursorPosX();
    const float label_w = RowLabelWidth(), control_w = RowControlWidth();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetCursorPosX(start + label_w);  // window-relative, like GetCursorPosX (table cells included)
    // The width applies only to the next widget, which is the one the row function draws after
    // this call.
    ImGui::SetNextItemWidth(control_w);
}

void EndRow() { ImGui::PopID(); }

// ImGui drops a typed character when the callback returns 1, so returning 0 lets allowed
// characters through.
int FilterName(ImGuiInputTextCallbackData* data) { return NameCharAllowed(data->EventChar) ? 0 : 1; }
int FilterNumber(ImGuiInputTextCallbackData* data) { return NumberCharAllowed(data->EventChar) ? 0 : 1; }

}  // namespace

float RowLabelWidth() { return ImGui::GetContentRegionAvail().x * 0.42f; }
float RowControlWidth() {
    // Example: 500 px available gives a 210 px label; with a 32 px icon and 8 px spacing, the
    // control gets 500 - 210 - 32 - 24 = 234 px.
    return ImGui::GetContentRegionAvail().x - RowLabelWidth() - IconSize() - 3 * ImGui::GetStyle().ItemSpacing.x;
}

void SectionHeader(const char* text) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.91f, 0.13f, 0.18f, 1));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::Separator();
}

bool RowCombo(const char* label, const std::vector<std::string>& labels, int* current) {
    BeginRow(label);
    bool picked = false;
    // An index outside the labels, such as -1, previews an empty box instead of reading past the
    // vector.
    const char* preview = *current >= 0 && *current < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(*current)].c_str() : "";
    if (ImGui::BeginCombo("##SettingCombo", preview)) {
        for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
            // A per-entry ID keeps entries with equal labels apart.
            ImGui::PushID(i);
            // Picking the entry that is already current still reports true.
            if (ImGui::Selectable(labels[static_cast<size_t>(i)].c_str(), i == *current)) {
                *current = i;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    EndRow();
    return picked;
}

bool RowCheckbox(const char* label, bool* value) {
    BeginRow(label);
    const bool toggled = ImGui::Checkbox("##SettingCheckbox", value);
    EndRow();
    return toggled;
}

SliderChange RowSliderInt(const char* label, int* value, int minimum, int maximum, const char* format, const char* id) {
    BeginRow(label);
    SliderChange c;
    // AlwaysClamp also keeps values typed in with Ctrl+click inside minimum..maximum.
    c.moved = ImGui::SliderInt(id, value, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp);
    // Asked right after the slider, so it refers to that slider: true only on the frame an edit
    // with a change ends.
    c.released = ImGui::IsItemDeactivatedAfterEdit();
    EndRow();
    return c;
}

SliderChange RowSliderFloat(const char* label, float* value, float minimum, float maximum, const char* format,
                            const char* id) {
    BeginRow(label);
    SliderChange c;
    c.moved = ImGui::SliderFloat(id, value, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp);
    c.released = ImGui::IsItemDeactivatedAfterEdit();
    EndRow();
    return c;
}

bool RowTextInput(const char* label, char* buffer, size_t size, InputChars chars, bool* editing, const char* id) {
    BeginRow(label);
    const bool enter = ImGui::InputText(
        id, buffer, size,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackCharFilter,
        chars == InputChars::Name ? FilterName : FilterNumber);
    AttachKeyboard(chars == InputChars::Number);
    // A null `editing` skips the focus report.
    if (editing) *editing = ImGui::IsItemActive();
    EndRow();
    return enter;
}

bool RowButton(const char* text, const char* id) {
    ImGui::PushID(text);
    // The default ids begin with "##", so only `text` is shown while the id part keeps the ImGui
    // ID distinct.
    const std::string label = std::string(text) + id;
    const bool pressed = ImGui::Button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 0));
    ImGui::PopID();
    return pressed;
}

void RowText(const char* label, const char* value) {
    ImGui::PushID(label);
    const float start = ImGui::GetCursorPosX(), label_w = RowLabelWidth();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetCursorPosX(start + label_w);
    ImGui::TextUnformatted(value);
    ImGui::PopID();
}

bool RowReset(bool show, const char* id) {
    // When hidden, nothing is drawn and the press result is false.
    if (!show) return false;
    // Puts the icon at the right edge of the content region, on the line of the last row, in the
    // space RowControlWidth keeps free.
    ImGui::SameLine(ImGui::GetContentRegionMax().x - IconSize() - ImGui::GetStyle().ItemSpacing.x);
    ImGui::PushID(id);
    const bool pressed = IconButton(GL::BuiltIns().undo, true, 0);
    ImGui::PopID();
    return pressed;
}

}  // namespace ui
