#include "platform/termination_request.h"

#include <signal.h>

#include <initializer_list>

namespace hmi::platform {
namespace {

volatile sig_atomic_t requested = 0;

void OnTerminationSignal(int) { requested = 1; }

}  // namespace

void WatchTerminationRequests() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // The handler goes after its first signal: one that hangs the shutdown is not waited for.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TakeTerminationRequest() {
    if (requested == 0) return false;
    requested = 0;
    return true;
}

}  // namespace hmi::platform
