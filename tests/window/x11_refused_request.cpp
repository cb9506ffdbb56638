#include "x11_refused_request.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

bool SendRefusedRequest() {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) return false;
    // Resource ids of a client lie above its base; 1 belongs to no one.
    XUnmapWindow(display, 1);
    XSync(display, False);
    return true;
}
