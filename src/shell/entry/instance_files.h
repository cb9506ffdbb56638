#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/program_folder.h"

// Names shared by Rididod and RididodRun: the launcher finds a running runtime by its lock.

// "AI.Rididod.Editor" in editor mode, else "AI.Rididod.Runtime" (runtime and locked runtime).
std::string_view InstanceName(bool editor);

// The program a lock belongs to, as a short name-safe text: a build from a clone and the installed
// package are different programs, and one never hands its project to the other.
std::string ProgramIdentity(const std::filesystem::path& program_folder);

// The lock file and the hand-over socket of a mode of the program in `program_folder`, side by
// side in the runtime folder.
std::filesystem::path InstanceLockFile(const std::filesystem::path& runtime_folder, bool editor,
                                       const std::filesystem::path& program_folder = hmi::platform::ProgramFolder());
std::filesystem::path InstanceSocketFile(const std::filesystem::path& runtime_folder, bool editor,
                                         const std::filesystem::path& program_folder = hmi::platform::ProgramFolder());
