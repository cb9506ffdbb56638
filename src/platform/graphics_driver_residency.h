#pragma once

namespace hmi::platform {

// Keeps the graphics drivers that the OpenGL library has loaded in memory until the process
// ends. Only the sanitizer build needs it: its leak check runs after the driver would have been
// unloaded, when the driver's own allocations no longer carry a module name to be told apart by.
void KeepGraphicsDriversLoaded();

}  // namespace hmi::platform
