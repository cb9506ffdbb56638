/*
 * Finds the executable by reading the /proc/self/exe link, so the answer depends on neither the
 * working directory nor argv[0].
 */
#include "platform/program_folder.h"

#include <system_error>

namespace hmi::platform {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return executable.parent_path();
}

}  // namespace hmi::platform
