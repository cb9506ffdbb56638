#include "platform/file_permissions.h"

namespace hmi::platform {

unsigned FolderPermissionsFor(unsigned file_permissions) {
    const unsigned readable = file_permissions & 0444;
    // The owner writes the copies, also beside a file it keeps read-only.
    return (file_permissions | (readable >> 2) | 0700u) & 0777u;
}

}  // namespace hmi::platform
