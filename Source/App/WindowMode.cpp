/*
 * Turns a window-mode key into a request: none in tablet mode, F11 toggles full screen, and Escape
 * leaves full screen unless the UI claims it.
 */
#include "App/WindowMode.h"

int32_t WindowModeRequestForKey(WindowKey key, bool fullscreen, bool tabletMode, bool uiTakesEscape) {
    if (tabletMode) return WindowModeNone;
    switch (key) {
        case WindowKey::F11: return WindowModeToggleFullscreen;
        case WindowKey::Escape: return fullscreen && !uiTakesEscape ? WindowModeToggleFullscreen : WindowModeNone;
    }
    return WindowModeNone;
}
