#include "App/Gui/WindowPlacement.h"

#include <algorithm>

#include "Base/Settings.h"

namespace input {

int32_t ClampDpi(int32_t dpi) { return std::clamp<int32_t>(dpi, 48, 192); }

float UiScaleFor(int windowDpi, int uiDpi) {
    const float w = windowDpi > 0 ? float(windowDpi) : 96.0f;
    const float u = uiDpi > 0 ? float(uiDpi) : 96.0f;
    return w / u;
}

void PlaceWindow(Settings* s, ScreenRect work, ScreenRect virt) {
    s->DPI = ClampDpi(s->DPI);
    // Values straight from the file are brought into range before any sum
    // is formed with them (a width of -99999999999999 must not overflow).
    ClampSettingsValues(s);
    if (s->WindowWidth == 0) s->WindowWidth = std::max(work.w - 32, 1);
    if (s->WindowHeight == 0) s->WindowHeight = std::max(work.h - 64, 1);
    // No larger than the usable area: SDL refuses to create a window past its
    // own limit ("Window is too large") and the program would never start
    // again, and a window larger than the display has its buttons off screen.
    s->WindowWidth = std::min(s->WindowWidth, std::max(work.w, 1));
    s->WindowHeight = std::min(s->WindowHeight, std::max(work.h, 1));
    if (s->WindowPosX == 0) s->WindowPosX = work.x + (work.w - s->WindowWidth) / 2;
    if (s->WindowPosY == 0) s->WindowPosY = work.y + (work.h - s->WindowHeight) / 2;
    // Wholly inside the virtual screen (not only 256 pixels of it): without a
    // window manager nobody can drag the window back, and the window buttons
    // sit at its right edge.
    s->WindowPosX = std::max(virt.x, std::min(s->WindowPosX, virt.x + virt.w - s->WindowWidth));
    s->WindowPosY = std::max(virt.y, std::min(s->WindowPosY, virt.y + virt.h - s->WindowHeight));
}

bool Covers(ScreenRect window, ScreenRect area) {
    // In 64 bits: the edges of a damaged rectangle must not overflow.
    return window.x <= area.x && window.y <= area.y &&
           int64_t(window.x) + window.w >= int64_t(area.x) + area.w &&
           int64_t(window.y) + window.h >= int64_t(area.y) + area.h;
}

void MinimumWindowSize(float uiScale, int* w, int* h) {
    *w = int(880.0f * uiScale);
    *h = int(540.0f * uiScale);
}

ScreenRect FitWindowForScale(ScreenRect window, float uiScale, const ScreenRect* work) {
    int minW = 0, minH = 0;
    MinimumWindowSize(uiScale, &minW, &minH);
    ScreenRect r = window;
    r.w = std::max(window.w, minW);
    r.h = std::max(window.h, minH);
    if (work != nullptr) {
        if (r.x + r.w > work->x + work->w) r.x = work->x + work->w - r.w;
        if (r.y + r.h > work->y + work->h) r.y = work->y + work->h - r.h;
    }
    return r;
}

}  // namespace input
