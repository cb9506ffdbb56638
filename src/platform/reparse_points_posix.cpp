/*
 * Walks from the absolute path up to the root and asks lstat about each step, because lstat on the
 * full path alone would follow links in the folders above. For "conf/a" in /srv it looks at
 * /srv/conf/a, /srv/conf, /srv and /.
 */
#include "platform/reparse_points.h"

#include <sys/stat.h>
#include <cerrno>
#include <system_error>

namespace hmi::platform {

bool PathFreeOfReparsePoints(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(path, error);
    if (error || current.empty()) {
        return false;
    }
    for (;;) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode)) {
                return false;
            }
        } else if (errno != ENOENT && errno != ENOTDIR) {
            // Unreadable attributes cannot prove the component is plain.
            return false;
        }
        std::filesystem::path parent = current.parent_path();
        // The parent of "/" is "/" itself, which ends the walk.
        if (parent.empty() || parent == current) {
            return true;
        }
        current = std::move(parent);
    }
}

}  // namespace hmi::platform
