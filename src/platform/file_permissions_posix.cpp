#include "platform/file_permissions.h"

#include <sys/stat.h>

namespace hmi::platform {

namespace {
constexpr unsigned kPermissionBits = 0777;
}  // namespace

std::optional<unsigned> PermissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<unsigned>(info.st_mode) & kPermissionBits;
}

unsigned FolderPermissionsFor(unsigned file_permissions) {
    const unsigned readable = file_permissions & 0444;
    return (file_permissions | (readable >> 2)) & kPermissionBits;
}

bool RestrictPermissions(const std::filesystem::path& path, unsigned allowed) {
    const std::optional<unsigned> current = PermissionsOf(path);
    if (!current) return false;
    const unsigned narrowed = *current & allowed & kPermissionBits;
    return narrowed == *current || ::chmod(path.c_str(), narrowed) == 0;
}

}  // namespace hmi::platform
