#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
// Xvfb runs without a window manager, so the atoms that a window manager
// would define do not exist, and JUCE 8.0.6 then asks the server for property
// 0 of a new window; outside a JUCE application nothing catches that X error
// and Xlib ends the program. Linked into a test program, this
// defines them before JUCE connects, and keeps a connection open for the whole
// run because the server forgets its atoms when its last client leaves.
class XServerAtoms
{
public:
    XServerAtoms() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        for (auto* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~XServerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    Display* display;
};

const XServerAtoms keepAtomsDefined;
} // namespace
