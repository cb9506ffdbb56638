#pragma once

#include <functional>
#include <string>

namespace hmi::platform {

// The display server's errors, which the default handlers of the window system's client library
// answer by ending the process with a line on the standard error only. With these handlers a
// refused request is reported and the program goes on, and a lost connection is reported and
// leaves the program to end in order: its client library then answers every further call on
// the connection without reaching the server.
struct DisplayErrorHandlers {
    // A request was refused; the text names the error, the request and the resource.
    std::function<void(const std::string& text)> request_refused;
    // The connection is gone; the text says why.
    std::function<void(const std::string& cause)> connection_lost;
    // The program's own window as the display server names it; 0 for none. Another client that
    // destroys it leaves nothing to show or ask in: it counts as the connection lost, and every
    // answer about the window after that, which the server refused, is never used.
    unsigned long own_window = 0;
};

// Installs the handlers for the connection of the OpenGL context current on this thread (the
// GUI thread). The window library puts the
// default request handler back after checks of its own, so the caller keeps calling
// KeepWatchingDisplayErrors before it hands the connection to the library again.
void WatchDisplayErrors(DisplayErrorHandlers handlers);
void KeepWatchingDisplayErrors();
// Drops the handlers' calls (their owner goes); errors are then passed over.
void ForgetDisplayErrorHandlers();

// Whether the connection, or the program's own window, was lost since WatchDisplayErrors.
bool DisplayConnectionLost();

}  // namespace hmi::platform
