/*
 * Calls mkdir on each prefix of the absolute path, root first: /a/b tries /, /a, then /a/b. EEXIST
 * passes; another errno ends the walk and is reported.
 */
#include "launcher/own_folders.h"

#include <sys/stat.h>

#include <cerrno>

void CreateOwnFolders(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return;
    std::filesystem::path way;
    for (const std::filesystem::path& part : absolute) {
        way /= part;
        if (::mkdir(way.c_str(), 0755) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
    }
}
