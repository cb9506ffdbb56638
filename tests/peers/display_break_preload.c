// Loaded into a program under test ahead of Xlib: once the file named by
// RIDIDOD_TEST_BREAK_DISPLAY_WHEN exists, the next window-size request finds its connection
// closed, as when the display server goes away in the middle of a frame. From then on each
// request that answers into the caller's memory leaves garbage there, as Xlib leaves whatever
// the memory held when a dead connection gives no answer.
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

Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
    Status (*real)(Display*, Window, XWindowAttributes*) = Real("XGetWindowAttributes");
    BreakWhenAsked(display);
    if (broken) memset(attributes, kGarbage, sizeof *attributes);
    return real(display, window, attributes);
}

int XGetWindowProperty(Display* display, Window window, Atom property, long offset, long length, Bool remove,
                       Atom wanted, Atom* type, int* format, unsigned long* count, unsigned long* bytes_after,
                       unsigned char** value) {
    int (*real)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                unsigned char**) = Real("XGetWindowProperty");
    if (broken) {
        memset(type, kGarbage, sizeof *type);
        memset(format, kGarbage, sizeof *format);
        memset(count, kGarbage, sizeof *count);
        memset(bytes_after, kGarbage, sizeof *bytes_after);
        memset(value, kGarbage, sizeof *value);
    }
    return real(display, window, property, offset, length, remove, wanted, type, format, count, bytes_after, value);
}

Bool XTranslateCoordinates(Display* display, Window from, Window to, int x, int y, int* to_x, int* to_y,
                           Window* child) {
    Bool (*real)(Display*, Window, Window, int, int, int*, int*, Window*) = Real("XTranslateCoordinates");
    if (broken) {
        memset(to_x, kGarbage, sizeof *to_x);
        memset(to_y, kGarbage, sizeof *to_y);
        memset(child, kGarbage, sizeof *child);
    }
    return real(display, from, to, x, y, to_x, to_y, child);
}

Bool XQueryPointer(Display* display, Window window, Window* root, Window* child, int* root_x, int* root_y,
                   int* x, int* y, unsigned int* mask) {
    Bool (*real)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = Real("XQueryPointer");
    if (broken) {
        memset(root, kGarbage, sizeof *root);
        memset(child, kGarbage, sizeof *child);
        memset(root_x, kGarbage, sizeof *root_x);
        memset(root_y, kGarbage, sizeof *root_y);
        memset(x, kGarbage, sizeof *x);
        memset(y, kGarbage, sizeof *y);
        memset(mask, kGarbage, sizeof *mask);
    }
    return real(display, window, root, child, root_x, root_y, x, y, mask);
}
