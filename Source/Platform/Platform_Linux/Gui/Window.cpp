#include "Platform/Platform_Linux/Gui/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "App/Gui/HitTest.h"
#include "App/WindowMode.h"
#include "Base/Clock.h"
#include "Base/Log.h"
#include "Base/Settings.h"

// Last: Xlib's macros (None, Success, Bool ...) must not meet the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool StartVideo() {
    // SIGINT/SIGTERM stay with the program's own orderly shut-down.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Touch gives finger events; mouse events synthesised from it are ignored.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "ORVEX Studio: could not start the display (%s)\n", SDL_GetError());
        LOGF(LOG_ERROR, LOG_SRC_MAIN, "SDL_Init failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

void StopVideo() {
    // The display connection stays open until the process ends: closing it
    // unloads the GL driver, whose process-lifetime allocations would then
    // show up as leaks of an unknown module. Timers and events are done.
    SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

void DisplayAreas(input::ScreenRect* work, input::ScreenRect* virt) {
    SDL_Rect r{0, 0, 1280, 800};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
    *work = input::ScreenRect{r.x, r.y, r.w, r.h};
    int left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect d;
        if (SDL_GetDisplayBounds(i, &d) != 0) continue;
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + d.w);
        bottom = std::max(bottom, d.y + d.h);
    }
    *virt = input::ScreenRect{left, top, right - left, bottom - top};
}

SDL_Window* CreateMainWindow(const Settings& settings, const char* title) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    const Settings& s = settings;
    SDL_Window* window = SDL_CreateWindow(title, s.WindowPosX, s.WindowPosY, std::max(1, s.WindowWidth),
                                          std::max(1, s.WindowHeight),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                                              SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        std::fprintf(stderr, "ORVEX Studio: could not create the window (%s)\n", SDL_GetError());
        LOGF(LOG_ERROR, LOG_SRC_MAIN, "SDL_CreateWindow failed: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        std::fprintf(stderr,
                     "ORVEX Studio needs OpenGL 3.3 (core profile), which this display does not offer (%s)\n",
                     SDL_GetError());
        LOGF(LOG_ERROR, LOG_SRC_MAIN, "SDL_GL_CreateContext failed: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    return window;
}

void DestroyMainWindow(SDL_Window* window) {
    if (window == nullptr) return;
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

namespace {

// The installed hit test; SDL calls back on the UI thread's event pump.
HitTestFunction g_hitTest;

SDL_HitTestResult HitTestCallback(SDL_Window* window, const SDL_Point* p, void*) {
    if (!g_hitTest) return SDL_HITTEST_NORMAL;
    int w = 0, h = 0;
    RealWindowSize(window, &w, &h);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) {
        // A maximized window is not resized or moved by its edges.
        const input::HitResult hit = g_hitTest(p->x, p->y, w, h, true);
        return hit == input::HitResult::Caption ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
    }
    switch (g_hitTest(p->x, p->y, w, h, false)) {
        case input::HitResult::Caption: return SDL_HITTEST_DRAGGABLE;
        case input::HitResult::TopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
        case input::HitResult::Top: return SDL_HITTEST_RESIZE_TOP;
        case input::HitResult::TopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case input::HitResult::Right: return SDL_HITTEST_RESIZE_RIGHT;
        case input::HitResult::BottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case input::HitResult::Bottom: return SDL_HITTEST_RESIZE_BOTTOM;
        case input::HitResult::BottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case input::HitResult::Left: return SDL_HITTEST_RESIZE_LEFT;
        case input::HitResult::Pass: break;
    }
    return SDL_HITTEST_NORMAL;
}

}  // namespace

void InstallHitTest(SDL_Window* window, HitTestFunction hitTest, float uiScale) {
    g_hitTest = std::move(hitTest);
    if (SDL_SetWindowHitTest(window, HitTestCallback, nullptr) != 0) {
        LOGF(LOG_INFO, LOG_SRC_PLATFORM, "SDL_SetWindowHitTest not available: %s", SDL_GetError());
    }
    UpdateMinimumSize(window, uiScale);
}

void UpdateMinimumSize(SDL_Window* window, float uiScale) {
    int w = 0, h = 0;
    input::MinimumWindowSize(uiScale, &w, &h);
    SDL_SetWindowMinimumSize(window, std::max(1, w), std::max(1, h));
}

int WindowDpi(SDL_Window* window) {
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0) || !std::isfinite(hdpi)) {
        return 96;
    }
    const int dpi = int(std::lround(hdpi));
    // Displays that report nonsense (no physical size) count as unknown.
    return (dpi < 48 || dpi > 960) ? 96 : dpi;
}

// ---- window modes --------------------------------------------------------------

namespace {

// A window manager honours a full-screen request within this time (a busy
// machine included); after it the program covers the display itself.
constexpr int64_t kWindowManagerWait_us = 2000000;

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
};

bool X11Of(SDL_Window* window, X11Window* x) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return false;
    x->display = info.info.x11.display;
    x->window = info.info.x11.window;
    return true;
}

// Errors of the property reads below (a window named by a stale property
// may be gone): counted, not fatal as Xlib's default handler would make them.
int g_x11Errors = 0;  // UI thread, only while CountX11Errors is installed
int CountX11Errors(Display*, XErrorEvent*) {
    ++g_x11Errors;
    return 0;
}

// The window named by a window's WINDOW property; 0 when there is none.
::Window WindowProperty(Display* display, ::Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return named;
}

// An EWMH window manager names its check window on the root window, and the
// check window names itself (a property left by a window manager that has
// ended names a window that is gone or names nothing).
bool X11HasWindowManager(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window named = WindowProperty(display, DefaultRootWindow(display), check);
    if (named == 0) return false;
    XSync(display, False);
    g_x11Errors = 0;
    XErrorHandler previous = XSetErrorHandler(CountX11Errors);
    const ::Window self = WindowProperty(display, named, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_x11Errors == 0 && self == named;
}

// The whole display the window is on, or its usable area.
input::ScreenRect DisplayArea(SDL_Window* window, bool usable) {
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) display = 0;
    SDL_Rect r{0, 0, 0, 0};
    if (!usable || SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    return input::ScreenRect{r.x, r.y, r.w, r.h};
}

// The program's own full screen or maximize: the window over `area`, on top.
void PlaceOver(SDL_Window* window, input::ScreenRect area, const char* mode, AppliedWindowMode& applied) {
    SDL_SetWindowPosition(window, area.x, area.y);
    SDL_SetWindowSize(window, std::max(1, area.w), std::max(1, area.h));
    SDL_RaiseWindow(window);
    applied.byProgram = true;
    LOGF(LOG_INFO, LOG_SRC_PLATFORM, "ApplyWindowMode | %s by the program: %d,%d %dx%d", mode, area.x, area.y, area.w,
         area.h);
}

}  // namespace

void RealWindowSize(SDL_Window* window, int* width, int* height) {
    X11Window x;
    ::Window root = 0;
    int px = 0, py = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (X11Of(window, &x) && XGetGeometry(x.display, x.window, &root, &px, &py, &w, &h, &border, &depth) != 0) {
        *width = int(w);
        *height = int(h);
        return;
    }
    SDL_GL_GetDrawableSize(window, width, height);
}

input::ScreenRect RealWindowRect(SDL_Window* window) {
    input::ScreenRect r;
    X11Window x;
    ::Window child = 0;
    if (X11Of(window, &x) &&
        XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &r.x, &r.y, &child)) {
        RealWindowSize(window, &r.w, &r.h);
        return r;
    }
    SDL_GetWindowPosition(window, &r.x, &r.y);
    SDL_GL_GetDrawableSize(window, &r.w, &r.h);
    return r;
}

bool DesktopManagesWindows(SDL_Window* window) {
    X11Window x;
    return !X11Of(window, &x) || X11HasWindowManager(x.display);
}

void ApplyWindowMode(SDL_Window* window, Settings& settings, int32_t& pending, AppliedWindowMode& applied) {
    const int32_t request = pending;
    if (request == WindowModeNone) return;
    Settings& s = settings;
    if (request == WindowModeToggleFullscreen) s.WindowFullscreen = !s.WindowFullscreen;
    if (request == WindowModeMaximize) {
        s.WindowMaximized = true;
        s.WindowFullscreen = false;
    }
    if (request == WindowModeRestore) s.WindowMaximized = s.WindowFullscreen = false;
    if (s.TabletMode) s.WindowMaximized = s.WindowFullscreen = true;
    pending = WindowModeNone;
    if (request == WindowModeMinimize) {
        SDL_MinimizeWindow(window);
        return;
    }
    SDL_ShowWindow(window);
    // Asked again at every change: a window manager may start or end while
    // the Studio runs (a kiosk session's own comes up after it).
    const bool managed = DesktopManagesWindows(window);
    X11Window x;
    applied.checkUntil_us = 0;
    if (s.WindowFullscreen) {
        if (!managed) {
            PlaceOver(window, DisplayArea(window, false), "full screen", applied);
            return;
        }
        applied.byProgram = false;
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Only X11 can be asked where the window really is.
        if (X11Of(window, &x)) applied.checkUntil_us = MonotonicUs() + kWindowManagerWait_us;
    } else if (s.WindowMaximized) {
        SDL_SetWindowFullscreen(window, 0);
        if (!managed) {
            PlaceOver(window, DisplayArea(window, true), "maximized", applied);
            return;
        }
        applied.byProgram = false;
        SDL_MaximizeWindow(window);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if (managed) SDL_RestoreWindow(window);
        applied.byProgram = false;
        SDL_SetWindowPosition(window, s.WindowPosX, s.WindowPosY);
        SDL_SetWindowSize(window, std::max(1, s.WindowWidth), std::max(1, s.WindowHeight));
    }
}

void CheckWindowMode(SDL_Window* window, const Settings& settings, AppliedWindowMode& applied) {
    if (applied.checkUntil_us == 0) return;
    if (!settings.WindowFullscreen) {
        applied.checkUntil_us = 0;
        return;
    }
    const input::ScreenRect area = DisplayArea(window, false);
    if (input::Covers(RealWindowRect(window), area)) {
        applied.checkUntil_us = 0;
        return;
    }
    if (MonotonicUs() < applied.checkUntil_us) return;
    applied.checkUntil_us = 0;
    LOGF(LOG_WARN, LOG_SRC_PLATFORM,
         "CheckWindowMode | the window manager did not make the window full screen within %d ms",
         int(kWindowManagerWait_us / 1000));
    SDL_SetWindowFullscreen(window, 0);
    PlaceOver(window, area, "full screen", applied);
}

void FitWindowToScale(SDL_Window* window, const Settings& settings, float uiScale) {
    UpdateMinimumSize(window, uiScale);
    const Settings& s = settings;
    if (s.WindowFullscreen || s.WindowMaximized) return;
    input::ScreenRect current;
    SDL_GetWindowPosition(window, &current.x, &current.y);
    current.w = s.WindowWidth;
    current.h = s.WindowHeight;
    // The work area of the display the window is on (not the first display),
    // so a window on another monitor is kept there; without one only the
    // size changes.
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect area{0, 0, 0, 0};
    const bool haveWork = display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0;
    const input::ScreenRect work{area.x, area.y, area.w, area.h};
    const input::ScreenRect r = input::FitWindowForScale(current, uiScale, haveWork ? &work : nullptr);
    if (haveWork) SDL_SetWindowPosition(window, r.x, r.y);
    SDL_SetWindowSize(window, r.w, r.h);
}

void RecordWindowGeometry(SDL_Window* window, Settings& settings) {
    const uint32_t flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED)) {
        return;
    }
    if (settings.WindowFullscreen || settings.WindowMaximized) return;
    SDL_GetWindowPosition(window, &settings.WindowPosX, &settings.WindowPosY);
    SDL_GetWindowSize(window, &settings.WindowWidth, &settings.WindowHeight);
}

void RaiseMainWindow(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}
