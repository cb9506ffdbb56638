// Loaded into a program under test ahead of Xlib: once the file named by
// RIDIDOD_TEST_BREAK_DISPLAY_WHEN exists, the next window-size request finds its connection
// closed, as when the display server goes away in the middle of a frame. From then on each
// request that answers into the caller's memory leaves garbage there, as Xlib leaves whatever
// the memory held when a dead connection gives no answer. (A property request is left alone:
// Xlib clears its answer first.)
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int broken = 0;
static const unsigned char kGarbage = 0x80;

static void BreakWhenAsked(Display* display) {
    if (broken) return;
    const char* marker = getenv("RIDIDOD_TEST_BREAK_DISPLAY_WHEN");
    if (marker == NULL || access(marker, F_OK) != 0) return;
    broken = 1;
    shutdown(ConnectionNumber(display), SHUT_RDWR);
}

static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

// What a dead connection leaves in an answer it never wrote.
#define GARBLE(answer) memset((answer), kGarbage, sizeof *(answer))

Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
    Status (*real)(Display*, Window, XWindowAttributes*) = Real("XGetWindowAttributes");
    BreakWhenAsked(display);
    if (broken) GARBLE(attributes);
    return real(display, window, attributes);
}

Bool XTranslateCoordinates(Display* display, Window from, Window to, int x, int y, int* to_x, int* to_y,
                           Window* child) {
    Bool (*real)(Display*, Window, Window, int, int, int*, int*, Window*) = Real("XTranslateCoordinates");
    if (broken) {
        GARBLE(to_x);
        GARBLE(to_y);
        GARBLE(child);
    }
    return real(display, from, to, x, y, to_x, to_y, child);
}

Bool XQueryPointer(Display* display, Window window, Window* root, Window* child, int* root_x, int* root_y, int* x,
                   int* y, unsigned int* mask) {
    Bool (*real)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = Real("XQueryPointer");
    if (broken) {
        GARBLE(root);
        GARBLE(child);
        GARBLE(root_x);
        GARBLE(root_y);
        GARBLE(x);
        GARBLE(y);
        GARBLE(mask);
    }
    return real(display, window, root, child, root_x, root_y, x, y, mask);
}
