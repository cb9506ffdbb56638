/*
 * Routes Xlib's error callbacks to the handlers given to WatchDisplayErrors and remembers whether
 * the display was lost. Xlib's error handlers are process-wide functions, so the handlers and the
 * lost flag are kept in static state, without a lock. A refused request is reported and, if it
 * shows the program's own window gone, also goes through MarkLost, as a broken connection does.
 */
#include "platform/display_errors.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "platform/error_text.h"

namespace hmi::platform {
namespace {

DisplayErrorHandlers& Handlers() {
    static DisplayErrorHandlers handlers;
    return handlers;
}

bool lost = false;

void MarkLost(const std::string& cause) {
    // The flag is set before the callback runs and even without one, so connection_lost is called
    // at most once per WatchDisplayErrors.
    if (!std::exchange(lost, true) && Handlers().connection_lost) Handlers().connection_lost(cause);
}

int OnRequestRefused(Display* display, XErrorEvent* error) {
    char name[128] = {};
    XGetErrorText(display, error->error_code, name, sizeof name);
    char text[320];
    std::snprintf(text, sizeof text, "display server refused a request: %s (request %u.%u, resource 0x%lx, serial %lu)",
                  name, static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                  error->resourceid, error->serial);
    if (Handlers().request_refused) Handlers().request_refused(text);
    if (error->error_code == BadWindow && Handlers().own_window != 0 && error->resourceid == Handlers().own_window) {
        char cause[128];
        std::snprintf(cause, sizeof cause, "window 0x%lx destroyed by another client of the display",
                      Handlers().own_window);
        MarkLost(cause);
    }
    return 0;
}

int OnConnectionLost(Display* display) {
    // Read before anything else can change it: the reason the connection broke.
    const int error_number = errno;
    const char* name = DisplayString(display);
    // With errno 0 or EAGAIN there is no system failure to name, so the cause reads as closed by
    // the server; ECONNRESET, say, gives the system's text.
    std::string cause = std::string("display connection to ") + (name != nullptr ? name : "?") + " lost: " +
                        (error_number == 0 || error_number == EAGAIN ? std::string("the display server closed it")
                                                                     : ErrorText(error_number));
    MarkLost(cause);
    return 0;
}

// Returning here instead of ending the process leaves the connection marked dead.
void KeepRunningAfterLoss(Display*, void*) {}

}  // namespace

void WatchDisplayErrors(DisplayErrorHandlers handlers) {
    Handlers() = std::move(handlers);
    lost = false;
    XSetIOErrorHandler(OnConnectionLost);
    // Xlib ends the process once the I/O error handler returns, unless this per-connection exit
    // handler is replaced; finding the connection needs a GLX context current on the thread.
    if (Display* display = glXGetCurrentDisplay(); display != nullptr)
        XSetIOErrorExitHandler(display, KeepRunningAfterLoss, nullptr);
    KeepWatchingDisplayErrors();
}

void KeepWatchingDisplayErrors() { XSetErrorHandler(OnRequestRefused); }

void ForgetDisplayErrorHandlers() { Handlers() = {}; }

bool DisplayConnectionLost() { return lost; }

}  // namespace hmi::platform
