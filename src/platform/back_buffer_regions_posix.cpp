/*
 * Copies rectangles of the back buffer to the window through the GLX_MESA_copy_sub_buffer
 * extension. Find looks the function up and stores it with the current display and drawable; Show
 * uses those three and does nothing until Find has succeeded.
 */
#include "platform/back_buffer_regions.h"

#include <cstring>

#include <GL/glx.h>

namespace hmi::platform {
namespace {

bool HasExtension(const char* extensions, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; at != nullptr && (at = std::strstr(at, name)) != nullptr; at += length) {
        // A match counts only as a whole space-separated word, so a longer extension name that
        // contains this one is passed over.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

}  // namespace

bool BackBufferRegions::Find() {
    copy_ = nullptr;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) return false;
    if (!HasExtension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer"))
        return false;
    // The extension string is checked first because this lookup may return a non-null pointer even
    // for a function the driver does not support.
    const auto function = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    if (function == nullptr) return false;
    display_ = display;
    drawable_ = drawable;
    copy_ = function;
    return true;
}

void BackBufferRegions::Show(int x, int y, int width, int height) const {
    if (copy_ != nullptr && width > 0 && height > 0)
        reinterpret_cast<CopySubBuffer>(copy_)(static_cast<Display*>(display_), drawable_, x, y, width, height);
}

}  // namespace hmi::platform
