// tenrik_test_trayhost: the notification area of the end-to-end test's X server. A bare X server
// has none, so the program's tray icon would not be shown and its menu not reachable with real
// input. This is a small system tray after the freedesktop.org protocol: it owns the selection
// "_NET_SYSTEM_TRAY_S<screen>", announces itself with a MANAGER message and embeds every icon
// that asks to dock (XEmbed) into its own window at the top right of the screen. It prints
// "ready" once it owns the selection and runs until it is terminated.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kIconSize = 32;
constexpr long kRequestDock = 0;
constexpr long kEmbeddedNotify = 0;

void send(Display *dpy, Window to, Atom type, long a, long b, long c, long d, long e, long mask)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a;
    ev.xclient.data.l[1] = b;
    ev.xclient.data.l[2] = c;
    ev.xclient.data.l[3] = d;
    ev.xclient.data.l[4] = e;
    XSendEvent(dpy, to, False, mask, &ev);
}

} // namespace

int main()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "trayhost: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const Atom selection = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    const Atom manager = XInternAtom(dpy, "MANAGER", False);
    const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom xembed = XInternAtom(dpy, "_XEMBED", False);
    const Atom orientation = XInternAtom(dpy, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    const Atom visual = XInternAtom(dpy, "_NET_SYSTEM_TRAY_VISUAL", False);

    // Room for eight icons in a row; override-redirect, since there is no window manager.
    const int width = kIconSize * 8;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy, screen);
    attributes.event_mask = SubstructureNotifyMask;
    const Window tray = XCreateWindow(dpy, root, DisplayWidth(dpy, screen) - width, 0, width, kIconSize, 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    const long horizontal = 0;
    XChangeProperty(dpy, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&horizontal), 1);
    const long visualId = static_cast<long>(XVisualIDFromVisual(DefaultVisual(dpy, screen)));
    XChangeProperty(dpy, tray, visual, XA_VISUALID, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&visualId), 1);
    XMapRaised(dpy, tray);

    XSetSelectionOwner(dpy, selection, tray, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != tray) {
        std::fprintf(stderr, "trayhost: another tray owns the selection\n");
        return 1;
    }
    send(dpy, root, manager, CurrentTime, static_cast<long>(selection), static_cast<long>(tray), 0, 0,
         StructureNotifyMask);
    XFlush(dpy);
    std::printf("ready\n");
    std::fflush(stdout);

    int docked = 0;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == kRequestDock) {
            const auto icon = static_cast<Window>(ev.xclient.data.l[2]);
            XReparentWindow(dpy, icon, tray, (docked++ % 8) * kIconSize, 0);
            XResizeWindow(dpy, icon, kIconSize, kIconSize);
            send(dpy, icon, xembed, CurrentTime, kEmbeddedNotify, 0, static_cast<long>(tray), 0, NoEventMask);
            XMapRaised(dpy, icon);
            XFlush(dpy);
            std::printf("docked %lu\n", icon);
            std::fflush(stdout);
        }
    }
}
