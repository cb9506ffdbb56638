#include "platform/file_permissions.h"

namespace hmi::platform {

unsigned FolderPermissionsFor(unsigned file_permissions) {
    const unsigned readable = file_permissions & 0444;
    return (file_permissions | (readable >> 2)) & 0777u;
}

}  // namespace hmi::platform
