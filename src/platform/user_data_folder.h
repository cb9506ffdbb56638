#pragma once

#include <filesystem>

namespace hmi::platform {

// The user's folder for per-computer application data (LOCALAPPDATA on Windows):
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither
// variable gives a usable absolute path of at most 32766 bytes.
std::filesystem::path UserLocalDataFolder();

}  // namespace hmi::platform
