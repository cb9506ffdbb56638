#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Starts `program` with `arguments` in `working_folder` and does not wait for it. Nothing of this
// process is handed on but the standard streams: an inherited descriptor would keep, for
// example, this process's instance lock alive in the child. False when it could not be started.
namespace hmi::platform {

bool StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& working_folder);

// The same, handing on `descriptor` as the child's descriptor 3 besides the standard streams.
bool StartDetachedProgramWith(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder, int descriptor);

}  // namespace hmi::platform
