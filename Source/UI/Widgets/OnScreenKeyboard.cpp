/*
 * Connects the windowless keyboard logic of KeyboardMath.h to Dear ImGui. AttachKeyboard passes
 * AttachStep the rectangle and activation state of the item just drawn, and clears the active item
 * when editing must end. DrawKeyboard runs KeyboardStep once per frame and copies its
 * Back/Enter/Cap flags into io.KeysDown. It then queues the typed characters in typedForNextFrame
 * and paints the background and every key into the current window's draw list. Both functions work
 * on the same app.input.keyboard state.
 */
#include "UI/Widgets/OnScreenKeyboard.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "App/AppState.h"
#include "UI/Widgets/KeyboardMath.h"
#include "UI/Widgets/Style.h"

namespace ui {

namespace {

// The UI key-down entries (SDL scancodes, as the event handler fills them)
// of Back, Enter and Cap.
constexpr int kUiKeyScancodes[input::KeyboardUiKeys] = {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RETURN,
                                                        SDL_SCANCODE_CAPSLOCK};

// Only changes are written, so a physical keyboard's keys are not overridden
// every frame.
void ApplyUiKeys(const KeyboardFrame& f) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < input::KeyboardUiKeys; ++k) {
        // Entry k of the frame's flags matches entry k of kUiKeyScancodes (Back, Enter, Cap), so
        // each flag lands on that scancode's key-down slot.
        if (f.uiKeyChanged[k]) io.KeysDown[kUiKeyScancodes[k]] = f.uiKeyDown[k];
    }
}

ImVec2 Min(const input::FloatRect& r) { return ImVec2(r.x0, r.y0); }
ImVec2 Max(const input::FloatRect& r) { return ImVec2(r.x1, r.y1); }

// Draws a rounded fill of radius 8*s, the label in the large font, and the hint in the regular
// font near the top-left corner in the disabled text colour.
void DrawKey(ImDrawList* list, const KeyView& key, float s) {
    const ImGuiStyle& style = ImGui::GetStyle();
    list->AddRectFilled(Min(key.rect), Max(key.rect), KeyFillColour(key.highlight), 8 * s);
    const float kw = key.rect.x1 - key.rect.x0, h = key.rect.y1 - key.rect.y0;
    const ImVec4 text = style.Colors[ImGuiCol_Text];
    // The label is skipped when the text colour is fully transparent or the label is empty.
    if (text.w > 0 && key.label[0] != '\0') {
        ImFont* large = Fonts().large ? Fonts().large : ImGui::GetFont();
        const ImVec2 measured = large->CalcTextSizeA(large->FontSize, FLT_MAX, 0.0f, key.label);
        // The width is rounded up to a whole pixel unless its fraction is below 0.05: 37.3 becomes
        // 38 and 37.02 becomes 37.
        const ImVec2 size(float(int(measured.x + 0.95f)), measured.y);
        const bool single = key.label[1] == '\0';
        // A one-character label sits right of and below centre: with kw 100 and a width of 40, it
        // starts at x0 + 38.4 instead of the centred x0 + 30.
        const float ax = single ? 0.64f : 0.5f, ay = single ? 0.75f : 0.5f;
        list->AddText(large, large->FontSize,
                      ImVec2(key.rect.x0 + (kw - size.x) * ax, key.rect.y0 + (h - size.y) * ay),
                      ImGui::ColorConvertFloat4ToU32(text), key.label);
    }
    // The hint is placed a tenth of the spare width and height in from the top-left corner.
    if (key.hint[0] != '\0') {
        ImFont* regular = Fonts().regular ? Fonts().regular : ImGui::GetFont();
        const ImVec2 size = regular->CalcTextSizeA(regular->FontSize, FLT_MAX, 0.0f, key.hint);
        list->AddText(regular, regular->FontSize,
                      ImVec2(key.rect.x0 + (kw - size.x) * 0.1f, key.rect.y0 + (h - size.y) * 0.1f),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), key.hint);
    }
}

}  // namespace

void AttachKeyboard(bool numeric) {
    AppState& app = App();
    // These must be read right after the field is drawn, because the item queries refer to the
    // last item submitted.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const bool endEditing = AttachStep(app.input.keyboard, app.settings.OnScreenKeyboard, numeric,
                                       ImGui::IsItemActivated(), ImGui::IsItemActive(),
                                       input::FloatRect{a.x, a.y, b.x, b.y});
    // Clearing the active ID takes the field out of editing in the same frame.
    if (endEditing) ImGui::ClearActiveID();
}

void DrawKeyboard(AppState& app, float W, float H) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const KeyboardFrame f = KeyboardStep(app.input.keyboard, app.input.contacts, W, H, app.UiScale,
                                         style.WindowPadding.x, style.WindowPadding.y, ImGui::GetIO().DeltaTime);
    ApplyUiKeys(f);
    // Typed as the keys were pressed; the UI takes them at the next frame's start.
    app.input.keyboard.typedForNextFrame += f.typed;
    // ApplyUiKeys has already run, so a closed keyboard still releases the key-down flags it held
    // before this return.
    if (!f.drawn) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(Min(f.places.keyboard), Max(f.places.keyboard), IM_COL32(22, 23, 24, 255), 0.0f);
    for (const KeyView& key : f.keys) DrawKey(list, key, app.UiScale);
}

// The client size in pixels, converted to float.
void DrawKeyboard(AppState& app) { DrawKeyboard(app, float(app.ClientWidth), float(app.ClientHeight)); }

}  // namespace ui
