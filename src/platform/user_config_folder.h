#pragma once

#include <filesystem>

namespace hmi::platform {

// The user's folder for configuration (the roaming profile on Windows): $XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config; empty when neither gives an absolute path.
std::filesystem::path UserConfigFolder();

}  // namespace hmi::platform
