/*
 * Loads a file into memory in one read, once its size is known to be within the asset limit.
 */
#include "model/storage/read_whole_file.h"

#include <fstream>
#include <system_error>

#include "model/storage/asset_limits.h"

bool ReadWholeFile(const std::filesystem::path& path, std::vector<char>& bytes) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxAssetFileBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream input(path, std::ios::binary);
    if (!input) return false;
    input.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was taken ends the read early, which sets failbit and
    // returns false.
    return !input.fail();
}
