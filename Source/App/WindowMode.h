// Requests for the window's mode, made by the UI (title-bar buttons, keys)
// and applied by the window glue once per frame, and how the applied mode
// was put in place. UI thread only.
#pragma once

#include <cstdint>

// WindowModeRequest values.
enum WindowModeRequestKind : int32_t {
    WindowModeNone = 0,
    WindowModeApply = 1,
    WindowModeToggleFullscreen = 2,
    WindowModeMaximize = 3,
    WindowModeMinimize = 4,
    WindowModeRestore = 5,
};

// How the current full screen or maximized window was put in place (UI
// thread; written by the window glue).
struct AppliedWindowMode {
    // The Studio sized and placed the window over the display (full screen)
    // or its usable area (maximized) itself, because the desktop cannot
    // honour the request (no window manager). Left by putting the normal
    // geometry back.
    bool byProgram = false;
    // A full-screen request handed to the window manager is checked until
    // this time (monotonic microseconds; 0 none): a window that does not
    // cover its display by then is placed by the program.
    int64_t checkUntil_us = 0;
};

// The window-mode keys.
enum class WindowKey { F11, Escape };

// The request a key press makes: F11 toggles full screen, Escape leaves it.
// Neither does anything in tablet mode (its window stays full screen, with
// its title bar always on screen), and Escape stays with the UI while the UI
// uses it (`uiTakesEscape`: a text field being edited, a popup open).
int32_t WindowModeRequestForKey(WindowKey key, bool fullscreen, bool tabletMode, bool uiTakesEscape);
