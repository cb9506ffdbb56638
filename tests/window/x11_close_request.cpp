#include "x11_close_request.h"

#include <dlfcn.h>

namespace {

// The client-message event of the X protocol library, as its 64-bit ABI lays it out, padded to
// the size of its event union. Declared here so that the test needs no X development headers.
struct ClientMessageEvent {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long data[5];
};

union AnyEvent {
    ClientMessageEvent client;
    long pad[24];
};

constexpr int kClientMessage = 33;

}  // namespace

// Xlib is already loaded with the window library; its functions are looked up so that the test
// does not link it by name.
bool SendWindowCloseRequest(unsigned long x11_window) {
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, AnyEvent*);
    using Flush = int (*)(void*);
    using CloseDisplay = int (*)(void*);
    const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(RTLD_DEFAULT, "XOpenDisplay"));
    const auto intern_atom = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    const auto send_event = reinterpret_cast<SendEvent>(dlsym(RTLD_DEFAULT, "XSendEvent"));
    const auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    const auto close_display = reinterpret_cast<CloseDisplay>(dlsym(RTLD_DEFAULT, "XCloseDisplay"));
    if (!open_display || !intern_atom || !send_event || !flush || !close_display) return false;
    void* peer = open_display(nullptr);
    if (peer == nullptr) return false;
    AnyEvent event{};
    event.client.type = kClientMessage;
    event.client.window = x11_window;
    event.client.message_type = intern_atom(peer, "WM_PROTOCOLS", 0);
    event.client.format = 32;
    event.client.data[0] = static_cast<long>(intern_atom(peer, "WM_DELETE_WINDOW", 0));
    event.client.data[1] = 0;  // CurrentTime
    const bool sent = send_event(peer, x11_window, 0, 0, &event) != 0;
    flush(peer);
    close_display(peer);
    return sent;
}
