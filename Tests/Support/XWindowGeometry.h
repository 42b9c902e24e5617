// Where a program's top-level window really is on the test's display
// ($DISPLAY), asked of the X server: position on the screen (root pixels),
// size, and whether it is mapped. What the window manager (or the program
// itself, where there is none) made of the window, not what the program
// asked for.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace testsupport {

struct XWindowRect {
    bool found = false;     // a window of that title exists
    bool viewable = false;  // it is mapped and all its ancestors are
    int x = 0, y = 0, w = 0, h = 0;

    bool Covers(int left, int top, int width, int height) const {
        return viewable && x <= left && y <= top && x + w >= left + width && y + h >= top + height;
    }
    bool Is(int left, int top, int width, int height) const {
        return viewable && x == left && y == top && w == width && h == height;
    }
    bool Inside(int left, int top, int width, int height) const {
        return viewable && x >= left && y >= top && x + w <= left + width && y + h <= top + height;
    }
};

namespace detail {

inline bool Titled(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    const bool same = XFetchName(display, window, &name) != 0 && name != nullptr && title == name;
    if (name != nullptr) XFree(name);
    return same;
}

// Depth-first below `parent` (a window manager puts the program's window
// inside a frame of its own). The first viewable match wins.
inline Window FindTitled(Display* display, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (depth > 4 || XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) == 0) continue;
        if (a.map_state == IsViewable && Titled(display, children[i], title)) found = children[i];
        if (found == 0) found = FindTitled(display, children[i], title, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace detail

// The viewable top-level window titled `title` on $DISPLAY; `found` false
// when there is none (not yet mapped, or no display).
inline XWindowRect WindowGeometry(const std::string& title) {
    XWindowRect r;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return r;
    const Window root = DefaultRootWindow(display);
    const Window window = detail::FindTitled(display, root, title, 0);
    XWindowAttributes a{};
    Window child = 0;
    if (window != 0 && XGetWindowAttributes(display, window, &a) != 0 &&
        XTranslateCoordinates(display, window, root, 0, 0, &r.x, &r.y, &child) != 0) {
        r.found = true;
        r.viewable = a.map_state == IsViewable;
        r.w = a.width;
        r.h = a.height;
    }
    XCloseDisplay(display);
    return r;
}

// The size of $DISPLAY's screen; 0 x 0 without a display.
inline void ScreenSize(int* width, int* height) {
    *width = *height = 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
}

}  // namespace testsupport
