/*
 * Derives the folder from the environment alone, without touching the disk, and gives an empty
 * path rather than a relative or overlong one.
 */
#include "platform/user_data_folder.h"

#include <cstdlib>
#include <string_view>

namespace hmi::platform {
namespace {

// The same bounds as an environment value read into a 32767-character buffer.
constexpr std::size_t kLongestValue = 32766;

bool IsUsableFolderValue(const char* value) {
    if (value == nullptr) {
        return false;
    }
    const std::string_view text(value);
    return !text.empty() && text.size() <= kLongestValue && text.front() == '/';
}

}  // namespace

std::filesystem::path UserLocalDataFolder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (IsUsableFolderValue(data_home)) {
        return std::filesystem::path(data_home);
    }
    const char* home = std::getenv("HOME");
    if (IsUsableFolderValue(home)) {
        const std::filesystem::path folder = std::filesystem::path(home) / ".local" / "share";
        // Joining adds up to 13 bytes, so a HOME of 32760 bytes passes its own check yet makes a
        // path of 32773, refused here.
        if (folder.native().size() <= kLongestValue) {
            return folder;
        }
    }
    return {};
}

}  // namespace hmi::platform
