/*
 * Walks the modules loaded at the time of the call and pins each Mesa driver, so one loaded later
 * needs another call.
 */
#include "platform/graphics_driver_residency.h"

#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace hmi::platform {

namespace {

// Mesa's drivers: <libdir>/dri/<name>_dri.so.
bool IsGraphicsDriver(std::string_view path) {
    return path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so");
}

}  // namespace

void KeepGraphicsDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD loads nothing new; it lets RTLD_NODELETE be added to the module already
            // there.
            if (info->dlpi_name != nullptr && IsGraphicsDriver(info->dlpi_name))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero continues the walk; anything else would end it here.
            return 0;
        },
        nullptr);
}

}  // namespace hmi::platform
