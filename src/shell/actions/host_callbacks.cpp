/*
 * Stores the host's image functions, the loader in the display state and the other two on the
 * runtime object; display_state must already exist.
 */
#include <utility>

#include "app/runtime_hmi.h"
#include "display/display_state.h"

void RuntimeHmi::InstallHostCallbacks(std::function<HmiImage(const std::filesystem::path& path)> load,
                                      std::function<std::filesystem::path()> choose, std::function<void()> clear) {
    display_state->load_image = std::move(load);
    choose_image_file = std::move(choose);
    clear_image_cache = std::move(clear);
}
