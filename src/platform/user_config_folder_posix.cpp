/*
 * Picks the folder from the environment alone; nothing is created or checked on disk.
 */
#include "platform/user_config_folder.h"

#include <cstdlib>
#include <string_view>

namespace hmi::platform {
namespace {

// An empty or relative value counts as if the variable were unset.
bool IsAbsoluteValue(const char* value) { return value != nullptr && std::string_view(value).starts_with('/'); }

}  // namespace

std::filesystem::path UserConfigFolder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsoluteValue(config_home)) return config_home;
    const char* home = std::getenv("HOME");
    if (IsAbsoluteValue(home)) return std::filesystem::path(home) / ".config";
    return {};
}

}  // namespace hmi::platform
