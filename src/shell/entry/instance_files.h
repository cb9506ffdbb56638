#pragma once

#include <filesystem>
#include <string_view>

// Names shared by Rididod and RididodRun: the launcher finds a running runtime by its lock.

// "AI.Rididod.Editor" in editor mode, else "AI.Rididod.Runtime" (runtime and locked runtime).
std::string_view InstanceName(bool editor);

// The lock file and the hand-over socket of a mode, side by side in the runtime folder.
std::filesystem::path InstanceLockFile(const std::filesystem::path& runtime_folder, bool editor);
std::filesystem::path InstanceSocketFile(const std::filesystem::path& runtime_folder, bool editor);
