#include <link.h>

#include <string_view>

#include <gtest/gtest.h>

#include "platform/graphics_driver_residency.h"
#include "window/graphics_device.h"
#include "xvfb_fixture.h"

namespace {

bool GraphicsDriverLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
                   return name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so") ? 1 : 0;
               },
               nullptr) != 0;
}

// The window library unloads the driver when it ends; kept, the driver stays until the process
// ends, so the leak check at exit can still see into its memory.
TEST(GraphicsDriverResidency, KeptDriverOutlivesTheWindowLibrary) {
    XvfbDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb did not start";
    {
        GraphicsDevice device;
        WindowOptions options;
        options.title = "driver";
        options.class_name = "AI.Rididod.Editor";
        options.rect = WindowRect{0, 0, 200, 100};
        ASSERT_TRUE(device.Create(options)) << device.error();
        ASSERT_TRUE(GraphicsDriverLoaded()) << "the context runs on a driver of its own";
        hmi::platform::KeepGraphicsDriversLoaded();
    }
    EXPECT_TRUE(GraphicsDriverLoaded());
}

}  // namespace
