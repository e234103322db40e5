/*
 * Closes a window as a window manager's close button does: it sends a WM_PROTOCOLS client message
 * carrying WM_DELETE_WINDOW to the window's X id, over a connection opened and closed on each
 * call.
 */
#include "ProbeSupport.h"

#include <QWidget>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace probe
{
  bool CloseFromTitleBar(QWidget* window)
  {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
      return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window->winId());
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    // XSync makes the server receive the event before the connection is closed.
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
  }
}
