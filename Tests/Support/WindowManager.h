// A real window manager (Debian's openbox) on the test's display
// ($DISPLAY), for the tests that check what a desktop with one makes of the
// Studio's window requests. Ready() waits until it manages the screen: its
// check window is named on the root window (_NET_SUPPORTING_WM_CHECK) and
// names itself, as EWMH asks. It ends with the object.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/Wait.h"

namespace testsupport {

class WindowManager {
public:
    // `folder`: where its output and its (empty) configuration home go.
    explicit WindowManager(const std::filesystem::path& folder) {
        const std::filesystem::path home = folder / "wm-home";
        std::filesystem::create_directories(home);
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"},
            std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string()},
            (folder / "openbox.out").string());
    }
    ~WindowManager() {
        if (process_) process_->Terminate(std::chrono::seconds(10));
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static bool Installed() { return std::filesystem::exists("/usr/bin/openbox"); }

    // True once the window manager manages the screen (within `limit`).
    bool Ready(std::chrono::milliseconds limit) {
        return process_ && process_->Started() && WaitUntil([] { return Managing(); }, limit);
    }

    // Whether any EWMH window manager manages $DISPLAY's screen now.
    static bool Managing() {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        // The named window may be gone (a window manager that ended): an
        // error then, which must not end the test as Xlib's default would.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const Window named = Named(display, DefaultRootWindow(display), check);
        const bool managing = named != 0 && Named(display, named, check) == named;
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
        return managing;
    }

private:
    static Window Named(Display* display, Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window named = 0;
        if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
            named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return named;
    }

    std::unique_ptr<ChildProcess> process_;
};

}  // namespace testsupport
